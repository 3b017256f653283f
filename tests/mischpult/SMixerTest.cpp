/*
 * Drives SMixer through whole transitions between channels A and B without audio or a real clock.
 * Inputs go in through setzeKanal, starteUebergang answers with started, fallback or not possible,
 * and time passes only through tick, which returns fader, channel states and status. A started
 * transition first waits for its beat, then runs, and returns to rest; a cancel while it runs adds
 * a glide in between. At 120 bpm a beat lasts 0.5 s, which most expected numbers build on.
 */
#include "main/mischpult/SMixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The defaults describe a channel with a reliable beat: 120 bpm, 0.2 s after the last beat, so the
// next one is 0.3 s away. Tests override only what they are about.
SMixEingabe kanal(std::string id, double bpm = 120, float sicher = 0.9f, std::optional<double> seit = 0.2,
                  std::optional<std::int64_t> imTakt = std::nullopt) {
    return SMixEingabe{std::move(id), bpm, sicher, seit, imTakt};
}

struct Pult {
    SMixer m;
    Pult(SMixEingabe a = kanal("x"), SMixEingabe b = kanal("y")) {
        m.setzeKanal(SMixKanal::a, a);
        m.setzeKanal(SMixKanal::b, b);
    }
    // Ticks of 50 ms, as the binding runs them.
    SMixAusgabe laufe(double sekunden) {
        // The tick of 0 gives a valid output even for a run of no steps. Rounding the step count
        // matters, because 7.9 / 0.05 may land just below 158 and a plain cast would lose a tick.
        SMixAusgabe aus = m.tick(0);
        for (int i = 0; i < static_cast<int>(std::lround(sekunden / 0.05)); ++i)
            aus = m.tick(0.05);
        return aus;
    }
};

// Returns −1 for a fallback or a refusal, which no expected waiting time matches, so those fail
// the comparison instead of throwing.
double wartezeit(const SMixStartErgebnis& e) {
    const auto* g = std::get_if<SMixStartErgebnis::Gestartet>(&e.wert);
    return g ? g->wartezeit : -1;
}

TEST(SMixer, StartAufDemNaechstenSchlagUndLaenge) {
    Pult p;
    const auto e = p.m.starteUebergang(SMixArt::ueberblenden, 16, std::nullopt, SMixAusrichtung::schlag);
    ASSERT_TRUE(std::holds_alternative<SMixStartErgebnis::Gestartet>(e.wert));
    EXPECT_NEAR(wartezeit(e), 0.3, 1e-12);
    EXPECT_EQ(std::get<SMixStartErgebnis::Gestartet>(e.wert).schlaege, 16);
    EXPECT_EQ(p.m.status().art, SMixStatus::Art::wartet);
    // This uses up the wait exactly, so the transition is running but has made no progress yet.
    auto aus = p.m.tick(0.3);
    EXPECT_EQ(aus.status, SMixStatus::laeuft(0));
    // 16 beats at 120 bpm: 8 s.
    aus = p.laufe(7.9);
    EXPECT_EQ(aus.status.art, SMixStatus::Art::laeuft);
    EXPECT_NEAR(aus.status.wert, 7.9 / 8, 1e-9);
    aus = p.laufe(0.15);
    EXPECT_EQ(aus.status, SMixStatus::ruhig());
    EXPECT_EQ(aus.crossfader, 1);
    EXPECT_EQ(aus.a.lautstaerke, 0);
    EXPECT_EQ(aus.b.lautstaerke, 1);
}

TEST(SMixer, WartezeitTabelle) {
    struct Fall {
        const char* name;
        std::optional<double> seit;
        std::optional<std::int64_t> imTakt;
        SMixAusrichtung ausrichtung;
        double vorlauf; // engine time between setting the input and starting
        double warten;
    };
    // Places in the bar count from 0 to 3. At beat 1, three beats are left to the next bar, less
    // the 0.2 s already gone: 3 · 0.5 − 0.2 = 1.3 s. Without a place, takt falls back to the next
    // beat. The aged input is 0.1 + 0.75 = 0.85 s old, which is 0.35 s into a beat and leaves 0.15
    // s.
    const Fall faelle[] = {
        {"schlag", 0.2, std::nullopt, SMixAusrichtung::schlag, 0, 0.3},
        {"takt ohne Platz", 0.2, std::nullopt, SMixAusrichtung::takt, 0, 0.3},
        {"takt, Schlag 1", 0.2, 1, SMixAusrichtung::takt, 0, 1.3},
        {"takt, Schlag 3", 0.2, 3, SMixAusrichtung::takt, 0, 0.3},
        {"gerade auf dem Schlag", 0.0, std::nullopt, SMixAusrichtung::schlag, 0, 0},
        {"Eingabe gealtert", 0.1, std::nullopt, SMixAusrichtung::schlag, 0.75, 0.15},
    };
    for (const Fall& f : faelle) {
        Pult p(kanal("x", 120, 0.9f, f.seit, f.imTakt));
        p.m.tick(f.vorlauf);
        const auto e = p.m.starteUebergang(SMixArt::ueberblenden, 16, SMixKanal::a, f.ausrichtung);
        EXPECT_NEAR(wartezeit(e), f.warten, 1e-9) << f.name;
    }
}

