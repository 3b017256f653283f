// The program's audio-path self-test on the headless PipeWire, with pw-cat
// playing a tone as the process under test. The test brings its own
// loop-back device (a null sink it makes and removes), so it needs no
// "BlackHole" device, and it runs beside a running Kalvero without taking its
// name on the session bus or any of its routes.
#include "main/steuerung/ProcArbeitsplatz.h"
#include "plattform/desktop/EinzelInstanz.h"
#include "tests/hilfe/PipeWireGraph.h"
#include "tests/hilfe/PipeWireTestHilfe.h"
#include "tests/plattform/desktop/PrivaterBus.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <iostream>
#include <numbers>
#include <optional>
#include <set>
#include <sstream>

namespace {

using testhilfe::lage;
using testhilfe::tmp;
using testhilfe::warte;
using testhilfe::zielBeginntMit;

std::string lies(const QString& pfad) {
    std::ifstream f(pfad.toStdString(), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string bericht() {
    return lies(tmp("pelinklang_selbsttest.txt"));
}

std::vector<std::string> zeilen(const std::string& text) {
    std::vector<std::string> z;
    std::stringstream s(text);
    for (std::string zeile; std::getline(s, zeile);)
        z.push_back(zeile);
    return z;
}

// One run of `kalvero --selbsttest <pid>`, started without waiting.
struct Lauf {
    QProcess p;
    std::string aus, fehler;
    explicit Lauf(const QStringList& argumente,
                  const QProcessEnvironment& umgebung = QProcessEnvironment::systemEnvironment()) {
        QFile::remove(tmp("pelinklang_selbsttest.txt"));
        p.setProcessEnvironment(umgebung);
        p.start(QString::fromLocal8Bit(std::getenv("KALVERO_PROGRAMM")), argumente);
        p.waitForStarted(10000);
    }
    // The exit status, or -1 when it did not end in time.
    int ende(int sekunden = 90) {
        const bool fertig = warte([&] { return p.state() == QProcess::NotRunning; }, sekunden);
        if (!fertig) {
            p.kill();
            p.waitForFinished(5000);
        }
        aus = p.readAllStandardOutput().toStdString();
        fehler = p.readAllStandardError().toStdString();
        return fertig && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
};

class Abspieler {
public:
    explicit Abspieler(const QString& name, double frequenz) {
        const QString ton = tmp("selbsttest-" + name + ".wav");
        testhilfe::schreibeTon(ton, 120, frequenz, 0.4);
        p_.start("pw-cat", {"--playback", "-P", "{ application.name = \"" + name + "\" }", ton});
        p_.waitForStarted();
    }
    ~Abspieler() {
        p_.kill();
        p_.waitForFinished(5000);
    }
    qint64 pid() const { return p_.processId(); }
    bool spielt() const { return !lage(pid()).ziele.empty(); }

private:
    QProcess p_;
};

std::optional<int> knotenId(const std::string& name) {
    for (const auto& o : testhilfe::graph())
        if (o.value("type", "") == "PipeWire:Interface:Node" && testhilfe::prop(o, "node.name") == name)
            return o.value("id", -1);
    return std::nullopt;
}

// Whether the graph holds a node whose name begins with `anfang`; its name.
std::optional<std::string> knotenMit(const std::string& anfang) {
    for (const auto& o : testhilfe::graph()) {
        const std::string name = testhilfe::prop(o, "node.name");
        if (o.value("type", "") == "PipeWire:Interface:Node" && name.rfind(anfang, 0) == 0) return name;
    }
    return std::nullopt;
}

// Amplitude of the frequency in one channel of interleaved stereo samples.
double anteil(const std::vector<float>& w, std::size_t von, std::size_t bis, double frequenz) {
    double re = 0, im = 0;
    for (std::size_t i = von; i < bis; ++i) {
        const double t = double(i - von) / 48000.0;
        re += w[2 * i] * std::cos(2 * std::numbers::pi * frequenz * t);
        im += w[2 * i] * std::sin(2 * std::numbers::pi * frequenz * t);
    }
    return 2 * std::hypot(re, im) / double(bis - von);
}

// Records a sink's monitor until `fertig` holds.
class Mitschnitt {
public:
    explicit Mitschnitt(const std::string& senke)
        : datei_(tmp(QString::fromStdString("mit-" + senke + ".wav"))) {
        QFile::remove(datei_);
        rec_.start("pw-record",
                   {"--target", QString::fromStdString(senke), "-P", "{ stream.capture.sink = true }",
                    "--format", "f32", "--rate", "48000", "--channels", "2", datei_});
        rec_.waitForStarted();
        warte([&] { return QFileInfo(datei_).size() > 48000 * 8 / 4; });
    }
    std::vector<float> ende() {
        rec_.terminate();
        rec_.waitForFinished(10000);
        return testhilfe::liesWav(datei_);
    }

private:
    QString datei_;
    QProcess rec_;
};

} // namespace

// Without any "BlackHole" device: the test makes its own, takes the
// player's sound through it, prints its result and leaves nothing behind.
TEST(SoundSelbsttestPipeWire, TonGehtDurchDasEigenePruefgeraet) {
    testhilfe::EigenesPipeWire pw({"andere_senke=Andere Senke"}, "pw-selbsttest");
    ASSERT_TRUE(pw.laeuft()) << pw.fehler().toStdString();
    Abspieler spieler("Selbsttestspieler", 440);
    ASSERT_TRUE(warte([&] { return spieler.spielt(); }, 30));

    Lauf lauf({"--selbsttest", QString::number(spieler.pid())});
    const std::string eigenes = "kalvero_selbsttest_" + std::to_string(lauf.p.processId());
    // The player's sound reaches the test's own device through its route.
    ASSERT_TRUE(warte([&] { return zielBeginntMit(lage(spieler.pid()), "Pelinklang Selbsttest"); }, 30));
    ASSERT_TRUE(knotenId(eigenes)) << "own null sink";
    EXPECT_GT(testhilfe::pegelAn(eigenes), 0.02);

    const int status = lauf.ende();
    const auto z = zeilen(bericht());
    ASSERT_EQ(z.size(), 3u) << bericht();
    EXPECT_EQ(z[0], "Selbsttest Kalvero 0.1.0");
    EXPECT_EQ(z[1].rfind("Blöcke: ", 0), 0u) << z[1];
    EXPECT_NE(z[1].find(" | größte Spitze am Eingang 0."), std::string::npos) << z[1];
    EXPECT_EQ(z[2], "ERGEBNIS: OK – Ton abgegriffen, verarbeitet und ausgegeben");
    EXPECT_EQ(status, 0) << lauf.fehler;
    // The result and where the report lies, on the standard output.
    EXPECT_EQ(lauf.aus, z[2] + "\nBericht: " + tmp("pelinklang_selbsttest.txt").toStdString() + "\n");
    EXPECT_EQ(lauf.fehler.find("Selbsttest"), std::string::npos) << lauf.fehler;
    // The device is gone, the player plays on the device it had.
    EXPECT_FALSE(knotenMit("kalvero_selbsttest_"));
    EXPECT_TRUE(warte([&] {
        const auto l = lage(spieler.pid());
        return !l.ziele.empty() && !zielBeginntMit(l, "Pelinklang") && !zielBeginntMit(l, "kalvero_");
    }));
}

// Beside a running Kalvero that routes another player: that route and its
// sound stay as they are the whole time, the running copy keeps its name on
// the bus and sees no silence; a player that copy routes is not taken from
// it, which the test says on the error output.
TEST(SoundSelbsttestPipeWire, LaufendesKalveroBleibtUnberuehrt) {
    PrivaterBus bus;
    ASSERT_TRUE(bus.laeuft());
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    umgebung.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(bus.adresse()));
    const QString daten = tmp("selbsttest-daneben");
    QDir(daten).removeRecursively();
    QDir().mkpath(daten + "/state");
    umgebung.insert("XDG_STATE_HOME", daten + "/state");

    // pw-cat has a setting, paplay (through the Pulse server) none.
    Abspieler bearbeitet("Bearbeiteter Spieler", 330);
    ASSERT_TRUE(warte([&] { return bearbeitet.spielt(); }, 30));
    const auto laufend = ProcArbeitsplatz().fuerPid(std::int32_t(bearbeitet.pid()));
    ASSERT_TRUE(laufend.has_value());
    const QString ton = tmp("selbsttest-frei.wav");
    testhilfe::schreibeTon(ton, 120, 880, 0.4);
    QProcess frei;
    frei.start("paplay", {ton});
    ASSERT_TRUE(frei.waitForStarted());
    ASSERT_TRUE(warte([&] { return !lage(frei.processId()).ziele.empty(); }, 30));

    const QString datei = daten + "/einstellungen.json";
    std::ofstream(datei.toStdString())
        << nlohmann::json{{"schema", 1}, {"programme", {{laufend->id, {{"lautstaerke", 0.9}}}}}}.dump();
    umgebung.insert("PELINKLANG_DATEI", datei);
    QProcess kalvero;
    kalvero.setProcessEnvironment(umgebung);
    kalvero.start(QString::fromLocal8Bit(std::getenv("KALVERO_PROGRAMM")), {});
    ASSERT_TRUE(kalvero.waitForStarted());
    ASSERT_TRUE(warte([&] { return zielBeginntMit(lage(bearbeitet.pid()), "Pelinklang "); }, 30));
    QDBusConnection verbindung =
        QDBusConnection::connectToBus(QString::fromStdString(bus.adresse()), "daneben");
    const QString dienst = QString::fromLatin1(EinzelInstanz::dienstName);
    ASSERT_TRUE(warte([&] { return verbindung.interface()->isServiceRegistered(dienst).value(); }, 30));
    const QString besitzer = verbindung.interface()->serviceOwner(dienst).value();
    // One link per channel, into the one node of the route.
    const auto ziele = [](qint64 pid) {
        const auto z = lage(pid).ziele;
        return std::set<std::string>(z.begin(), z.end());
    };
    const auto vorher = ziele(bearbeitet.pid());
    ASSERT_EQ(vorher.size(), 1u);
    const auto wegVorher = knotenId(*vorher.begin());
    ASSERT_TRUE(wegVorher);
    EXPECT_FALSE(zielBeginntMit(lage(frei.processId()), "Pelinklang"));

    Mitschnitt geraet("test_lautsprecher");
    // The free player: through the test's own route and device.
    {
        Lauf lauf({"--selbsttest", QString::number(frei.processId())}, umgebung);
        EXPECT_TRUE(
            warte([&] { return zielBeginntMit(lage(frei.processId()), "Pelinklang Selbsttest"); }, 30));
        EXPECT_EQ(ziele(bearbeitet.pid()), vorher);
        EXPECT_EQ(verbindung.interface()->serviceOwner(dienst).value(), besitzer);
        EXPECT_EQ(lauf.ende(), 0) << lauf.fehler;
        EXPECT_EQ(lauf.aus.rfind("ERGEBNIS: OK", 0), 0u) << lauf.aus;
    }
    // The routed player: refused at once, its route left alone.
    {
        Lauf lauf({"--selbsttest", QString::number(bearbeitet.pid())}, umgebung);
        EXPECT_EQ(lauf.ende(), 2);
        const std::string nummer = std::to_string(bearbeitet.pid());
        EXPECT_EQ(zeilen(bericht()).back(),
                  "FEHLER: Prozess " + nummer + " wird schon vom laufenden Kalvero bearbeitet");
        EXPECT_NE(
            lauf.fehler.find("Den Ton von Prozess " + nummer + " bearbeitet schon das laufende Kalvero"),
            std::string::npos)
            << lauf.fehler;
        EXPECT_NE(lauf.aus.find("FEHLER: Prozess " + nummer), std::string::npos) << lauf.aus;
    }
    const auto w = geraet.ende();
    EXPECT_EQ(ziele(bearbeitet.pid()), vorher);
    EXPECT_EQ(knotenId(*vorher.begin()), wegVorher) << "the running copy's route was made anew";
    EXPECT_EQ(verbindung.interface()->serviceOwner(dienst).value(), besitzer);
    EXPECT_EQ(kalvero.state(), QProcess::Running);

    // The routed player was heard on its device through the whole run, in
    // every quarter of a second (its tone at 0.4 × 0.9³ ≈ 0.29).
    ASSERT_GT(w.size(), 2u * 48000u * 3) << "at least three seconds recorded";
    const std::size_t fenster = 12000, frames = w.size() / 2;
    int leise = 0;
    double kleinste = 1;
    for (std::size_t von = 24000; von + fenster <= frames; von += fenster) {
        const double a = anteil(w, von, von + fenster, 330);
        kleinste = std::min(kleinste, a);
        if (a < 0.1) ++leise;
    }
    EXPECT_EQ(leise, 0) << "smallest 330 Hz amplitude " << kleinste << " in " << frames / 48000.0 << " s";
    std::cout << "running copy's route heard throughout: smallest 330 Hz amplitude " << kleinste << " over "
              << frames / 48000.0 << " s\n";

    kalvero.terminate();
    ASSERT_TRUE(kalvero.waitForFinished(30000));
    EXPECT_EQ(kalvero.exitCode(), 0);
    const std::string log = lies(daten + "/state/Kalvero/ereignisse.log");
    EXPECT_NE(log.find("] Kalvero gestartet"), std::string::npos) << log;
    EXPECT_EQ(log.find("nur Stille"), std::string::npos) << log;
    EXPECT_EQ(log.find("Selbsttest"), std::string::npos) << log;
    QDBusConnection::disconnectFromBus("daneben");
    frei.kill();
    frei.waitForFinished(5000);
}

TEST(SoundSelbsttestPipeWire, UnbekannterProzess) {
    Lauf lauf({"--selbsttest", "4711"});
    EXPECT_EQ(lauf.ende(), 2);
    EXPECT_EQ(bericht(), "Selbsttest Kalvero 0.1.0\nFEHLER: Prozess 4711 gibt keinen Ton aus");
    EXPECT_EQ(lauf.aus, "FEHLER: Prozess 4711 gibt keinen Ton aus\nBericht: " +
                            tmp("pelinklang_selbsttest.txt").toStdString() + "\n");
    EXPECT_EQ(lauf.fehler, "Selbsttest: Prozess 4711 gibt keinen Ton über PipeWire aus.\n");
    EXPECT_FALSE(knotenMit("kalvero_selbsttest_"));
}

// A word after the switch is ignored: the program starts normally and keeps running.
TEST(SoundSelbsttestPipeWire, KeineZahlWirdIgnoriert) {
    PrivaterBus bus;
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    umgebung.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(bus.adresse()));
    Lauf lauf({"--selbsttest", "wort"}, umgebung);
    EXPECT_EQ(lauf.ende(3), -1);
    EXPECT_FALSE(QFile::exists(tmp("pelinklang_selbsttest.txt")));
}

// In showcase mode the program starts its music and still ends cleanly.
TEST(SoundSelbsttestPipeWire, DemoModusStartetUndEndet) {
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    umgebung.insert("KALVERO_DEMO", "1");
    QProcess p;
    p.setProcessEnvironment(umgebung);
    p.start(QString::fromLocal8Bit(std::getenv("KALVERO_PROGRAMM")), {});
    ASSERT_TRUE(p.waitForStarted(10000));
    EXPECT_FALSE(p.waitForFinished(2500)) << "kalvero endete von selbst";
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}
