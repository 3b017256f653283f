#pragma once

// The DJ player model on the real engine with the simulated output and a
// stepped clock, carrying the real performance layer (spots and loops,
// jingles and build-ups, mix techniques) that the program registers, and
// the DJ controls' hooks filled as the program fills them.

#include "main/autodj/SDJKnaller.h"
#include "main/autodj/SDJLeistung.h"
#include "main/autodj/SDJMixShow.h"
#include "main/autodj/SDJStellenDienst.h"
#include "main/djwidgets/SDJBedienung.h"
#include "main/panel/SAnimation.h"
#include "main/player/SPlayerDeck.h"
#include "tests/djplayer/SoundDJPlayerHilfe.h"
#include "tests/djwidgets/DJWidgetsTestHilfe.h"

namespace djtest {

inline void leistungAnmelden() {
    static const bool einmal = [] {
        testApp();
        SAnimiert::sofort = true;
        SoundDJPlayer::leistungBauHinzufuegen(&SDJLeistung::fuer);
        SDJStellenDienst::anmelden();
        return true;
    }();
    (void)einmal;
    auto& b = SDJBedienung::gemeinsam();
    b = {};
    b.stellenFuer = [](const SoundDJPlayer& m) { return SDJStellenDienst::fuer(m); };
    b.knallerFuer = [](SoundDJPlayer&) -> SDJKnaller* {
        auto* l = SDJLeistung::gemeinsam();
        return l ? &l->knaller() : nullptr;
    };
    b.mixShowFuer = [](SoundDJPlayer&) -> SDJMixShow* {
        auto* l = SDJLeistung::gemeinsam();
        return l ? &l->mixShow() : nullptr;
    };
    b.aufbauUmschalten = [](SoundDJPlayer&, SDJAufbauArt art) {
        if (auto* l = SDJLeistung::gemeinsam()) l->knaller().aufbauUmschalten(art);
    };
}

struct LeistungsBuehne {
    Aufbau a;
    SoundDJPlayer* m = nullptr;

    explicit LeistungsBuehne(const std::string& name) : a((leistungAnmelden(), name)) {
        m = &a.baue();
        m->starten();
    }
    ~LeistungsBuehne() { SDJBedienung::gemeinsam() = {}; }

    // Lays a track on a deck and lets the model publish it.
    void legen(int deck, std::shared_ptr<SPlayerTitel> t) {
        m->mischer().deck(deck).laden(std::move(t));
        a.rechnen(0.01);
        a.schritt(1);
    }
    // Plays and steps the clock for `sekunden`, 50 ms at a time.
    void laufen(double sekunden) {
        for (int i = 0; i < int(sekunden * 20 + 0.5); ++i) {
            a.rechnen(0.05);
            a.schritt(1);
        }
    }
};

// A click in the middle of a widget, as the pointer gives it.
inline void klickMitte(QWidget& w) {
    klick(w, QPointF(w.width() / 2.0, w.height() / 2.0));
}

} // namespace djtest