TEST(SMixer, LaengeJeArt) {
    struct Fall {
        SMixArt art;
        std::int64_t schlaege, laenge;
    };
    // The requested length is raised to a minimum for the kind, 1 for ueberblenden, 2 for
    // bassTausch and filter, 20 for stimmen, and 500 is cut to 128. The result reports the length
    // really used, not the one asked for.
    for (const Fall f :
         {Fall{SMixArt::ueberblenden, 0, 1}, Fall{SMixArt::bassTausch, 0, 2}, Fall{SMixArt::filter, 1, 2},
          Fall{SMixArt::ueberblenden, 500, 128}, Fall{SMixArt::stimmen, 4, 20}}) {
        Pult p;
        // Without this flag the stimmen row would be refused and have no length to compare.
        p.m.kiVerfuegbar = true;
        const auto e = p.m.starteUebergang(f.art, f.schlaege, std::nullopt, SMixAusrichtung::schlag);
        ASSERT_TRUE(std::holds_alternative<SMixStartErgebnis::Gestartet>(e.wert));
        EXPECT_EQ(std::get<SMixStartErgebnis::Gestartet>(e.wert).schlaege, f.laenge);
    }
}

TEST(SMixer, EingabenWerdenBereinigt) {
    SMixer m;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Fall {
        double bpm;
        float sicher;
        std::optional<double> seit;
        std::optional<std::int64_t> imTakt;
        double bpmErw;
        float sicherErw;
        bool seitDa, taktDa;
    };
    // Each field is cleaned on its own: the second row loses its NaN tempo and phase but keeps its
    // place in the bar. A tempo of 29.9 becomes 0, confidence is clamped to 0…1 with NaN as 0, and
    // a negative phase or place is dropped, while 0 is valid for both.
    for (const Fall f : {Fall{29.9, 2.0f, -0.1, -1, 0, 1.0f, false, false},
                         Fall{nan, std::nanf(""), nan, 2, 0, 0.0f, false, true},
                         Fall{300, -1.0f, 0.0, 0, 300, 0.0f, true, true}}) {
        m.setzeKanal(SMixKanal::b, kanal("y", f.bpm, f.sicher, f.seit, f.imTakt));
        const auto& e = m.eingabe(SMixKanal::b);
        EXPECT_EQ(e.bpm, f.bpmErw);
        EXPECT_EQ(e.sicherheit, f.sicherErw);
        EXPECT_EQ(e.sekundenSeitSchlag.has_value(), f.seitDa);
        EXPECT_EQ(e.schlagImTakt.has_value(), f.taktDa);
    }
}

TEST(SMixer, RueckfallOhneSicherenTakt) {
    // One missing condition is enough for the fallback: a tempo below the range, a confidence of
    // 0.49, or no phase.
    for (const SMixEingabe& ab :
         {kanal("x", 29.9), kanal("x", 120, 0.49f), kanal("x", 120, 0.9f, std::nullopt)}) {
        Pult p(ab);
        const auto e = p.m.starteUebergang(SMixArt::filter, 16, std::nullopt, SMixAusrichtung::schlag);
        const auto* r = std::get_if<SMixStartErgebnis::Rueckfall>(&e.wert);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->meldung, "Kein sicherer Takt erkannt – einfaches Überblenden über 6 Sekunden.");
        EXPECT_EQ(r->sekunden, 6);
        EXPECT_EQ(p.m.hinweis, r->meldung);
        auto aus = p.laufe(3);
        EXPECT_EQ(aus.phase, 0);
        EXPECT_FALSE(aus.a.tiefpassHz); // the requested kind is not used
        // Half of the 6 s has passed after 3 s, so the fallback starts at once and does not wait
        // for a beat.
        EXPECT_NEAR(aus.status.wert, 0.5, 1e-9);
        aus = p.laufe(2.95);
        EXPECT_EQ(aus.status.art, SMixStatus::Art::laeuft);
        aus = p.laufe(0.1);
        EXPECT_EQ(aus.status, SMixStatus::ruhig());
        EXPECT_EQ(aus.crossfader, 1);
    }
}

