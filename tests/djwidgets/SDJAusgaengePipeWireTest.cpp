// The DJ output routing on the headless PipeWire: the DJ player's main output
// moves between the real sinks as the routing decides, and the loop-back sink
// is never taken for the audience.
#include "main/djplayer/SoundDJPlayer.h"
#include "main/djwidgets/SDJAusgaenge.h"
#include "main/djwidgets/SDJAusgaengeKopf.h"
#include "main/player/SPlayerAusgabe.h"
#include "main/player/SPlayerMischer.h"
#include "tests/hilfe/DJPipeWireStand.h"
#include "tests/hilfe/PipeWireTestHilfe.h"
#include "tests/hilfe/SinusTitel.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <cmath>

namespace {

using testhilfe::pegelAn;
using testhilfe::sinusTitel;
using testhilfe::warte;

TEST(SDJAusgaengePipeWire, HauptausgangFolgtDerRegel) {
    // The routing asks for the mixer's target as long as the model lives.
    std::optional<std::string> mixerZiel;
    testhilfe::DJPipeWireStand stand("djwidgets-pw");
    ASSERT_TRUE(stand.system.verbunden());
    ASSERT_TRUE(stand.system.synchronisieren());
    SoundDJPlayer& m = *stand.m;
    auto eigene =
        std::make_unique<SDJAusgaenge>(m, SDJAusgaenge::Umgebung{[&mixerZiel] { return mixerZiel; }, false});
    SDJAusgaenge& a = *eigene;
    m.leistungAnmelden(std::move(eigene));
    m.starten();
    ASSERT_TRUE(m.laeuft());
    ASSERT_TRUE(m.ausgabe()->laeuft());
    m.mischer().a().laden(sinusTitel(60, 0.5f));
    m.mischer().a().abspielen();
    const double soll = 0.5 / std::sqrt(2.0);

    // Following the system default: the test speaker.
    const auto standard = SPlayerAusgabe::standardGeraet();
    ASSERT_TRUE(standard);
    EXPECT_EQ(standard->uid, "test_lautsprecher");
    EXPECT_TRUE(warte([&] { return m.ausgabe()->gerechnet() > 44100; }));
    EXPECT_NEAR(pegelAn("test_lautsprecher"), soll, 0.05);
    EXPECT_EQ(a.alleName(), "Test-Lautsprecher (wie das System)");

    // The DJ mixer's routing setting names the loop-back sink: the main output goes there.
    mixerZiel = "blackhole_2ch";
    a.ausgabeNachfassen();
    EXPECT_EQ(m.geraetUID(), "blackhole_2ch");
    // The output moves over as its stream is linked anew: on a busy machine
    // the first measurement may still hold the move.
    auto spieltAuf = [&](const char* senke) {
        return warte([&] { return std::abs(pegelAn(senke) - soll) < 0.05; }, 15);
    };
    EXPECT_TRUE(spieltAuf("blackhole_2ch"));
    EXPECT_LT(pegelAn("test_lautsprecher"), 0.01);

    // The DJ takes the speaker for the headphones while everybody is on the
    // loop-back sink: nothing has to move.
    a.djGeraetWaehlen("test_lautsprecher");
    EXPECT_EQ(m.geraetUID(), "blackhole_2ch");
    EXPECT_EQ(m.vorhoerUID(), "test_lautsprecher");

    // Back to the default; now the DJ's device is the audience's, and the
    // only other sink is a loop-back device: both stay on one device.
    mixerZiel.reset();
    a.ausgabeNachfassen();
    EXPECT_FALSE(m.geraetUID());
    EXPECT_TRUE(spieltAuf("test_lautsprecher"));
    a.djGeraetWaehlen("test_lautsprecher");
    EXPECT_FALSE(m.geraetUID());
    EXPECT_TRUE(a.ausgaengeGleich());
    EXPECT_EQ(m.meldung(),
              "DJ hört auf Test-Lautsprecher. Alle hören auf Test-Lautsprecher (wie das System).");

    // The header never offers the loop-back sink.
    SDJAusgaengeKopf kopf(m);
    QMenu menue;
    kopf.baueMenue(0, menue);
    for (auto* aktion : menue.actions())
        EXPECT_FALSE(aktion->text().contains("BlackHole"));
    EXPECT_EQ(kopf.wert(1), "⚠ gleich wie „Alle“ – anderes wählen");
    m.beenden();
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
