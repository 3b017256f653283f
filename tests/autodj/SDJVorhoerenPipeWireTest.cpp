// Headphone pre-listening on the headless PipeWire: the player plays on the
// test speakers, the headphones are the loop-back sink; the pre-listened deck
// reaches only the headphone sink until the crossfader brings it to everybody.
#include "main/autodj/SDJVorhoeren.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/player/SPlayerAusgabe.h"
#include "main/player/SPlayerMischer.h"
#include "main/player/SPlayerTitel.h"
#include "main/steuerung/SimZeitgeber.h"
#include "plattform/audio/PipeWireAudioSystem.h"
#include "plattform/ausgabe/PipeWireAusgabe.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"
#include "tests/hilfe/PipeWireTestHilfe.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cmath>
#include <numbers>

namespace {

using testhilfe::pegelAn;
using testhilfe::warte;

std::shared_ptr<SPlayerTitel> ton(double sekunden, float pegel) {
    std::vector<float> l(std::size_t(sekunden * 44100));
    for (std::size_t i = 0; i < l.size(); ++i)
        l[i] = pegel * float(std::sin(2 * std::numbers::pi * 440.0 * double(i) / 44100.0));
    return std::make_shared<SPlayerTitel>(l, std::nullopt);
}

TEST(SDJVorhoerenPipeWire, VorhoerenNurAufDemKopfhoerer) {
    PipeWireAudioSystem system;
    ASSERT_TRUE(system.verbunden());
    ASSERT_TRUE(system.synchronisieren());
    SPlayerAusgabe::setzeUmgebung(&system,
                                  [] { return std::make_unique<PipeWireAusgabe>("Kalvero DJ-Player"); });
    const auto ordner = std::filesystem::temp_directory_path() / "autodj-vorhoeren-pw";
    std::filesystem::create_directories(ordner);
    VorgabenSpeicher vorgaben(ordner / "optionen.json");
    SimZeitgeber zeit;
    SoundDJPlayer::Umgebung u;
    u.vorgaben = &vorgaben;
    u.zeitgeber = &zeit;
    u.demo = false;
    u.cacheOrdner = ordner / "cache";
    u.ausgabe = [&system](std::shared_ptr<SPlayerMischer> m) {
        return std::make_unique<SPlayerAusgabe>(
            m, &system, [] { return std::make_unique<PipeWireAusgabe>("Kalvero DJ-Player"); });
    };
    u.hintergrund = [](std::function<void()> job) { job(); };
    {
        SoundDJPlayer m(u);
        SDJVorhoeren::Umgebung vu;
        vu.strom = [] { return std::make_unique<PipeWireAusgabe>("Kalvero DJ-Kopfhörer"); };
        vu.anrufSchutz = [] { return false; };
        auto eigen = std::make_unique<SDJVorhoeren>(m, vu);
        SDJVorhoeren& v = *eigen;
        m.leistungAnmelden(std::move(eigen));
        m.starten();
        ASSERT_TRUE(m.laeuft());
        // The clock ticks while the test waits on the graph.
        const auto takt = [&] { zeit.vorwaerts(0.05); };

        // Deck A plays silence to the audience; deck B holds a tone and stands.
        m.mischer().deck(0).laden(ton(60, 0));
        m.mischer().deck(1).laden(ton(60, 0.5f));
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
    SPlayerAusgabe::setzeUmgebung(nullptr, {});
    std::filesystem::remove_all(ordner);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