TEST(SMixer, TempoHinweis) {
    Pult p(kanal("x", 120), kanal("y", 128.5));
    p.m.starteUebergang(SMixArt::ueberblenden, 16, std::nullopt, SMixAusrichtung::schlag);
    // The text shows whole numbers, so 128.5 appears as 129.
    EXPECT_EQ(p.m.hinweis,
              "Tempo unterschiedlich (A 120, B 129): ohne Tempoangleich klingt der Übergang unsauber.");

    Pult q(kanal("x", 120, 0.9f, std::nullopt), kanal("y", 100));
    q.m.rueckfallSekunden = 4.4;
    q.m.starteUebergang(SMixArt::ueberblenden, 16, std::nullopt, SMixAusrichtung::schlag);
    // Both reasons can apply at once; they are joined with the fallback first, and 4.4 s is shown
    // as 4.
    EXPECT_EQ(q.m.hinweis,
              "Kein sicherer Takt erkannt – einfaches Überblenden über 4 Sekunden. Tempo "
              "unterschiedlich (A 120, B 100): ohne Tempoangleich klingt der Übergang unsauber.");

    // A gap of 3 bpm is small enough to give no hint.
    Pult r(kanal("x", 120), kanal("y", 123));
    r.m.starteUebergang(SMixArt::ueberblenden, 16, std::nullopt, SMixAusrichtung::schlag);
    EXPECT_FALSE(r.m.hinweis);
}

TEST(SMixer, Ablehnungen) {
    using N = SMixStartErgebnis::NichtMoeglich;
    {
        Pult p(kanal("x"), SMixEingabe{});
        EXPECT_EQ(p.m.starteUebergang(SMixArt::ueberblenden, 8, std::nullopt, SMixAusrichtung::schlag),
                  SMixStartErgebnis{N{"Kanal B ist leer."}});
        // With B as the source it is B's own lack of a programme that stops the start; in the call
        // above B was the target.
        EXPECT_EQ(p.m.starteUebergang(SMixArt::ueberblenden, 8, SMixKanal::b, SMixAusrichtung::schlag),
                  SMixStartErgebnis{N{"Kanal B ist leer."}});
    }
    {
        Pult p(SMixEingabe{}, SMixEingabe{});
        // With both channels empty, the source is the one named.
        EXPECT_EQ(p.m.starteUebergang(SMixArt::ueberblenden, 8, SMixKanal::b, SMixAusrichtung::schlag),
                  SMixStartErgebnis{N{"Kanal B ist leer."}});
        EXPECT_EQ(p.m.starteUebergang(SMixArt::ueberblenden, 8, SMixKanal::a, SMixAusrichtung::schlag),
                  SMixStartErgebnis{N{"Kanal A ist leer."}});
    }
    {
        Pult p;
        p.m.hinweis = "alt";
        EXPECT_EQ(
            p.m.starteUebergang(SMixArt::stimmen, 8, std::nullopt, SMixAusrichtung::schlag),
            SMixStartErgebnis{N{"Der Stimmen-Übergang geht ohne KI nicht. Bitte Überblenden, Bass-Tausch "
                                "oder Filter wählen."}});
        // A refused start leaves the earlier hint and the resting status untouched.
        EXPECT_EQ(p.m.hinweis, "alt");
        EXPECT_EQ(p.m.status(), SMixStatus::ruhig());
        p.m.starteUebergang(SMixArt::ueberblenden, 8, std::nullopt, SMixAusrichtung::schlag);
        // The first transition is still waiting for its beat, as no tick has run, yet it already
        // blocks a second one.
        EXPECT_EQ(p.m.starteUebergang(SMixArt::ueberblenden, 8, std::nullopt, SMixAusrichtung::schlag),
                  SMixStartErgebnis{N{"Es läuft schon ein Übergang."}});
    }
}

TEST(SMixer, AusgehenderKanalFolgtDemRegler) {
    Pult p;
    // With no source given, the fader decides which channel goes out, and the exact middle counts
    // as B. The 3 s cover the 0.3 s wait and the 2 s for four beats.
    p.m.setzeCrossfader(0.5);
    p.m.starteUebergang(SMixArt::ueberblenden, 4, std::nullopt, SMixAusrichtung::schlag);
    const auto aus = p.laufe(3);
    // B went out: the fader rests on A.
    EXPECT_EQ(aus.crossfader, 0);
    EXPECT_EQ(aus.a.lautstaerke, 1);
}

