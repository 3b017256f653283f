// Headphone pre-listening on the headless PipeWire: the player plays on the
// test speakers, the headphones are the loop-back sink; the pre-listened deck
// reaches only the headphone sink until the crossfader brings it to everybody.
#include "main/autodj/SDJKopfhoerer.h"
#include "main/autodj/SDJVorhoeren.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/player/SPlayerAusgabe.h"
#include "main/player/SPlayerMischer.h"
#include "plattform/ausgabe/PipeWireAusgabe.h"
#include "tests/hilfe/DJPipeWireStand.h"
#include "tests/hilfe/PipeWireTestHilfe.h"
#include "tests/hilfe/SinusTitel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using testhilfe::pegelAn;
using testhilfe::sinusTitel;
using testhilfe::warte;

TEST(SDJVorhoerenPipeWire, VorhoerenNurAufDemKopfhoerer) {
    testhilfe::DJPipeWireStand stand("autodj-vorhoeren-pw");
    ASSERT_TRUE(stand.system.verbunden());
    ASSERT_TRUE(stand.system.synchronisieren());
    SoundDJPlayer& m = *stand.m;
    SDJVorhoeren::Umgebung vu;
    vu.strom = [] { return std::make_unique<PipeWireAusgabe>("Kalvero DJ-Kopfhörer"); };
    vu.anrufSchutz = [] { return false; };
    auto eigen = std::make_unique<SDJVorhoeren>(m, vu);
    SDJVorhoeren& v = *eigen;
    m.leistungAnmelden(std::move(eigen));
    m.starten();
    ASSERT_TRUE(m.laeuft());
    // The clock ticks while the test waits on the graph.
    const auto takt = [&] { stand.zeit.vorwaerts(0.05); };

    // Deck A plays silence to the audience; deck B holds a tone and stands.
    m.mischer().deck(0).laden(sinusTitel(60, 0));
    m.mischer().deck(1).laden(sinusTitel(60, 0.5f));
    m.mischer().deck(0).abspielen();
    m.crossfader = 0.0;
    takt();
    ASSERT_TRUE(warte([&] { return m.ausgabe()->gerechnet() > 44100 / 2; }));

    // Neither sink sounds like headphones: the DJ's choice decides.
    m.vorhoerUID = std::string("blackhole_2ch");
    v.vorhoerenStarten(1);
    ASSERT_EQ(m.vorhoerDeck(), 1) << m.meldung().value_or("");
    EXPECT_EQ(m.meldung(), "Nur du hörst B auf BlackHole 2ch. Das Publikum hört davon nichts.");
    EXPECT_TRUE(v.vorhoerGeraet().laeuft());
    const double soll = 0.7 * 0.5 / std::sqrt(2.0);
    EXPECT_NEAR(pegelAn("blackhole_2ch"), soll, 0.05);
    EXPECT_LT(pegelAn("test_lautsprecher"), 0.01);
    takt();
    EXPECT_EQ(m.vorhoerDeck(), 1) << "the guard keeps it running";

    // The crossfader moves to B: everybody hears it, the DJ still does.
    m.crossfader = 1.0;
    takt();
    EXPECT_EQ(m.meldung(), "Jetzt hören alle diesen Plattenteller.");
    EXPECT_NEAR(pegelAn("test_lautsprecher"), 0.5 / std::sqrt(2.0), 0.05);
    EXPECT_NEAR(pegelAn("blackhole_2ch"), soll, 0.05);

    // Ending it stops the headphone stream; the audience keeps the deck.
    v.vorhoerenBeenden();
    EXPECT_FALSE(v.vorhoerGeraet().laeuft());
    EXPECT_LT(pegelAn("blackhole_2ch"), 0.01);
    EXPECT_NEAR(pegelAn("test_lautsprecher"), 0.5 / std::sqrt(2.0), 0.05);
    m.beenden();
}

