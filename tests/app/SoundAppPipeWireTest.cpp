// The real program on the headless PipeWire of the test fixture: a stored
// setting for a playing pw-cat makes kalvero move its stream onto a route
// node of its own; SIGTERM ends the route and the stream plays on its sink
// again. The graph is read with pw-dump; waits have generous upper bounds.
#include "main/steuerung/ProcArbeitsplatz.h"
#include "tests/hilfe/PipeWireTestHilfe.h"
#include "tests/plattform/desktop/PrivaterBus.h"

#include "tests/hilfe/PipeWireGraph.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace {

using nlohmann::json;
using testhilfe::lage;
using testhilfe::zielBeginntMit;

QString tmp(const QString& name) {
    return QDir(QDir::tempPath()).filePath(name);
}

bool warte(const std::function<bool()>& bedingung, int sekunden = 30) {
    for (int i = 0; i < sekunden * 5; ++i) {
        if (bedingung()) return true;
        QThread::msleep(200);
    }
    return bedingung();
}

std::string lies(const QString& pfad) {
    std::ifstream f(pfad.toStdString(), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// pw-cat playing a long tone on the default sink, and the program id the
// controller gives it: its desktop scope, else its binary's name ("pw-cat"
// in a plain session).
void starteSpieler(QProcess& spieler, std::string& id) {
    const QString ton = tmp("ton.wav");
    QProcess sox;
    sox.start("sox",
              {"-n", "-r", "48000", "-c", "2", "-b", "16", ton, "synth", "300", "sine", "330", "vol", "0.3"});
    ASSERT_TRUE(sox.waitForFinished(60000));

    spieler.start("pw-cat", {"--playback", ton});
    ASSERT_TRUE(spieler.waitForStarted());
    const qint64 pid = spieler.processId();
    ASSERT_TRUE(warte([&] { return !lage(pid).ziele.empty(); })) << "pw-cat spielt nicht";
    EXPECT_FALSE(zielBeginntMit(lage(pid), "Pelinklang"));

    const auto laufend = ProcArbeitsplatz().fuerPid(static_cast<std::int32_t>(pid));
    ASSERT_TRUE(laufend.has_value());
    id = laufend->id;
}

// One SIGTERM ends kalvero with status 0, and the player's stream plays on
// a device again, with no route node of ours left.
void sigtermBeendet(QProcess& kalvero, qint64 spielerPid) {
    kalvero.terminate();
    ASSERT_TRUE(kalvero.waitForFinished(30000)) << "kalvero läuft nach SIGTERM weiter";
    EXPECT_EQ(kalvero.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kalvero.exitCode(), 0);
    EXPECT_TRUE(warte([&] {
        const auto l = lage(spielerPid);
        return l.wegKnoten.empty() && !l.ziele.empty() && !zielBeginntMit(l, "Pelinklang");
    })) << "Weg nicht beendet";
}

} // namespace

TEST(SoundAppPipeWire, GespeicherteEinstellungLeitetPwCatUmUndZurueck) {
    QProcess spieler;
    std::string id;
    ASSERT_NO_FATAL_FAILURE(starteSpieler(spieler, id));
    const qint64 pid = spieler.processId();

    const QString datei = tmp("einstellungen.json");
    {
        json e = {{"schema", 1}, {"programme", {{id, {{"lautstaerke", 0.5}}}}}};
        std::ofstream f(datei.toStdString());
        f << e.dump();
    }
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    umgebung.insert("PELINKLANG_DATEI", datei);
    QProcess kalvero;
    kalvero.setProcessEnvironment(umgebung);
    kalvero.start(QString::fromLocal8Bit(std::getenv("KALVERO_PROGRAMM")), {});
    ASSERT_TRUE(kalvero.waitForStarted());

    EXPECT_TRUE(warte([&] { return zielBeginntMit(lage(pid), "Pelinklang "); }))
        << "Strom von " << id << " nicht umgeleitet";
    EXPECT_EQ(kalvero.state(), QProcess::Running);

    ASSERT_NO_FATAL_FAILURE(sigtermBeendet(kalvero, pid));
    EXPECT_EQ(spieler.state(), QProcess::Running);

    const std::string log =
        lies(QString::fromLocal8Bit(std::getenv("XDG_STATE_HOME")) + "/Kalvero/ereignisse.log");
    EXPECT_NE(log.find("] Kalvero gestartet, Version 0.1.0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] Kalvero beendet\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] Alle Abgriffe beendet (1)\n"), std::string::npos) << log;
    EXPECT_LT(log.find("Kalvero beendet"), log.find("Alle Abgriffe beendet"));

    spieler.kill();
    spieler.waitForFinished(5000);
}

namespace {

std::string probe() {
    QProcess p;
    p.start(QString::fromLocal8Bit(std::getenv("KALVERO_PROGRAMM")), {"--anruf-aktiv"});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return "?";
    return p.readAllStandardOutput().toStdString();
}

} // namespace

// A recording from a (virtual) microphone counts as a call when its stream
// carries a call role; a plain recording and the outputs' monitors do not.
TEST(SoundAppPipeWire, AnrufProbeSiehtEineAufnahme) {
    EXPECT_EQ(probe(), "nein\n");
    QProcess laden;
    laden.start("pactl", {"load-module", "module-null-sink", "sink_name=testmikro",
                          "media.class=Audio/Source/Virtual", "channel_map=mono"});
    ASSERT_TRUE(laden.waitForFinished(20000));
    const QString modul = QString::fromUtf8(laden.readAllStandardOutput()).trimmed();
    ASSERT_FALSE(modul.isEmpty());

    // A voice memo: it records, and is no call.
    QFile::remove(tmp("aufnahme.wav"));
    QProcess aufnahme;
    aufnahme.start("pw-record", {"--target", "testmikro", tmp("aufnahme.wav")});
    ASSERT_TRUE(aufnahme.waitForStarted());
    ASSERT_TRUE(warte([] { return QFile(tmp("aufnahme.wav")).size() > 48000; })) << "it records";
    EXPECT_EQ(probe(), "nein\n");
    aufnahme.kill();
    aufnahme.waitForFinished(5000);

    QProcess anruf;
    anruf.start("pw-record", {"--target", "testmikro", "--media-role", "Communication", tmp("anruf.wav")});
    ASSERT_TRUE(anruf.waitForStarted());
    EXPECT_TRUE(warte([] { return probe() == "ja\n"; }));
    anruf.kill();
    anruf.waitForFinished(5000);
    EXPECT_TRUE(warte([] { return probe() == "nein\n"; }));

    QProcess entladen;
    entladen.start("pactl", {"unload-module", modul});
    entladen.waitForFinished(20000);
}

// One SIGTERM ends the program whatever window is open (the visualiser hides
// itself instead of closing), and it ends the routes and writes the edit
// that was still waiting to be saved. What an earlier killed save left
// beside the settings file is gone after the start.
TEST(SoundAppPipeWire, EinSigtermBeendetJedenFensterZustandMitWegenUndEinstellungen) {
    QProcess spieler;
    std::string id;
    ASSERT_NO_FATAL_FAILURE(starteSpieler(spieler, id));
    const qint64 pid = spieler.processId();
    PrivaterBus bus; // URLs reach the running program over it
    ASSERT_TRUE(bus.laeuft());
    const QString programm = QString::fromLocal8Bit(std::getenv("KALVERO_PROGRAMM"));

    int fall = 0;
    for (const QStringList& schalter :
         {QStringList{"--klangbild"}, QStringList{"--klangbild", "--einstellungen"},
          QStringList{"--fenster"}}) {
        SCOPED_TRACE(schalter.join(' ').toStdString());
        namespace fs = std::filesystem;
        const fs::path ordner = tmp(QStringLiteral("sigterm-%1").arg(++fall)).toStdString();
        fs::remove_all(ordner);
        fs::create_directories(ordner);
        const fs::path datei = ordner / "einstellungen.json";
        std::ofstream(datei) << json{{"schema", 1}, {"programme", {{id, {{"lautstaerke", 0.5}}}}}}.dump();
        const fs::path rest = ordner / ".einstellungen.json.Ab12Cd";
        std::ofstream(rest) << "{\"programme\":{";
        fs::permissions(rest, fs::perms::owner_read | fs::perms::owner_write);
        fs::last_write_time(rest, fs::file_time_type::clock::now() - std::chrono::minutes(10));

        QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
        umgebung.insert("PELINKLANG_DATEI", QString::fromStdString(datei.string()));
        umgebung.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(bus.adresse()));
        QProcess kalvero;
        kalvero.setProcessEnvironment(umgebung);
        kalvero.start(programm, schalter);
        ASSERT_TRUE(kalvero.waitForStarted());
        ASSERT_TRUE(warte([&] { return zielBeginntMit(lage(pid), "Pelinklang "); }))
            << "Strom von " << id << " nicht umgeleitet";
        EXPECT_FALSE(fs::exists(rest));

        // An edit through a URL, then at once the signal: the save is still
        // waiting for its pause.
        QProcess zweiter;
        zweiter.setProcessEnvironment(umgebung);
        zweiter.start(programm, {"kalvero://programm?id=" +
                                 QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(id))) +
                                 "&lautstaerke=0.25"});
        ASSERT_TRUE(zweiter.waitForFinished(30000));
        ASSERT_EQ(zweiter.exitCode(), 0);
        ASSERT_NO_FATAL_FAILURE(sigtermBeendet(kalvero, pid));
        const json gespeichert = json::parse(lies(QString::fromStdString(datei.string())), nullptr, false);
        ASSERT_TRUE(gespeichert.is_object());
        EXPECT_FLOAT_EQ(gespeichert["programme"][id].value("lautstaerke", -1.0f), 0.25f)
            << gespeichert.dump();
    }
    EXPECT_EQ(spieler.state(), QProcess::Running);
}

