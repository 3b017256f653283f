// The player's own effect pads on the master chain, and the stem gains.
#include "main/djplayer/SoundDJPlayer.h"

#include "main/djplayer/SDJPultBruecke.h"

#include "main/djpult/SDJKern.h"
#include "main/ki/SKIKonfig.h"
#include "main/ki/SPlayerStemsDienst.h"
#include "main/player/SPlayerMischer.h"
#include "main/player/SPlayerTitel.h"

#include <algorithm>

const std::vector<std::string>& SoundDJPlayer::padListe() {
    static const std::vector<std::string> l = {"schleife", "roll",    "gate",   "echoout",     "filterfahrt",
                                               "hallraum", "flanger", "bremse", "rueckwaerts", "bassweg"};
    return l;
}

// Both entries written out here win over a pad of the same id in SDJKern; an id unknown to both
// gives nullopt.
std::optional<SoundDJPlayer::PadInfo> SoundDJPlayer::padInfo(const std::string& id) {
    if (id == "hallraum")
        return PadInfo{"Hall",
                       "dot.radiowaves.left.and.right",
                       "Der ganze Mix bekommt Raum – kurz einspielen, wenn eine Stimme oder ein Schlag "
                       "ausklingen soll.",
                       SEffektArt::hall,
                       {0.65f, 0.45f, 0.9f, 0.32f}};
    if (id == "flanger")
        return PadInfo{"Flanger",
                       "water.waves",
                       "Der Mix düst wie ein Düsenjet – ein klassischer Effekt für Übergänge.",
                       SEffektArt::flanger,
                       {0.25f, 0.65f, 0.65f, 0.55f}};
    if (const SDJPad* p = SDJKern::pad(id)) return PadInfo{p->titel, p->symbol, p->hilfe, p->art, p->p};
    return std::nullopt;
}

void SoundDJPlayer::pad(const std::string& id, bool an) {
    if (id == "roll") {
        if (an) {
            // The roll works on the stems if at least one deck is playing with its stems ready,
            // and otherwise through the effect chain. The choice is kept in rollAufStimme until
            // release.
            rollAufStimme = (mischer_->deck(0).spielt() && stemsBereit()[0]) ||
                            (mischer_->deck(1).spielt() && stemsBereit()[1]);
            if (rollAufStimme) ++stimmenRollZaehler;
            if (rollAufStimme)
                for (int d = 0; d < 2; ++d)
                    if (mischer_->deck(d).spielt() && stemsBereit()[std::size_t(d)])
                        mischer_->deck(d).stimmenRoll(true, rollHalb);
            padsAn.aendere([&](auto& p) { p.insert(id); });
        } else {
            // Release follows the choice made at the press, not the present state. Both decks are
            // let go, since a deck may have stopped in the meantime.
            if (rollAufStimme) {
                mischer_->deck(0).stimmenRoll(false, rollHalb);
                mischer_->deck(1).stimmenRoll(false, rollHalb);
                padsAn.aendere([&](auto& p) { p.erase(id); });
                // Must be cleared before padsAnwenden below, which reads it.
                rollAufStimme = false;
            } else {
                padsAn.aendere([&](auto& p) { p.erase(id); });
            }
        }
        padsAnwenden();
        return;
    }
    padsAn.aendere([&](auto& p) {
        if (an)
            p.insert(id);
        else
            p.erase(id);
    });
    padsAnwenden();
}

void SoundDJPlayer::padUmschalten(const std::string& id) {
    pad(id, !padsAn().count(id));
}

void SoundDJPlayer::padRegler(const std::string& id, float wert) {
    if (auto it = padEffekte_.find(id); it != padEffekte_.end()) {
        // The knob is the effect's first parameter, so an effect without parameters gets one here.
        if (it->second.p.empty())
            it->second.p.push_back(wert);
        else
            it->second.p[0] = wert;
    }
    // 0.0 sets rollHalb, 0.5 and 1.0 clear it; the decks learn of it with the next stimmenRoll
    // call.
    if (id == "roll") rollHalb = wert < 0.25f;
    padsAnwenden();
}

void SoundDJPlayer::pads(const std::vector<SDJAktion>& aktionen) {
    for (const SDJAktion& a : aktionen) {
        // The knob comes before the switch, so the pad comes on with its new value.
        if (a.wert) padRegler(a.pad, *a.wert);
        pad(a.pad, a.an);
    }
}

