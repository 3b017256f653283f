// The controller on the headless PipeWire of the test fixture: pw-cat with a
// stored setting of half volume is routed through its own node into the
// default sink, and plays directly again once the setting is deleted.
#include "main/steuerung/ProcArbeitsplatz.h"
#include "main/steuerung/QtZeitgeber.h"
#include "main/steuerung/SoundGeraete.h"
#include "main/steuerung/SoundWeg.h"
#include "main/steuerung/VozurOrude.h"
#include "plattform/audio/PipeWireAudioSystem.h"

#include "tests/hilfe/PipeWireTestHilfe.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>

using testhilfe::pegelAn;
using testhilfe::schreibeTon;
using testhilfe::tmp;
using testhilfe::warte;

TEST(PipeWireSteuerung, HalbeLautstaerkeUeberDenWegUndZurueck) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);

    PipeWireAudioSystem audio;
    ASSERT_TRUE(audio.verbunden());
    audio.synchronisieren();
    QtZeitgeber zeit;
    ProcArbeitsplatz platz;
    std::vector<std::string> log;
    VozurOrude::Umgebung u;
    u.audio = &audio;
    u.zeit = &zeit;
    u.arbeitsplatz = &platz;
    u.protokoll = [&](std::string_view t) { log.emplace_back(t); };
    u.ablage.laden = [] {
        VozurOrude::Speicher sp;
        SEinstellung halb;
        halb.lautstaerke = 0.5f;
        sp.programme["pw-cat"] = halb;
        return VozurOrude::Ablage::Geladen{sp, {}};
    };
    u.ablage.sichern = [](const VozurOrude::Speicher&) {};
    VozurOrude s(std::move(u));
    s.starten();
    ASSERT_TRUE(warte([&] { return !s.geraete().standardAusgang().empty(); }, 5));
    const std::string senke = s.geraete().standardAusgang();

    const QString ton = tmp("steuerung-ton.wav");
    schreibeTon(ton, 30);
    QProcess cat;
    cat.start("pw-cat", {"--playback", ton});
    ASSERT_TRUE(cat.waitForStarted());

    EXPECT_TRUE(warte([&] { return s.weg("pw-cat") && s.weg("pw-cat")->laeuft(); }, 2.5))
        << "routed within two seconds (and a tick)";
    ASSERT_TRUE(s.weg("pw-cat"));
    EXPECT_EQ(s.weg("pw-cat")->ausgabeUID(), senke);
    EXPECT_TRUE(warte([&] { return s.weg("pw-cat")->bloecke() > 10; }, 5)) << "the chain runs";
    const double verarbeitet = pegelAn(senke);

    s.zuruecksetzen("pw-cat");
    EXPECT_FALSE(s.weg("pw-cat"));
    QThread::msleep(500);
    warte([] { return false; }, 0.5);
    const double direkt = pegelAn(senke);

    cat.kill();
    cat.waitForFinished(5000);

    // The dry tone is 0.4 peak, about 0.28 RMS; half volume on the chain's
    // curve is clearly quieter than that, and not silent.
    EXPECT_GT(verarbeitet, 0.02);
    EXPECT_GT(direkt, 0.2);
    EXPECT_LT(verarbeitet, direkt * 0.7);
    EXPECT_NE(
        std::find(log.begin(), log.end(), "Abgriff gestartet: pw-cat → " + s.geraete().geraet(senke)->name),
        log.end());
}