// How far the headphones lag behind the audience, heard where both arrive:
// the headphone stream plays on the audience's own sink, the deck holds a
// short click every second, and the sink's monitor has each click twice,
// loud from the audience stream and soft (level 0.3) from the headphones.
TEST(SDJVorhoerenPipeWire, KopfhoererHoechstensZweiZehntelHinterDemPublikum) {
    testhilfe::DJPipeWireStand stand("autodj-vorhoeren-verzug-pw");
    ASSERT_TRUE(stand.system.verbunden());
    ASSERT_TRUE(stand.system.synchronisieren());
    SoundDJPlayer& m = *stand.m;
    m.starten();
    ASSERT_TRUE(m.laeuft());

    // Half a period of 1 kHz at 0.5, once a second.
    std::vector<float> klicks(std::size_t(20 * 44100), 0.0f);
    for (std::size_t s = 44100; s + 44100 <= klicks.size(); s += 44100)
        for (std::size_t i = 0; i < 22; ++i)
            klicks[s + i] = 0.5f * float(std::sin(std::numbers::pi * double(i) / 22.0));
    m.mischer().deck(0).laden(std::make_shared<SPlayerTitel>(klicks, std::nullopt));
    m.crossfader = 0.0;
    m.mischer().setzeCueDeck(0);
    SDJKopfhoerer kopf([] { return std::make_unique<PipeWireAusgabe>("Kalvero DJ-Kopfhörer"); });
    ASSERT_TRUE(kopf.starten(m.mischer().cueRing(), "test_lautsprecher", 0.3f));
    m.mischer().deck(0).abspielen();
    ASSERT_TRUE(warte([&] { return m.ausgabe()->gerechnet() > 44100 / 2; }));

    const auto spur = testhilfe::mitschnitt({"test_lautsprecher"}, 8)["test_lautsprecher"];
    ASSERT_GT(spur.size(), std::size_t(2 * 48000 * 6));
    std::printf("Frames je Aufruf der Publikumsausgabe: %.1f\n",
                double(m.ausgabe()->gerechnet()) / double(std::max<std::int64_t>(m.ausgabe()->aufrufe(), 1)));
    kopf.stoppen();
    m.beenden();

    // The clicks ring in the strip's crossovers for about 3 ms; the soft
    // click is the highest peak of the half second after that, and the lag
    // is the distance of the two peaks.
    const auto betrag = [&](std::size_t f) {
        return std::max(std::fabs(spur[2 * f]), std::fabs(spur[2 * f + 1]));
    };
    const std::size_t frames = spur.size() / 2;
    float gross = 0;
    for (std::size_t f = 0; f < frames; ++f)
        gross = std::max(gross, betrag(f));
    ASSERT_GT(gross, 0.1f);
    const auto spitzeIn = [&](std::size_t von, std::size_t bis) {
        std::size_t wo = von;
        for (std::size_t f = von; f < bis; ++f)
            if (betrag(f) > betrag(wo)) wo = f;
        return wo;
    };
    std::vector<double> verzug;
    for (std::size_t f = 0; f + 25000 < frames; ++f) {
        if (betrag(f) <= 0.6f * gross) continue;
        const std::size_t laut = spitzeIn(f, f + 480);
        const std::size_t leise = spitzeIn(laut + 200, laut + 24000);
        const float verhaeltnis = betrag(leise) / betrag(laut);
        EXPECT_GT(verhaeltnis, 0.2f) << "no headphone click after the one at " << laut;
        EXPECT_LT(verhaeltnis, 0.45f);
        verzug.push_back(double(leise - laut) / 48000.0);
        f = laut + 30000;
    }
    ASSERT_GE(verzug.size(), std::size_t(5)) << "clicks heard: " << verzug.size();
    for (const double v : verzug) {
        std::printf("Kopfhörer hinter dem Publikum: %.1f ms\n", v * 1000);
        EXPECT_LE(v, 0.2);
    }
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
