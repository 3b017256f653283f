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

using testhilfe::pegelAn;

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
