// Headphone pre-listening on the headless PipeWire: the player plays on the
// test speakers, the headphones are the loop-back sink; the pre-listened deck
// reaches only the headphone sink until the crossfader brings it to everybody.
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

#include <cmath>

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

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
