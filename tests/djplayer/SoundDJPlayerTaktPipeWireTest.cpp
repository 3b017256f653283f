// The player's stream asks the headless PipeWire for no cycle of its own: it
// runs at the graph's (the server's default of 1024 frames), follows a program
// that asks for less while that one plays, and leaves the graph as it was.
#include "main/djplayer/SoundDJPlayer.h"
#include "main/player/SPlayerAusgabe.h"
#include "main/player/SPlayerMischer.h"
#include "tests/hilfe/DJPipeWireStand.h"
#include "tests/hilfe/PipeWireTestHilfe.h"
#include "tests/hilfe/SinusTitel.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <chrono>
#include <thread>

namespace {

using testhilfe::warte;

TEST(SoundDJPlayerTaktPipeWire, LaeuftImTaktDesGraphen) {
    testhilfe::DJPipeWireStand stand("djplayer-takt-pw");
    ASSERT_TRUE(stand.system.verbunden());
    ASSERT_TRUE(stand.system.synchronisieren());
    SoundDJPlayer& m = *stand.m;
    m.starten();
    m.mischer().deck(0).laden(testhilfe::sinusTitel(60, 0.5f));
    m.mischer().deck(0).abspielen();
    ASSERT_TRUE(warte([&] { return m.ausgabe()->gerechnet() > 44100 / 2; }));

    // Frames of the player's 44.1 kHz per call over a second.
    const auto proAufruf = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::int64_t g = m.ausgabe()->gerechnet(), a = m.ausgabe()->aufrufe();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return double(m.ausgabe()->gerechnet() - g) / double(std::max<std::int64_t>(m.ausgabe()->aufrufe() - a, 1));
    };
    // 1024 frames of the graph's 48 kHz are 940.8 of the player's.
    EXPECT_NEAR(proAufruf(), 940.8, 12.0) << "the server's default cycle";

    const QString ton = testhilfe::tmp("djplayer-takt-ton.wav");
    testhilfe::schreibeTon(ton, 20, 330.0, 0.1);
    QProcess kurz;
    kurz.start("pw-cat", {"--playback", "--latency", "256", ton});
    ASSERT_TRUE(kurz.waitForStarted());
    EXPECT_TRUE(warte([&] { return proAufruf() < 300; }, 10)) << "a program that asks for 256 frames";
    EXPECT_NEAR(proAufruf(), 235.2, 6.0);
    kurz.kill();
    kurz.waitForFinished(5000);
    EXPECT_TRUE(warte([&] { return proAufruf() > 900; }, 10)) << "back to the default once it has gone";
}

} // namespace
