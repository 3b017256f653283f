// The chorus preview laid over loud music on the headless PipeWire: at the
// speakers' monitor nothing reaches full scale and nothing clicks, and the
// preview is still clearly there.
#include "main/autodj/SDJEinblendung.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/player/SPlayerAusgabe.h"
#include "main/player/SPlayerMischer.h"
#include "tests/hilfe/DJPipeWireStand.h"
#include "tests/hilfe/MixAuswertung.h"
#include "tests/hilfe/PipeWireTestHilfe.h"
#include "tests/hilfe/SinusTitel.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using testhilfe::warte;

// Three seconds of a preview as the finder leaves it: peak 0.5, faded in and out.
std::vector<float> vorschau() {
    std::vector<float> x(3 * 44100);
    for (std::size_t k = 0; k < x.size(); ++k) {
        const double t = double(k) / 44100;
        const double huelle = std::min({1.0, t / 0.5, (3.0 - t) / 1.0});
        x[k] = float(0.5 * huelle *
                     (0.7 * std::sin(2 * std::numbers::pi * 330 * t) +
                      0.3 * std::sin(2 * std::numbers::pi * 990 * t)));
    }
    return x;
}

TEST(SDJRefrainPipeWire, VorschauUeberLauterMusikOhneVollausschlag) {
    testhilfe::DJPipeWireStand stand("autodj-refrain-pw");
    ASSERT_TRUE(stand.system.verbunden());
    ASSERT_TRUE(stand.system.synchronisieren());
    SoundDJPlayer& m = *stand.m;
    m.starten();
    const auto takt = [&] { stand.zeit.vorwaerts(0.05); };
    // A mastered track's peaks: 0.98.
    const auto musik = testhilfe::sinusTitel(40, 0.98f);
    m.mischer().deck(0).laden(musik);
    m.mischer().deck(0).abspielen();
    m.crossfader = 0.0;
    takt();
    ASSERT_TRUE(warte([&] { return m.ausgabe()->gerechnet() > 44100 / 2; }));

    auto l = vorschau(), r = vorschau();
    // As designed (music at 0.62 under the preview) the two would pass full scale.
    ASSERT_GT(0.98f * 0.62f + 0.5f, 1.0f);
    const auto e = SDJEinblendung::einpassen(
        l, r, SDJEinblendung::musikSpitzen(*musik, m.mischer().deck(0).position(), 1.0, l.size()));
    for (auto* kanal : {&l, &r})
        for (float& x : *kanal)
            x *= e.gain;

    const QString datei = testhilfe::tmp("refrain-monitor.wav");
    QFile::remove(datei);
    QProcess rec;
    rec.start("pw-record", {"--target", "test_lautsprecher", "-P", "{ stream.capture.sink = true }",
                            "--format", "f32", "--rate", "48000", "--channels", "2", datei});
    ASSERT_TRUE(rec.waitForStarted());
    ASSERT_TRUE(warte([&] { return QFileInfo(datei).size() > 48000 * 8 / 2; }));
    // Where the preview begins in the recording (its header is 44 bytes).
    const auto einsatz = std::size_t(std::max<qint64>(QFileInfo(datei).size() - 44, 0) / 8);
    m.mischer().legeEin(l, r, e.duck);
    ASSERT_TRUE(warte([&] { return QFileInfo(datei).size() > 48000 * 8 * 4; }));
    rec.terminate();
    rec.waitForFinished(10000);

    const auto proben = testhilfe::liesWav(datei);
    ASSERT_GT(proben.size(), std::size_t(48000 * 2 * 3));
    // Recorded at the graph's own rate, so no resampler overshoots. A short
    // glitch of a loaded machine may still jump: the level is judged by the
    // 99.9th percentile, full scale by every sample.
    const auto bild = mixauswertung::auswerten(proben, 48000, {});
    // While the preview sounds at full (0.5 s … 2 s of it), music and preview together.
    std::vector<float> betrag;
    for (std::size_t i = 2 * (einsatz + 48000 * 7 / 10);
         i < std::min(proben.size(), 2 * (einsatz + 48000 * 19 / 10)); ++i)
        betrag.push_back(std::fabs(proben[i]));
    ASSERT_GT(betrag.size(), 48000u);
    std::sort(betrag.begin(), betrag.end());
    const float spitze = betrag[betrag.size() * 999 / 1000];
    EXPECT_EQ(bild.vollAusschlag, 0u);
    EXPECT_LE(spitze, SDJEinblendung::einDecke + 0.02f);
    EXPECT_GT(spitze, 0.8f) << "the preview is laid in, not left out";
    EXPECT_TRUE(bild.stillen.empty());
}

} // namespace
