// The program's audio-path self-test on the headless PipeWire of the test
// fixture (sinks "test_lautsprecher" and "blackhole_2ch" / "BlackHole 2ch"),
// with pw-cat playing a tone as the process under test. The self-test ends
// the program, so it runs as a child process.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <fstream>
#include <sstream>

namespace {

QString tmp(const QString& name) {
    return QDir(QDir::tempPath()).filePath(name);
}

std::string bericht() {
    std::ifstream f(tmp("pelinklang_selbsttest.txt").toStdString(), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::vector<std::string> zeilen(const std::string& text) {
    std::vector<std::string> z;
    std::stringstream s(text);
    for (std::string zeile; std::getline(s, zeile);)
        z.push_back(zeile);
    return z;
}

// Runs kalvero with the arguments; the exit status, or -1 when it did not end in time.
// What the last run wrote on its standard output.
std::string ausgabe;

int kalvero(const QStringList& argumente, int sekunden = 90,
            const QProcessEnvironment& umgebung = QProcessEnvironment::systemEnvironment()) {
    ausgabe.clear();
    QFile::remove(tmp("pelinklang_selbsttest.txt"));
    QProcess p;
    p.setProcessEnvironment(umgebung);
    p.start(QString::fromLocal8Bit(std::getenv("KALVERO_PROGRAMM")), argumente);
    if (!p.waitForStarted(10000)) return -1;
    if (!p.waitForFinished(sekunden * 1000)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    ausgabe = p.readAllStandardOutput().toStdString();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

class Abspieler {
public:
    Abspieler() {
        const QString ton = tmp("selbsttest-ton.wav");
        QProcess sox;
        sox.start("sox", {"-n", "-r", "48000", "-c", "2", "-b", "16", ton, "synth", "120", "sine", "440",
                          "vol", "0.5"});
        sox.waitForFinished(30000);
        p_.start("pw-cat", {"--playback", "-P", "{ application.name = \"Selbsttestspieler\" }", ton});
        p_.waitForStarted();
    }
    ~Abspieler() {
        p_.kill();
        p_.waitForFinished(5000);
    }
    qint64 pid() const { return p_.processId(); }

private:
    QProcess p_;
};

} // namespace

TEST(SoundSelbsttestPipeWire, TonGehtDurchBlackHole) {
    Abspieler spieler;
    ASSERT_GT(spieler.pid(), 0);
    QThread::msleep(1500); // the stream appears
    const int status = kalvero({"--selbsttest", QString::number(spieler.pid())});
    const auto z = zeilen(bericht());
    ASSERT_EQ(z.size(), 3u) << bericht();
    EXPECT_EQ(z[0], "Selbsttest Kalvero 0.1.0");
    EXPECT_EQ(z[1].rfind("Blöcke: ", 0), 0u) << z[1];
    EXPECT_NE(z[1].find(" | größte Spitze am Eingang 0."), std::string::npos) << z[1];
    EXPECT_EQ(z[2], "ERGEBNIS: OK – Ton abgegriffen, verarbeitet und ausgegeben");
    EXPECT_EQ(status, 0);
    // The result and where the report lies, on the standard output.
    EXPECT_EQ(ausgabe, z[2] + "\nBericht: " + tmp("pelinklang_selbsttest.txt").toStdString() + "\n");
}

TEST(SoundSelbsttestPipeWire, UnbekannterProzess) {
    EXPECT_EQ(kalvero({"--selbsttest", "4711"}), 2);
    EXPECT_EQ(bericht(), "Selbsttest Kalvero 0.1.0\nFEHLER: Prozess 4711 gibt keinen Ton aus");
    EXPECT_EQ(ausgabe, "FEHLER: Prozess 4711 gibt keinen Ton aus\nBericht: " +
                           tmp("pelinklang_selbsttest.txt").toStdString() + "\n");
}

// A word after the switch is ignored: the program starts normally and keeps running.
TEST(SoundSelbsttestPipeWire, KeineZahlWirdIgnoriert) {
    EXPECT_EQ(kalvero({"--selbsttest", "wort"}, 3), -1);
    EXPECT_FALSE(QFile::exists(tmp("pelinklang_selbsttest.txt")));
}

// A second private PipeWire whose only device is no BlackHole.
TEST(SoundSelbsttestPipeWire, OhneBlackHole) {
    const QString ordner = tmp("pw-ohne-blackhole");
    const QString skript =
        QString::fromLocal8Bit(std::getenv("KALVERO_TESTDATEN")) + "/../../scripts/pw-test";
    QProcess start;
    start.start(skript, {"start", ordner, "andere_senke=Andere Senke"});
    ASSERT_TRUE(start.waitForFinished(60000));
    ASSERT_EQ(start.exitCode(), 0) << start.readAllStandardError().toStdString();

    // Take the second server's variables over this one's.
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    QFile f(ordner + "/umgebung");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    for (const QByteArray& zeile : f.readAll().split('\n')) {
        if (!zeile.startsWith("export ")) continue;
        const QString z = QString::fromUtf8(zeile.mid(7));
        const int gleich = z.indexOf('=');
        QString wert = z.mid(gleich + 1);
        if (wert.startsWith('"') && wert.endsWith('"')) wert = wert.mid(1, wert.size() - 2);
        umgebung.insert(z.left(gleich), wert);
    }
    const int status =
        kalvero({"--selbsttest", QString::number(QCoreApplication::applicationPid())}, 90, umgebung);

    QProcess stop;
    stop.start(skript, {"stop", ordner});
    stop.waitForFinished(30000);

    EXPECT_EQ(status, 2);
    EXPECT_EQ(bericht(), "Selbsttest Kalvero 0.1.0\nFEHLER: BlackHole nicht gefunden");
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