// A desktop with built-in speakers and a player on the default output; the
// program runs with automatic switching and "Mikrofon auch umstellen" on for
// the USB headset. Plugged in 20 times, the headset becomes the default
// output and its microphone the default input every time, the player is
// heard on the headset and not on the speakers, and pulling it out brings
// the speakers back.
TEST(SoundAppPipeWire, HeadsetEingestecktSchaltetJedesMalUm) {
    testhilfe::EigenesPipeWire pw({"+eingebaut"}, "pw-headset-automatik");
    ASSERT_TRUE(pw.laeuft()) << pw.fehler().toStdString();
    const std::string eingebaut = "alsa_output.pci-0000_00_1f.3.analog-stereo";
    const std::string headset = "alsa_output.usb-Logitech_USB_Headset-00.analog-stereo";
    const std::string headsetMikro = "alsa_input.usb-Logitech_USB_Headset-00.analog-stereo";

    const QString ton = tmp("automatik-ton.wav");
    testhilfe::schreibeTon(ton, 600, 440, 0.4);
    QProcess spieler;
    spieler.start("pw-cat", {"--playback", "-P", "{ application.name = \"Automatikspieler\" }", ton});
    ASSERT_TRUE(spieler.waitForStarted());

    const QString datei = tmp("automatik.json");
    {
        json e = {{"schema", 1},
                  {"autoUmschalten", true},
                  {"autoMikrofon", true},
                  {"autoGeraete", {{headset, true}}}};
        std::ofstream f(datei.toStdString());
        f << e.dump();
    }
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    umgebung.insert("PELINKLANG_DATEI", datei);
    QProcess kalvero;
    kalvero.setProcessEnvironment(umgebung);
    kalvero.start(QString::fromLocal8Bit(std::getenv("KALVERO_PROGRAMM")), {});
    ASSERT_TRUE(kalvero.waitForStarted());
    QThread::msleep(3000); // the program has read the devices present at its start

    auto standard = [](const char* schluessel) {
        QProcess p;
        p.start("pw-metadata", {"-n", "default", "0", schluessel});
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).toStdString();
    };
    auto nennt = [](const std::string& wert, const std::string& name) {
        return wert.find("\"" + name + "\"") != std::string::npos;
    };
    int umgeschaltet = 0, gehoert = 0;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(pw.anstecken("headset")) << pw.fehler().toStdString();
        const bool aus = warte([&] { return nennt(standard("default.audio.sink"), headset); }, 10);
        const bool ein = warte([&] { return nennt(standard("default.audio.source"), headsetMikro); }, 10);
        umgeschaltet += aus && ein;
        EXPECT_TRUE(aus) << "Durchgang " << i << ": " << standard("default.audio.sink");
        EXPECT_TRUE(ein) << "Durchgang " << i << ": " << standard("default.audio.source");
        const double amHeadset = testhilfe::pegelAn(headset);
        const double amLautsprecher = testhilfe::pegelAn(eingebaut);
        gehoert += amHeadset > 0.2 && amLautsprecher < 0.01;
        EXPECT_GT(amHeadset, 0.2) << "Durchgang " << i;
        EXPECT_LT(amLautsprecher, 0.01) << "Durchgang " << i;
        ASSERT_TRUE(pw.abziehen("headset"));
        EXPECT_TRUE(warte([&] { return nennt(standard("default.audio.sink"), eingebaut); }, 10))
            << "Durchgang " << i << ": " << standard("default.audio.sink");
    }
    std::cout << "umgeschaltet " << umgeschaltet << " von 20, gehört " << gehoert << " von 20\n";
    EXPECT_EQ(kalvero.state(), QProcess::Running);
    kalvero.terminate();
    kalvero.waitForFinished(30000);
    spieler.kill();
    spieler.waitForFinished(5000);
}
