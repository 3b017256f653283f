/*
 * Builds the controller's real surroundings and connects them to it through one Umgebung of plain
 * pointers and callbacks. The controller owns none of these parts, and the storage callbacks hold
 * a bare pointer to the settings file, so this object has to keep them alive for as long as the
 * controller exists.
 */
#include "main/steuerung/VozurOrudeEinrichtung.h"

#include "main/einstellungen/SEinstellungsDatei.h"
#include "main/einstellungen/SoundOptionen.h"
#include "main/einstellungen/SoundProtokoll.h"
#include "main/steuerung/LogindSchlaf.h"
#include "main/steuerung/ProcArbeitsplatz.h"
#include "main/steuerung/QtZeitgeber.h"
#include "main/steuerung/VozurOrude.h"

VozurOrudeEinrichtung::VozurOrudeEinrichtung(AudioSystem& audio)
    : zeit_(std::make_unique<QtZeitgeber>()), platz_(std::make_unique<ProcArbeitsplatz>()),
      schlaf_(std::make_unique<LogindSchlaf>()),
      datei_(std::make_unique<SEinstellungsDatei>(SoundDemo::an())) {
    VozurOrude::Umgebung u;
    u.audio = &audio;
    u.zeit = zeit_.get();
    u.arbeitsplatz = platz_.get();
    u.schlaf = schlaf_.get();
    u.demo = SoundDemo::an();
    SEinstellungsDatei* datei = datei_.get();
    u.ablage.laden = [datei] {
        auto g = datei->laden();
        return VozurOrude::Ablage::Geladen{std::move(g.speicher), std::move(g.hinweise)};
    };
    u.ablage.sichern = [datei](const VozurOrude::Speicher& s) { datei->sichern(s); };
    // Options are asked for on each call, not copied once, so a later change gets through without
    // new wiring.
    u.optionen.ausnahmen = [] { return SoundOptionen::gemeinsam().ausnahmen(); };
    u.optionen.startAusgabe = [] { return SoundOptionen::gemeinsam().startAusgabe(); };
    u.optionen.geraeteAlias = [](const std::string& uid) {
        return SoundOptionen::gemeinsam().geeraeteAliasFuer(uid);
    };
    u.optionen.geraeteVersteckt = [] { return SoundOptionen::gemeinsam().geraeteVersteckt(); };
    u.protokoll = [](std::string_view text) { SoundProtokoll::schreibe(text); };
    steuerung_ = std::make_unique<VozurOrude>(std::move(u));
    VozurOrude::installiere(steuerung_.get());
}

VozurOrudeEinrichtung::~VozurOrudeEinrichtung() {
    // The controller goes first, while everything its pointers refer to still exists.
    steuerung_.reset();
}