TEST(SMixer, CrossfaderNurInRuhe) {
    Pult p;
    p.m.setzeCrossfader(2);
    auto aus = p.m.tick(0);
    EXPECT_EQ(aus.crossfader, 1);
    EXPECT_EQ(aus.a.lautstaerke, 0);
    EXPECT_EQ(aus.b.lautstaerke, 1);
    // NaN is ignored, whereas the 2 above was clamped to 1.
    p.m.setzeCrossfader(std::nan(""));
    EXPECT_EQ(p.m.crossfader(), 1);
    p.m.setzeCrossfader(0);
    p.m.starteUebergang(SMixArt::ueberblenden, 16, std::nullopt, SMixAusrichtung::schlag);
    // After the 0.3 s wait, 1.7 of 8 s have run, so the fader is on its way but not yet halfway.
    p.laufe(2);
    const double vorher = p.m.crossfader();
    p.m.setzeCrossfader(0.9);
    EXPECT_EQ(p.m.crossfader(), vorher);
    EXPECT_GT(vorher, 0);
    EXPECT_LT(vorher, 0.5);
}

TEST(SMixer, AbbrechenGleitetZumNaeherenEnde) {
    struct Fall {
        double schlaege; // beats run before the cancel
        double cfEnde;
    };
    // The middle of 16 beats is beat 8: just before it the fader glides back to 0, just after it
    // on to 1.
    for (const Fall f : {Fall{7.9, 0}, Fall{8.01, 1}}) {
        Pult p(kanal("x", 120, 0.9f, 0.0));
        p.m.starteUebergang(SMixArt::ueberblenden, 16, std::nullopt, SMixAusrichtung::schlag);
        p.m.tick(0);
        p.m.tick(f.schlaege * 0.5);
        p.m.abbrechen();
        EXPECT_EQ(p.m.status(), SMixStatus::auslauf());
        // The glide still counts as a transition, so a new start has to wait until the mixer
        // rests.
        EXPECT_EQ(p.m.starteUebergang(SMixArt::ueberblenden, 8, std::nullopt, SMixAusrichtung::schlag),
                  SMixStartErgebnis{SMixStartErgebnis::NichtMoeglich{"Es läuft schon ein Übergang."}});
        auto aus = p.laufe(0.5);
        EXPECT_EQ(aus.status, SMixStatus::auslauf());
        EXPECT_NEAR(aus.gesamtLeistung(), 1, 1e-9); // the glide stays on the equal-power circle
        aus = p.laufe(0.5);
        EXPECT_EQ(aus.status, SMixStatus::ruhig()) << f.schlaege;
        EXPECT_EQ(aus.crossfader, f.cfEnde) << f.schlaege;
    }
}

TEST(SMixer, AuslaufFuehrtFilterUndStimmeZurueck) {
    Pult p(kanal("x", 120, 0.9f, 0.0));
    p.m.kiVerfuegbar = true;
    // The requested 0 is raised to the minimum length for this kind.
    p.m.starteUebergang(SMixArt::stimmen, 0, std::nullopt, SMixAusrichtung::schlag);
    p.m.tick(0);
    p.m.tick(2); // 4 beats into phase 1
    auto aus = p.m.tick(0);
    EXPECT_GT(aus.a.stimmenAnteil, 0);
    p.m.abbrechen();
    aus = p.m.tick(0.5);
    // Halfway through the one-second glide the voice share is only partly taken back, so it does
    // not jump.
    EXPECT_GT(aus.a.stimmenAnteil, 0);
    EXPECT_LT(aus.a.stimmenAnteil, 0.5);
    aus = p.m.tick(0.5);
    EXPECT_EQ(aus.a, SMixZustand::neutral());
    EXPECT_EQ(aus.b.lautstaerke, 0);
}

TEST(SMixer, AbbrechenVorDemStartLoeschtHinweis) {
    Pult p(kanal("x", 120), kanal("y", 140));
    p.m.starteUebergang(SMixArt::ueberblenden, 16, std::nullopt, SMixAusrichtung::schlag);
    ASSERT_TRUE(p.m.hinweis);
    // Nothing has been faded yet, so the cancel goes straight to rest without a glide.
    p.m.abbrechen();
    EXPECT_FALSE(p.m.hinweis);
    EXPECT_EQ(p.m.status(), SMixStatus::ruhig());
    EXPECT_EQ(p.m.crossfader(), 0);
}

