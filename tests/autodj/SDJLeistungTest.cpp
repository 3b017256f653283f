#include "main/autodj/SDJLeistung.h"

#include "main/djpult/SDJKlang.h"
#include "main/einstellungen/SoundSprache.h"
#include "tests/djplayer/SoundDJPlayerHilfe.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

using namespace djtest;

namespace {

// The performance layer on the real model and engine, stepped by the
// model's own clock with the simulated output.
struct Buehne {
    Aufbau a;
    SoundDJPlayer* m = nullptr;
    SDJLeistung* l = nullptr;

    explicit Buehne(const std::string& name) : a(name) {
        static const bool registriert = [] {
            SoundDJPlayer::leistungBauHinzufuegen(&SDJLeistung::fuer);
            return true;
        }();
        (void)registriert;
        m = &a.baue();
        l = SDJLeistung::gemeinsam();
        m->starten();
        m->mischer().deck(0).laden(rasterTitel(60, 120, 0, "/musik/a.wav"));
        m->mischer().deck(1).laden(rasterTitel(60, 120, 0, "/musik/b.wav"));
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

TEST(SDJLeistungAmModell, TechnikLaeuftUeberDenTaktDesModells) {
    Buehne b("technik");
    ASSERT_NE(b.l, nullptr);
    b.m->abspielen(0);
    b.laufen(0.2);
    ASSERT_TRUE(b.m->mischer().deck(0).spielt());
    // Echo throw: 8 beats at 120 bpm, the new track lands on the half.
    ASSERT_EQ(b.l->mixShow().mixShowStarten(SDJTechnik::echo), std::nullopt);
    EXPECT_EQ(*b.m->meldung(), "Echo-Wurf: von A nach B");
    b.laufen(0.5);
    ASSERT_TRUE(b.m->mixShow());
    EXPECT_TRUE(b.m->mixShow()->begonnen);
    EXPECT_TRUE(b.m->mischer().deck(1).spielt());
    b.laufen(1.2);
    ASSERT_TRUE(b.m->mixShow());
    EXPECT_TRUE(b.m->padsAn().count("echoout"));
    EXPECT_EQ(b.m->crossfader(), 0);
    b.laufen(3.5);
    EXPECT_FALSE(b.m->mixShow());
    EXPECT_EQ(b.m->crossfader(), 1);
    EXPECT_FALSE(b.m->padsAn().count("echoout"));
    EXPECT_TRUE(b.m->mischer().deck(1).spielt());
    EXPECT_FALSE(b.m->mischer().deck(0).spielt());
}

TEST(SDJLeistungAmModell, KlangUndAufbauImEinblendkanal) {
    Buehne b("klang");
    b.l->knaller().klangSpielen(SDJKlang::hupe);
    EXPECT_EQ(b.m->mischer().einblendungen(), 1);
    EXPECT_TRUE(b.m->mischer().einblendungLaeuft());
    // A build-up needs a playing deck.
    EXPECT_EQ(b.l->knaller().aufbauStarten(SDJAufbauArt::sog), "Erst ein Lied starten.");
    b.m->abspielen(1);
    b.laufen(0.1);
    ASSERT_EQ(b.l->knaller().aufbauStarten(SDJAufbauArt::sog), std::nullopt);
    EXPECT_TRUE(b.m->aufbauLaeuft());
    EXPECT_EQ(b.m->aufbauArt(), int(SDJAufbauArt::sog));
    EXPECT_EQ(b.m->mischer().einblendungen(), 2);
    // Its one lies at least 8 beats ahead: 5.9 s from 0.2 beats in.
    b.laufen(5.5);
    EXPECT_TRUE(b.m->aufbauLaeuft());
    b.laufen(1);
    EXPECT_FALSE(b.m->aufbauLaeuft());
}

TEST(SDJLeistungAmModell, StemEffektUeberDasModellBisInDenMotor) {
    Buehne b("stem");
    b.m->abspielen(0);
    b.laufen(0.1);
    {
        // Without the separation model the press only explains itself.
        b.m->stemEffektUmschalten(SDJStemEffekt::nurGesang, std::nullopt);
        EXPECT_EQ(*b.m->meldung(), "Dafür braucht Kalvero das KI-Modul (Einstellungen → KI).");
        EXPECT_FALSE(b.m->stemEffekt());
    }
    MitStems s(*b.m);
    b.m->stemSetzen(0, 3, 0.5f);
    b.m->stemEffektUmschalten(SDJStemEffekt::ohneGesang, std::nullopt);
    ASSERT_TRUE(b.m->stemEffekt());
    EXPECT_EQ(b.m->stemEffekt()->deck, 0);
    EXPECT_EQ(b.m->stemGain()[0], (std::array<float, 4>{1, 1, 1, 0}));
    b.laufen(0.1);
    EXPECT_EQ(s.motor(0), (std::array<float, 4>{1, 1, 1, 0})) << "the engine's deck has the gains";
    // Another effect in one press, then the same press ends it.
    b.m->stemEffektUmschalten(SDJStemEffekt::nurGesang, std::nullopt);
    EXPECT_EQ(s.motor(0), (std::array<float, 4>{0, 0, 0, 1.4f}));
    b.m->stemEffektUmschalten(SDJStemEffekt::nurGesang, std::nullopt);
    EXPECT_FALSE(b.m->stemEffekt());
    EXPECT_EQ(s.motor(0), (std::array<float, 4>{1, 1, 1, 0.5f})) << "the stem fader's 0.5 comes back";
    EXPECT_EQ(b.m->stemEffektNummer, 4);

    // The model's own end of a vocal swap ends a running effect too.
    ASSERT_EQ(b.m->stemEffektStarten(SDJStemEffekt::ohneSchlagzeug, 0), std::nullopt);
    b.m->gesangBeenden();
    EXPECT_FALSE(b.m->stemEffekt());
    EXPECT_EQ(s.motor(0), (std::array<float, 4>{1, 1, 1, 0.5f}));
}

TEST(SDJLeistungAmModell, DropUndWaechterImTaktDesModells) {
    Buehne b("stemdrop");
    b.m->abspielen(1);
    b.laufen(0.1);
    MitStems s(*b.m);
    // Drums and bass come back on the first bar's one at least 3.5 beats
    // ahead of where the deck stood (the grid starts at frame 0, 120 bpm).
    const double schlag = b.m->mischer().deck(1).position() / 22050.0;
    const double bis = (std::ceil((3.5 + schlag) / 4) * 4 - schlag) * 0.5;
    ASSERT_EQ(b.m->stemEffektStarten(SDJStemEffekt::drop, std::nullopt), std::nullopt);
    EXPECT_EQ(b.m->stemEffekt()->deck, 1) << "deck A is leading but silent";
    EXPECT_EQ(s.motor(1), (std::array<float, 4>{0, 0, 0.9f, 1}));
    const double start = b.a.zeit.jetzt();
    // The clock steps 50 ms at a time: the end falls in the tick at or just after `bis`.
    while (b.a.zeit.jetzt() - start + 0.05 < bis - 0.001) {
        b.laufen(0.05);
        ASSERT_TRUE(b.m->stemEffekt())
            << "ended early, after " << b.a.zeit.jetzt() - start << " s of " << bis;
    }
    b.laufen(0.1);
    EXPECT_FALSE(b.m->stemEffekt());
    EXPECT_EQ(s.motor(1), (std::array<float, 4>{1, 1, 1, 1}));

    // The deck of a running effect stops: the next tick ends the effect.
    ASSERT_EQ(b.m->stemEffektStarten(SDJStemEffekt::nurGesang, 1), std::nullopt);
    b.m->mischer().deck(1).pause();
    b.laufen(0.05);
    EXPECT_FALSE(b.m->stemEffekt());
    EXPECT_EQ(s.motor(1), (std::array<float, 4>{1, 1, 1, 1}));
}

// While a vocal drop-in of the automatic DJ runs, neither the vocal swap nor
// a stem effect may take the decks; the refusal comes before the check of a
// playing deck and leaves everything as it was.
TEST(SDJLeistungAmModell, EinwurfDesKiDJsSperrtGesangTauschUndStemEffekte) {
    using Start = std::function<std::optional<std::string>(SoundDJPlayer&)>;
    struct Fall {
        const char* was;
        Start starten;
        std::function<void(SoundDJPlayer&)> umschalten;
        std::function<bool(SoundDJPlayer&)> laeuft;
    } faelle[] = {
        {"vocal swap", [](SoundDJPlayer& m) { return m.gesangStarten(0); },
         [](SoundDJPlayer& m) { m.gesangUmschalten(0); },
         [](SoundDJPlayer& m) { return m.gesang().has_value(); }},
        {"stem effect on a given deck",
         [](SoundDJPlayer& m) { return m.stemEffektStarten(SDJStemEffekt::ohneGesang, 1); },
         [](SoundDJPlayer& m) { m.stemEffektUmschalten(SDJStemEffekt::ohneGesang, 1); },
         [](SoundDJPlayer& m) { return m.stemEffekt().has_value(); }},
        {"stem effect on the model's choice of deck",
         [](SoundDJPlayer& m) { return m.stemEffektStarten(SDJStemEffekt::drop, std::nullopt); },
         [](SoundDJPlayer& m) { m.stemEffektUmschalten(SDJStemEffekt::drop, std::nullopt); },
         [](SoundDJPlayer& m) { return m.stemEffekt().has_value(); }},
    };
    const std::optional<std::string> belegt = T("Gerade läuft schon ein Übergang oder eine Show.");
    constexpr std::array<float, 4> voll{1, 1, 1, 1};
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        Buehne b("einwurf");
        MitStems s(*b.m);
        auto& m = *b.m;
        ASSERT_NE(b.a.dirigent, nullptr);
        b.a.dirigent->einwurf = true;
        EXPECT_EQ(f.starten(m), belegt) << "nothing plays yet";

        m.abspielen(0);
        m.abspielen(1);
        m.crossfader = 0.3;
        b.laufen(0.2);
        ASSERT_TRUE(m.mischer().deck(0).spielt() && m.mischer().deck(1).spielt());
        m.meldung = std::string("vorher");
        EXPECT_EQ(f.starten(m), belegt);
        EXPECT_EQ(m.meldung(), std::optional<std::string>("vorher")) << "starting writes no message";
        EXPECT_FALSE(f.laeuft(m));
        EXPECT_EQ(m.gesangNummer, 0);
        EXPECT_EQ(m.stemEffektNummer, 0);
        EXPECT_DOUBLE_EQ(m.crossfader(), 0.3);
        EXPECT_FALSE(m.mischer().beideVoll());
        for (int d = 0; d < 2; ++d) {
            EXPECT_EQ(m.stemGain()[std::size_t(d)], voll);
            EXPECT_EQ(s.motor(d), voll);
        }
        f.umschalten(m);
        EXPECT_EQ(m.meldung(), belegt) << "the press explains itself";
        EXPECT_FALSE(f.laeuft(m));

        // The drop-in over, the same start goes through.
        b.a.dirigent->einwurf = false;
        EXPECT_EQ(f.starten(m), std::nullopt);
        EXPECT_TRUE(f.laeuft(m));
    }
}

// A running mix show holds the decks like a transition: no stem effect,
// build-up, vocal swap or second show may start during it, and its end
// leaves every stem at full.
TEST(SDJLeistungAmModell, LaufendeShowIstBeschaeftigt) {
    Buehne b("showbelegt");
    MitStems s(*b.m);
    auto& m = *b.m;
    m.abspielen(0);
    b.laufen(0.2);
    ASSERT_EQ(b.l->mixShow().mixShowStarten(SDJTechnik::echo), std::nullopt);
    b.laufen(0.5);
    ASSERT_TRUE(m.mixShow());
    const std::optional<std::string> belegt = T("Gerade läuft schon ein Übergang oder eine Show.");
    EXPECT_EQ(m.stemEffektStarten(SDJStemEffekt::nurGesang, std::nullopt), belegt);
    EXPECT_EQ(b.l->knaller().aufbauStarten(SDJAufbauArt::aufbau), belegt);
    EXPECT_EQ(m.gesangStarten(0), belegt);
    EXPECT_EQ(b.l->mixShow().mixShowStarten(SDJTechnik::hall), belegt);
    EXPECT_FALSE(m.stemEffekt());
    EXPECT_FALSE(m.aufbauLaeuft());
    EXPECT_FALSE(m.gesang());
    b.laufen(5);
    ASSERT_FALSE(m.mixShow());
    constexpr std::array<float, 4> voll{1, 1, 1, 1};
    for (int d = 0; d < 2; ++d)
        EXPECT_EQ(s.motor(d), voll);
}

// "Überrasch mich" during a show ends it first: its held pads go off.
TEST(SDJLeistungAmModell, UeberraschMichBeendetDieLaufendeShow) {
    Buehne b("showzufall");
    auto& m = *b.m;
    m.abspielen(0);
    b.laufen(0.2);
    ASSERT_EQ(b.l->mixShow().mixShowStarten(SDJTechnik::echo), std::nullopt);
    b.laufen(1.7);
    ASSERT_TRUE(m.mixShow());
    ASSERT_TRUE(m.padsAn().count("echoout"));
    const int vorher = m.mixNummer;
    b.l->mixShow().mixShowZufall();
    EXPECT_FALSE(m.padsAn().count("echoout")) << "the old show's pad is off";
    EXPECT_GT(m.mixNummer, vorher);
    if (m.mixShow()) {
        EXPECT_FALSE(m.mixShow()->begonnen) << "a new show starts from its beginning";
    }
}

// The build-up's drop ends a stem effect the user started during the riser;
// when the drop ends, every stem is back at full.
TEST(SDJLeistungAmModell, DropDesAufbausBeendetDenStemEffektZuerst) {
    Buehne b("aufbaudrop");
    MitStems s(*b.m);
    auto& m = *b.m;
    m.abspielen(1);
    b.laufen(0.1);
    ASSERT_EQ(b.l->knaller().aufbauStarten(SDJAufbauArt::aufbau), std::nullopt);
    b.laufen(0.5);
    ASSERT_EQ(m.stemEffektStarten(SDJStemEffekt::nurGesang, std::nullopt), std::nullopt);
    EXPECT_EQ(s.motor(1), (std::array<float, 4>{0, 0, 0, 1.4f}));
    bool dropGesehen = false;
    for (int i = 0; i < 400 && (m.aufbauLaeuft() || m.stemEffekt()); ++i) {
        b.laufen(0.05);
        dropGesehen = dropGesehen || (m.stemEffekt() && m.stemEffekt()->art == SDJStemEffekt::drop);
    }
    EXPECT_TRUE(dropGesehen);
    EXPECT_FALSE(m.stemEffekt());
    EXPECT_EQ(s.motor(1), (std::array<float, 4>{1, 1, 1, 1})) << "no vocals left muted";
}

// The show's tempo changes move the tempo sliders with them; an abort gives
// both decks the tempo set by hand before.
TEST(SDJLeistungAmModell, ShowTempoFolgtDemReglerUndAbbruchGibtEsZurueck) {
    Buehne b("showtempo");
    auto& m = *b.m;
    m.mischer().deck(1).laden(rasterTitel(60, 125, 0, "/musik/c.wav"));
    b.laufen(0.05);
    m.tempoSetzen(0, 1.04);
    m.tempoSetzen(1, 0.97);
    m.abspielen(0);
    b.laufen(0.2);
    ASSERT_EQ(b.l->mixShow().mixShowStarten(SDJTechnik::weich), std::nullopt);
    b.laufen(0.5);
    ASSERT_TRUE(m.mixShow());
    for (int d = 0; d < 2; ++d)
        EXPECT_DOUBLE_EQ(m.tempoRegler()[std::size_t(d)], m.mischer().deck(d).tempoFaktorZiel()) << d;
    EXPECT_NEAR(m.tempoRegler()[1], 120 * 1.04 / 125, 0.002) << "the new deck plays at the old one's tempo";
    b.l->mixShow().mixShowAbbrechen();
    EXPECT_EQ(m.tempoRegler(), (std::array<double, 2>{1.04, 0.97}));
    b.laufen(0.1); // the engine takes the commands on its next block
    EXPECT_DOUBLE_EQ(m.mischer().deck(0).tempoFaktorZiel(), 1.04);
    EXPECT_DOUBLE_EQ(m.mischer().deck(1).tempoFaktorZiel(), 0.97);
}

} // namespace
