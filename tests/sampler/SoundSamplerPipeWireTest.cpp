// The sampler on the headless PipeWire: a looping pad is heard on the chosen
// device, read back from the sink's monitor, and stopping silences it.
#include "main/sampler/SoundSampler.h"
#include "plattform/ausgabe/PipeWireAusgabe.h"
#include "plattform/tasten/FakeTastenDienst.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"
#include "tests/hilfe/PipeWireTestHilfe.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cmath>
#include <cstring>

namespace {

using testhilfe::tmp;
using testhilfe::warte;

std::vector<float> liesWav(const QString& pfad) {
    QFile f(pfad);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray d = f.readAll();
    int pos = 12;
    while (pos + 8 <= d.size()) {
        const QByteArray id = d.mid(pos, 4);
        std::uint32_t groesse;
        std::memcpy(&groesse, d.constData() + pos + 4, 4);
        pos += 8;
        if (id == "data") {
            std::vector<float> w(std::size_t(std::min<qsizetype>(d.size() - pos, groesse) / 4));
            std::memcpy(w.data(), d.constData() + pos, w.size() * 4);
            return w;
        }
        pos += int(groesse + (groesse & 1));
    }
    return {};
}

// RMS of the second half of about 1.5 s recorded from the sink's monitor.
double pegelAn(const char* senke) {
    const QString datei = tmp(QString("pads-") + senke + ".wav");
    QFile::remove(datei);
    QProcess rec;
    rec.start("pw-record", {"--target", senke, "-P", "{ stream.capture.sink = true }", "--format", "f32",
                            "--rate", "48000", "--channels", "2", datei});
    if (!rec.waitForStarted()) return -1;
    const bool genug = warte([&] { return QFileInfo(datei).size() > 48000 * 8 * 3 / 2; });
    rec.terminate();
    rec.waitForFinished(10000);
    if (!genug) return -1;
    const auto w = liesWav(datei);
    if (w.size() < 48000) return -1;
    double s = 0;
    for (std::size_t i = w.size() / 2; i < w.size(); ++i)
        s += double(w[i]) * w[i];
    return std::sqrt(s / double(w.size() - w.size() / 2));
}

TEST(SoundSamplerPipeWire, ALoopingPadIsHeardOnTheDeviceAndStops) {
    VorgabenSpeicher vorgaben(tmp("pads-optionen.json").toStdString());
    FakeTastenDienst tasten;
    SoundSampler::Umgebung u;
    u.vorgaben = &vorgaben;
    u.ordner = tmp("Pads").toStdString();
    u.ausgabe = [] { return std::make_unique<PipeWireAusgabe>("Kalvero Pads"); };
    u.geraet = "blackhole_2ch";
    u.tasten = &tasten;
    u.protokoll = [](std::string_view) {};
    SoundSampler s(u);
    s.waehleBank(30);
    s.setzeModus(0, SoundSampler::Modus::schleife); // the police siren
    s.druecken(0);
    ASSERT_TRUE(s.motorLaeuft());
    EXPECT_GT(pegelAn("blackhole_2ch"), 0.05);
    EXPECT_LT(pegelAn("test_lautsprecher"), 0.001);
    s.alleStoppen();
    EXPECT_LT(pegelAn("blackhole_2ch"), 0.001);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