TEST(SMixer, SchlechtesDtAendertNichts) {
    Pult p;
    p.m.starteUebergang(SMixArt::ueberblenden, 16, std::nullopt, SMixAusrichtung::schlag);
    const double z = p.m.zeit();
    // A negative, NaN or infinite step is dropped whole: neither the clock nor the remaining wait
    // moves, and the output stays usable.
    for (double dt : {-1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        const auto aus = p.m.tick(dt);
        EXPECT_EQ(p.m.zeit(), z);
        EXPECT_EQ(aus.status.art, SMixStatus::Art::wartet);
        EXPECT_NEAR(aus.status.wert, 0.3, 1e-12);
    }
}

TEST(SMixer, StimmenPhasen) {
    Pult p(kanal("x", 120, 0.9f, 0.0));
    p.m.kiVerfuegbar = true;
    p.m.starteUebergang(SMixArt::stimmen, 16, std::nullopt, SMixAusrichtung::schlag);
    p.m.tick(0);
    struct Schritt {
        double dt;
        std::int64_t phase;
    };
    // Beats 0…7.99 stage 1, 8…15.99 stage 2, 16…19.99 stage 3 (0.5 s per beat).
    for (const Schritt s : {Schritt{0.05, 1}, Schritt{3.9, 1}, Schritt{0.1, 2}, Schritt{3.9, 2},
                            Schritt{0.1, 3}, Schritt{1.9, 3}, Schritt{0.1, 0}})
        EXPECT_EQ(p.m.tick(s.dt).phase, s.phase) << p.m.zeit();
}

TEST(SMixer, TempoFolgtDemAusgehendenKanal) {
    Pult p(kanal("x", 120, 0.9f, 0.0));
    p.m.starteUebergang(SMixArt::ueberblenden, 16, std::nullopt, SMixAusrichtung::schlag);
    p.m.tick(0);
    p.m.tick(2); // 4 beats
    p.m.setzeKanal(SMixKanal::a, kanal("x", 240, 0.9f, 0.0));
    // Progress is counted in beats, not in seconds: 4 + 4 of 16 gives 0.5. Were the length fixed
    // in seconds at the start, this would be 3 / 8.
    const auto aus = p.m.tick(1); // 4 beats more at the doubled tempo
    EXPECT_NEAR(aus.status.wert, 0.5, 1e-9);
    // An unknown tempo keeps the last one.
    p.m.setzeKanal(SMixKanal::a, kanal("x", 0, 0.9f, 0.0));
    // At the kept 240 bpm one more second adds 4 beats: 12 / 16 = 0.75.
    EXPECT_NEAR(p.m.tick(1).status.wert, 0.75, 1e-9);
}

TEST(SMixer, ZuruecksetzenBehaeltReglerUndEingaben) {
    Pult p;
    p.m.setzeCrossfader(0.25);
    p.m.starteUebergang(SMixArt::ueberblenden, 16, SMixKanal::a, SMixAusrichtung::schlag);
    p.laufe(2);
    p.m.zuruecksetzen();
    const auto aus = p.m.tick(0);
    EXPECT_EQ(aus.status, SMixStatus::ruhig());
    // The fader is back at the value set by hand before the start.
    EXPECT_NEAR(aus.crossfader, 0.25, 1e-12);
    EXPECT_EQ(p.m.eingabe(SMixKanal::a).programm, "x");
    EXPECT_FALSE(p.m.hinweis);
}

TEST(SMixer, GrosserSprungWirdInSchrittenNachgeholt) {
    Pult a(kanal("x", 120, 0.9f, 0.0)), b(kanal("x", 120, 0.9f, 0.0));
    for (Pult* p : {&a, &b}) {
        p->m.starteUebergang(SMixArt::bassTausch, 16, std::nullopt, SMixAusrichtung::schlag);
        p->m.tick(0);
    }
    // One long tick must end in the same state as ten short ones. The results are compared with
    // ==, not with a tolerance, so a change in how a long step is divided can show up here.
    const auto eins = a.m.tick(1.0);
    SMixAusgabe viele;
    for (int i = 0; i < 10; ++i)
        viele = b.m.tick(0.1);
    EXPECT_EQ(eins.a, viele.a);
    EXPECT_EQ(eins.b, viele.b);
    EXPECT_EQ(eins.status, viele.status);
}

} // namespace
