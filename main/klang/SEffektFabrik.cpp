/*
 * Maps an effect kind, or a settings entry, to a newly built effect object at sampling rate fs.
 * The overload for entries handles only the audioUnit kind itself, trying the installed hook
 * first, and hands the other kinds to the overload that switches on the kind. Both finish in the
 * same small template, and a plain SEffekt is the fallback wherever no specific class can be made,
 * so callers can use the result without a null check.
 */
#include "main/klang/SEffektFabrik.h"

#include "main/einstellungen/SEinstellung.h"
#include "main/klang/SAutoPegel.h"
#include "main/klang/SEffekt.h"
#include "main/klang/SFilterFahrt.h"
#include "main/klang/SKIEffektBasis.h"
#include "main/klang/SMaximierer.h"
#include "main/klang/SPadEffekte.h"
#include "main/klang/SRaumklang.h"
#include "main/klang/STaktEffekte.h"
#include "main/klang/STempoDehner.h"
#include "main/klang/STonEffekte.h"
#include "main/klang/SVerzerrEffekte.h"
#include "main/klang/SZeitEffekte.h"

namespace {

// Builds a T but returns it as the base type, so the switch branches share one return type. The
// shared_ptr still remembers T and destroys the object as T. The factory keeps no reference of its
// own, so the caller holds the sole ownership.
template <typename T> std::shared_ptr<SEffekt> mach(float fs) {
    return std::make_shared<T>(fs);
}

} // namespace

// The switch has no default label, which lets compilers that check enum switches point out a kind
// without a case. A new kind needs its case here, or it silently becomes a neutral SEffekt.
std::shared_ptr<SEffekt> SEffektFabrik::neu(SEffektArt art, float fs) {
    switch (art) {
    case SEffektArt::kompressor:
        return mach<SKompressor>(fs);
    case SEffektArt::maximierer:
        return mach<SMaximierer>(fs);
    case SEffektArt::bassPlus:
        return mach<SBassPlus>(fs);
    case SEffektArt::breite:
        return mach<SBreite>(fs);
    case SEffektArt::verzerrer:
        return mach<SVerzerrer>(fs);
    case SEffektArt::echo:
        return mach<SEcho>(fs);
    case SEffektArt::hall:
        return mach<SHall>(fs);
    case SEffektArt::roboter:
        return mach<SRoboter>(fs);
    case SEffektArt::bitcrusher:
        return mach<SBitcrusher>(fs);
    case SEffektArt::chorus:
        return mach<SChorus>(fs);
    case SEffektArt::tonhoehe:
        return mach<STonhoehe>(fs);
    case SEffektArt::telefon:
        return mach<STelefon>(fs);
    // A bare kind carries no entry to give to the hook, so this overload can only make the neutral
    // effect.
    case SEffektArt::audioUnit:
        return mach<SEffekt>(fs);
    case SEffektArt::autopegel:
        return mach<SAutoPegel>(fs);
    case SEffektArt::raumklang:
        return mach<SRaumklang>(fs);
    case SEffektArt::klarheit:
        return mach<SKlarheit>(fs);
    case SEffektArt::dialog:
        return mach<SDialog>(fs);
    case SEffektArt::deesser:
        return mach<SDeEsser>(fs);
    case SEffektArt::rauschtor:
        return mach<SRauschtor>(fs);
    case SEffektArt::phaser:
        return mach<SPhaser>(fs);
    case SEffektArt::flanger:
        return mach<SFlanger>(fs);
    case SEffektArt::tremolo:
        return mach<STremolo>(fs);
    case SEffektArt::autopan:
        return mach<SAutoPan>(fs);
    case SEffektArt::mono:
        return mach<SMono>(fs);
    case SEffektArt::waerme:
        return mach<SWaerme>(fs);
    case SEffektArt::filter:
        return mach<SFilterEffekt>(fs);
    case SEffektArt::schleife:
        return mach<SSchleife>(fs);
    // The AI effects register with the separation source in their constructor, so a source set
    // after this call is not picked up by the object made here.
    case SEffektArt::karaoke:
        return mach<SKIKaraoke>(fs);
    case SEffektArt::nurStimme:
        return mach<SKINurStimme>(fs);
    case SEffektArt::beatPause:
        return mach<SKIBeatPause>(fs);
    case SEffektArt::nurSchlagzeug:
        return mach<SKINurSchlagzeug>(fs);
    case SEffektArt::filterFahrt:
        return mach<SFilterFahrt>(fs);
    case SEffektArt::tempoDehner:
        return mach<STempoDehner>(fs);
    case SEffektArt::beatRoll:
        return mach<SBeatRoll>(fs);
    case SEffektArt::taktGate:
        return mach<STaktGate>(fs);
    case SEffektArt::echoOut:
        return mach<SEchoOut>(fs);
    case SEffektArt::stimmenHall:
        return mach<SKIStimmenHall>(fs);
    case SEffektArt::vinylBremse:
        return mach<SVinylBremse>(fs);
    case SEffektArt::rueckwaerts:
        return mach<SRueckwaerts>(fs);
    case SEffektArt::bassWeg:
        return mach<SBassWeg>(fs);
    }
    // Reached for a value that matches no case, such as a number cast to the enum.
    return mach<SEffekt>(fs);
}

std::shared_ptr<SEffekt> SEffektFabrik::neu(const SEffektEinstellung& eintrag, float fs) {
    // Only the kind is passed on; the entry's other fields do not reach the new object here.
    if (eintrag.art != SEffektArt::audioUnit) return neu(eintrag.art, fs);
    // Calling an empty std::function would throw, hence the test before the call.
    if (audioUnitFabrik) {
        // A null result from the hook falls through to the neutral effect below.
        if (auto e = audioUnitFabrik(eintrag, fs)) return e;
    }
    return mach<SEffekt>(fs);
}