// Builds the master effects anew from mixerBasis each time, so repeated calls don't pile up.
// Changes to padsAn, padEffekte_ or rollAufStimme reach the mixer only through this call.
void SoundDJPlayer::padsAnwenden() {
    SEinstellung s = mixerBasis;
    // The player's pads in list order, with the console's state laid over them.
    std::vector<SDJPultBruecke::Eigenes> eigene;
    for (const auto& id : padListe()) {
        auto it = padEffekte_.find(id);
        if (it == padEffekte_.end()) continue;
        SEffektEinstellung e = it->second;
        // While the decks roll their stems, roll stays in padsAn but is off in the chain;
        // otherwise the sound would be rolled twice.
        e.an = padsAn().count(id) && !(id == "roll" && rollAufStimme);
        eigene.push_back({id, std::move(e)});
    }
    s.effekte = SDJPultBruecke::effekte(mixerBasis.effekte, eigene, pultKettenEffekte());
    // The limiter is on whatever mixerBasis says.
    s.begrenzer = true;
    mischer_->setzeMasterEffekte(s);
}

// The gain is also kept in stemGain, from which stemsBestellen restores it when stems arrive
// later. Only stem is range-checked; deck must be 0 or 1.
void SoundDJPlayer::stemSetzen(int deck, int stem, float gain) {
    if (stem < 0 || stem > 3) return;
    stemGain.aendere([&](auto& g) { g[std::size_t(deck)][std::size_t(stem)] = gain; });
    mischer_->setzeStem(deck, stem, gain);
}

void SoundDJPlayer::stemStumm(int deck, int stem) {
    if (stem < 0 || stem > 3) return;
    // A gain of 0.3 goes to 0.0, one of 0.04 to 1.0. The earlier level isn't remembered, so
    // unmuting gives full gain.
    stemSetzen(deck, stem, stemGain()[std::size_t(deck)][std::size_t(stem)] > 0.05f ? 0.0f : 1.0f);
}

namespace {
SoundDJPlayer::SpurwellenRechnung& spurwellenRechnung() {
    static SoundDJPlayer::SpurwellenRechnung r;
    return r;
}
} // namespace

bool SoundDJPlayer::stemsMoeglich() {
    return SKIKonfig::modellURL().has_value();
}

void SoundDJPlayer::setzeSpurwellenRechnung(SpurwellenRechnung r) {
    spurwellenRechnung() = std::move(r);
}

void SoundDJPlayer::stemsAbbrechen(int deck) {
    if (auto& a = stemAuftrag[std::size_t(deck)]) {
        a->abbrechen();
        a.reset();
    }
}

void SoundDJPlayer::stemsBestellen(int deck, const Titel& titel) {
    const auto d = std::size_t(deck);
    // False only if this deck stands still while the other one plays.
    const bool vorrang = mischer_->deck(deck).spielt() || !mischer_->deck(1 - deck).spielt();
    const std::int64_t k = kennung(titel.get());
    // The service calls back on its own thread; the rest runs on the main thread.
    auto rw = rueckweg_;
    auto auftrag = SPlayerStemsDienst::gemeinsam().bestelle(
        titel, vorrang, [this, rw, deck, k](std::shared_ptr<SPlayerStems> stems) {
            rw->senden([this, rw, deck, k, stems] {
                const auto d = std::size_t(deck);
                // The order may finish after the deck has moved on to another title; k tells
                // whether the result still belongs here.
                if (stemTitel[d] != k || !stems) return;
                mischer_->deck(deck).setzeStems(stems);
                stemsBereit.aendere([&](auto& s) { s[d] = true; });
                stemFortschritt.aendere([&](auto& s) { s[d] = std::nullopt; });
                if (auto rechnung = spurwellenRechnung()) {
                    imHintergrund([this, rw, rechnung, deck, k, stems] {
                        SDJSpurwelle w = rechnung(k, *stems);
                        rw->senden([this, deck, k, w] {
                            // Checked again because the title can change while the waveform is
                            // computed in the background.
                            if (stemTitel[std::size_t(deck)] == k)
                                spurwelle.aendere([&](auto& s) { s[std::size_t(deck)] = w; });
                        });
                    });
                }
                // Gains set before the stems arrived take effect here.
                for (int stem = 0; stem < 4; ++stem)
                    mischer_->setzeStem(deck, stem, stemGain()[d][std::size_t(stem)]);
            });
        });
    stemAuftrag[d] = auftrag;
    stemTitel[d] = k;
    if (auftrag) stemFortschritt.aendere([&](auto& s) { s[d] = auftrag->fortschritt(); });
}
