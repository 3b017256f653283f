#include "main/autodj/SDJLeistung.h"

#include "main/djpult/SDJKlang.h"
#include "tests/djplayer/SoundDJPlayerHilfe.h"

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

} // namespace
