// A route's chain on the headless PipeWire while settings pour in: paplay
// plays a steady tone through its route, the main thread applies settings to
// the route's chain as fast as it can, and the sink's monitor is recorded.
// No cycle of the route may come out as silence, and the tone may not jump.
#include "main/klang/SoundKette.h"
#include "main/steuerung/SoundWeg.h"
#include "plattform/audio/PipeWireAudioSystem.h"

#include "tests/hilfe/PipeWireTestHilfe.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>

using testhilfe::liesWav;
using testhilfe::schreibeTon;
using testhilfe::tmp;
using testhilfe::warte;

TEST(PipeWireKette, EinstellungenOhneStilleUndSprung) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);

    PipeWireAudioSystem audio;
    ASSERT_TRUE(audio.verbunden());
    audio.synchronisieren();
    const std::string senke = audio.standardAusgang();
    ASSERT_FALSE(senke.empty());

    // 220 Hz at 0.4: neighbouring samples differ by at most 0.0115.
    const QString ton = tmp("kette-ton.wav");
    schreibeTon(ton, 30, 220.0, 0.4);
    // paplay, not pw-cat: its stream is fed by the Pulse server with seconds
    // buffered, where pw-cat fills its buffers on its main thread, which a
    // loaded machine starves now and then; that gap would show here as the
    // chain's.
    QProcess cat;
    cat.start("paplay", {ton});
    ASSERT_TRUE(cat.waitForStarted());
    const auto pid = static_cast<std::int32_t>(cat.processId());
    std::uint32_t objekt = 0;
    ASSERT_TRUE(warte(
        [&] {
            for (const AudioProzess& p : audio.prozesse())
                if (p.pid == pid && p.spielt) objekt = p.objekt;
            return objekt != 0;
        },
        5));
    auto weg =
        std::make_unique<SoundWeg>(audio, "paplay", std::vector<std::uint32_t>{objekt}, senke, 48000.0);
    SEinstellung e;
    e.lautstaerke = 0.9f;
    e.eqAn = true;
    weg->kette().setze(e);
    ASSERT_FALSE(weg->start().has_value());
    ASSERT_TRUE(warte([&] { return weg->bloecke() > 20; }, 5)) << "the chain runs";

    const QString datei = tmp("kette-monitor.wav");
    QFile::remove(datei);
    QProcess rec;
    rec.start("pw-record", {"--target", QString::fromStdString(senke), "-P", "{ stream.capture.sink = true }",
                            "--format", "f32", "--rate", "48000", "--channels", "2", datei});
    ASSERT_TRUE(rec.waitForStarted());
    ASSERT_TRUE(warte([&] { return QFileInfo(datei).size() > 48000 * 8; }, 10)) << "the monitor records";

    // Three seconds of settings as a dragged slider, URL commands and rules
    // make them: volume, balance and the equaliser moving, never muted. A
    // lost cycle shows as a run of zeros, an unramped change as a jump.
    std::mt19937 z(11);
    long gesetzt = 0;
    const std::uint64_t bloeckeVorher = weg->bloecke();
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < ende) {
        e.lautstaerke = std::uniform_real_distribution<float>(0.8f, 1.0f)(z);
        e.balance = std::uniform_real_distribution<float>(-0.2f, 0.2f)(z);
        for (float& g : e.eq)
            g = std::clamp(g + std::uniform_real_distribution<float>(-0.5f, 0.5f)(z), -6.0f, 6.0f);
        weg->kette().setze(e);
        if (++gesetzt % 256 == 0) QCoreApplication::processEvents();
    }
    const std::uint64_t bloeckeDabei = weg->bloecke() - bloeckeVorher;
    warte([] { return false; }, 0.5);
    rec.terminate();
    rec.waitForFinished(10000);
    weg->stop();
    cat.kill();
    cat.waitForFinished(5000);

    const auto w = liesWav(datei);
    ASSERT_GT(w.size(), std::size_t(2 * 48000 * 3));
    // From one second in (the tone has arrived) to half a second before the
    // end: frames where both channels are exactly zero, in runs, and the
    // largest step between neighbouring frames.
    const std::size_t von = 2 * 48000, bis = w.size() - 2 * 24000;
    long stilleLaeufe = 0, lauf = 0;
    float sprung = 0.0f;
    for (std::size_t i = von; i + 1 < bis; i += 2) {
        const bool still = w[i] == 0.0f && w[i + 1] == 0.0f;
        lauf = still ? lauf + 1 : 0;
        if (lauf == 64) ++stilleLaeufe;
        sprung = std::max({sprung, std::fabs(w[i] - w[i - 2]), std::fabs(w[i + 1] - w[i - 1])});
    }
    std::printf("[ Kette ] %ld Einstellungen über %llu Zyklen: %ld stille Stellen, größter Sprung %.4f\n",
                gesetzt, static_cast<unsigned long long>(bloeckeDabei), stilleLaeufe,
                static_cast<double>(sprung));
    EXPECT_GT(gesetzt, 1000);
    EXPECT_GT(bloeckeDabei, 20u);
    EXPECT_EQ(stilleLaeufe, 0);
    EXPECT_LT(sprung, 0.05f);
}
