// The player output on the headless PipeWire: the mixer's sound reaches the
// default sink, and a chosen sink only.
#include "main/player/SPlayerAusgabe.h"
#include "main/player/SPlayerMischer.h"
#include "plattform/audio/PipeWireAudioSystem.h"
#include "plattform/ausgabe/PipeWireAusgabe.h"
#include "tests/hilfe/PipeWireTestHilfe.h"
#include "tests/player/SpielwerkHilfe.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

using testhilfe::pegelAn;
using testhilfe::warte;

// The chosen sink is checked in both directions: it must carry the tone, and the sink used before
// must fall silent.
TEST(SPlayerAusgabePipeWire, SpieltAufDerSystemausgabeUndAufDemGewaehltenGeraet) {
    PipeWireAudioSystem system;
    ASSERT_TRUE(system.verbunden());
    ASSERT_TRUE(system.synchronisieren());
    auto mischer = std::make_shared<SPlayerMischer>();
    mischer->a().laden(spielwerk::sinus(60, 440));
    mischer->a().abspielen();
    SPlayerAusgabe ausgabe(mischer, &system,
                           [] { return std::make_unique<PipeWireAusgabe>("Kalvero DJ-Player"); });

    std::vector<std::string> uids;
    for (const auto& g : ausgabe.geraeteHier())
        uids.push_back(g.uid);
    EXPECT_NE(std::find(uids.begin(), uids.end(), "test_lautsprecher"), uids.end());
    EXPECT_NE(std::find(uids.begin(), uids.end(), "blackhole_2ch"), uids.end());

    const auto f = ausgabe.starten();
    ASSERT_FALSE(f) << f->beschreibung();
    // Measuring starts only after more than 44100 frames have been computed, one second at 44.1
    // kHz, so the level comes from a running stream.
    EXPECT_TRUE(warte([&] { return ausgabe.gerechnet() > 44100; }));
    // RMS of a sine with amplitude 0.5: 0.5 / 1.4142 = 0.3536. The tolerance of 0.05 accepts about
    // 0.304 to 0.404.
    const double soll = 0.5 / std::sqrt(2.0);
    EXPECT_NEAR(pegelAn("test_lautsprecher"), soll, 0.05);

    ASSERT_FALSE(ausgabe.setzeGeraet("blackhole_2ch"));
    EXPECT_TRUE(ausgabe.laeuft());
    EXPECT_NEAR(pegelAn("blackhole_2ch"), soll, 0.05);
    EXPECT_LT(pegelAn("test_lautsprecher"), 0.01);

    ausgabe.stoppen();
    // The count is taken right after stopping and compared again after the level measurement, so a
    // stream still pulling frames in between would show as a larger number.
    const auto danach = ausgabe.gerechnet();
    EXPECT_LT(pegelAn("blackhole_2ch"), 0.01);
    EXPECT_EQ(ausgabe.gerechnet(), danach);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Lives on main's stack, so it exists before the first test and outlasts the last one.
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
