#pragma once

// Helpers of the tests that run against the headless PipeWire: waiting on the
// graph while Qt delivers events, temp paths, a test tone for pw-cat, the
// level heard on a sink, and a private PipeWire with desktop-shaped cards.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>

namespace testhilfe {

// Polls `bedingung` until it holds or `sekunden` have passed, delivering Qt
// events meanwhile; false on timeout.
template <class F> bool warte(F bedingung, double sekunden = 20) {
    const auto ende = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(sekunden * 1000));
    while (!bedingung()) {
        if (std::chrono::steady_clock::now() > ende) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

inline QString tmp(const QString& name) {
    return QDir(QDir::tempPath()).filePath(name);
}

// A 16-bit stereo WAV file at 48 kHz whose samples `probe(t)` gives (t in seconds).
template <class F> void schreibeWav(const QString& pfad, double sekunden, F probe) {
    const std::uint32_t rate = 48000, frames = std::uint32_t(sekunden * rate);
    std::ofstream f(pfad.toStdString(), std::ios::binary);
    auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    u32(36 + frames * 4);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(16);
    f.write("data", 4);
    u32(frames * 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const auto s =
            std::int16_t(std::lround(32767 * std::clamp(double(probe(double(i) / rate)), -1.0, 1.0)));
        u16(std::uint16_t(s));
        u16(std::uint16_t(s));
    }
}

// A 16-bit stereo WAV file at 48 kHz with a sine of the given peak.
inline void schreibeTon(const QString& pfad, double sekunden, double frequenz = 440.0, double pegel = 0.4) {
    schreibeWav(pfad, sekunden,
                [&](double t) { return pegel * std::sin(2 * std::numbers::pi * frequenz * t); });
}

// The float samples of a 32-bit float WAV file (as pw-record writes it).
inline std::vector<float> liesWav(const QString& pfad) {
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

// RMS of the second half of about 1.5 s recorded from the sink's monitor;
// -1 when nothing could be recorded.
inline double pegelAn(const std::string& senke) {
    const QString datei = tmp(QString::fromStdString("monitor-" + senke + ".wav"));
    QFile::remove(datei);
    QProcess rec;
    rec.start("pw-record", {"--target", QString::fromStdString(senke), "-P", "{ stream.capture.sink = true }",
                            "--format", "f32", "--rate", "48000", "--channels", "2", datei});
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

// A headless PipeWire of the test's own (scripts/pw-test in a temp folder),
// for tests that need other devices than the fixture's two null sinks or that
// restart the server. While it lives, this process takes over its variables,
// so PipeWireAudioSystem and every client started from here reach it; the
// old values come back with its end. Arguments as "pw-test start" takes them,
// e.g. {"+schreibtisch"} for built-in speakers and microphone, HDMI and a USB
// headset, each a Device object with its nodes as on a desktop.
class EigenesPipeWire {
public:
    explicit EigenesPipeWire(QStringList argumente, const QString& name = "eigenes-pipewire")
        : ordner_(tmp(name)), argumente_(std::move(argumente)) {
        // The scripts folder lies above the test's source folder.
        QDir d(qEnvironmentVariable("KALVERO_TESTDATEN"));
        while (!d.exists("scripts/pw-test") && d.cdUp()) {
        }
        skript_ = d.filePath("scripts/pw-test");
        start();
    }
    ~EigenesPipeWire() {
        stop();
        for (auto& [name, wert] : vorher_) {
            if (wert.isNull())
                qunsetenv(name.constData());
            else
                qputenv(name.constData(), wert);
        }
    }
    EigenesPipeWire(const EigenesPipeWire&) = delete;
    EigenesPipeWire& operator=(const EigenesPipeWire&) = delete;

    bool laeuft() const { return laeuft_; }
    // What pw-test said when it failed.
    const QString& fehler() const { return fehler_; }
    const QString& ordner() const { return ordner_; }

    // Starts (again) with the same arguments; true when the server is up.
    bool start() {
        laeuft_ = befehl(QStringList{"start", ordner_} + argumente_);
        if (laeuft_) uebernimmUmgebung();
        return laeuft_;
    }
    void stop() {
        befehl({"stop", ordner_});
        laeuft_ = false;
    }
    // Plugs a card in ("eingebaut", "headset", "bluetooth", "hdmi") and waits
    // until its device and nodes are registered; pulls it out again.
    bool anstecken(const QString& karte) { return befehl({"anstecken", ordner_, karte}); }
    bool abziehen(const QString& karte) { return befehl({"abziehen", ordner_, karte}); }
    // Ends "pipewire" (the other daemons and the cards go with it) or
    // "wireplumber" as a crash would and starts it again; true once the
    // server is back with its default output.
    bool neustart(const QString& dienst) { return befehl({"neustart", ordner_, dienst}); }

private:
    bool befehl(const QStringList& argumente) {
        QProcess p;
        p.start(skript_, argumente);
        if (!p.waitForFinished(60000)) {
            fehler_ = "pw-test " + argumente.front() + " hing";
            p.kill();
            p.waitForFinished();
            return false;
        }
        fehler_ = QString::fromLocal8Bit(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    void uebernimmUmgebung() {
        QFile f(ordner_ + "/umgebung");
        if (!f.open(QIODevice::ReadOnly)) return;
        for (const QByteArray& zeile : f.readAll().split('\n')) {
            if (!zeile.startsWith("export ")) continue;
            const QByteArray z = zeile.mid(7);
            const int gleich = z.indexOf('=');
            if (gleich <= 0) continue;
            const QByteArray name = z.left(gleich);
            QByteArray wert = z.mid(gleich + 1);
            if (wert.size() >= 2 && wert.startsWith('"') && wert.endsWith('"'))
                wert = wert.mid(1, wert.size() - 2);
            bool gemerkt = false;
            for (auto& [n, w] : vorher_)
                gemerkt = gemerkt || n == name;
            if (!gemerkt)
                vorher_.emplace_back(name, qEnvironmentVariableIsSet(name.constData())
                                               ? qgetenv(name.constData())
                                               : QByteArray());
            qputenv(name.constData(), wert);
        }
    }

    QString ordner_, skript_, fehler_;
    QStringList argumente_;
    bool laeuft_ = false;
    std::vector<std::pair<QByteArray, QByteArray>> vorher_;
};

// Records the monitors of the given sinks at once for `sekunden` seconds and
// returns each as interleaved float stereo at 48 kHz; empty on failure.
inline std::map<std::string, std::vector<float>> mitschnitt(const std::vector<std::string>& senken,
                                                            double sekunden) {
    std::vector<std::unique_ptr<QProcess>> rec;
    std::vector<QString> dateien;
    for (const auto& senke : senken) {
        dateien.push_back(tmp(QString::fromStdString("mitschnitt-" + senke + ".wav")));
        QFile::remove(dateien.back());
        rec.push_back(std::make_unique<QProcess>());
        rec.back()->start("pw-record",
                          {"--target", QString::fromStdString(senke), "-P", "{ stream.capture.sink = true }",
                           "--format", "f32", "--rate", "48000", "--channels", "2", dateien.back()});
    }
    const auto genug = qint64(sekunden * 48000 * 8) + 4096;
    const bool fertig = warte(
        [&] {
            for (const auto& d : dateien)
                if (QFileInfo(d).size() < genug) return false;
            return true;
        },
        sekunden + 20);
    for (auto& r : rec) {
        r->terminate();
        r->waitForFinished(10000);
    }
    std::map<std::string, std::vector<float>> ergebnis;
    if (!fertig) return ergebnis;
    for (std::size_t i = 0; i < senken.size(); ++i)
        ergebnis[senken[i]] = liesWav(dateien[i]);
    return ergebnis;
}

// RMS of each window of `frames` frames of interleaved stereo.
inline std::vector<double> fensterPegel(const std::vector<float>& stereo, std::size_t frames) {
    std::vector<double> pegel;
    for (std::size_t a = 0; a + 2 * frames <= stereo.size(); a += 2 * frames) {
        double s = 0;
        for (std::size_t i = a; i < a + 2 * frames; ++i)
            s += double(stereo[i]) * stereo[i];
        pegel.push_back(std::sqrt(s / double(2 * frames)));
    }
    return pegel;
}

// The keys the "default" metadata holds for one subject (a node id), as
// pw-metadata prints them.
inline std::map<std::string, std::string> metadaten(int subjekt) {
    std::map<std::string, std::string> werte;
    QProcess p;
    p.start("pw-metadata", {"-n", "default", QString::number(subjekt)});
    if (!p.waitForFinished(10000)) return werte;
    std::istringstream text(p.readAllStandardOutput().toStdString());
    static const std::regex zeile(R"(update: id:(\d+) key:'([^']*)' value:'([^']*)')");
    for (std::string z; std::getline(text, z);) {
        std::smatch m;
        if (std::regex_search(z, m, zeile) && std::stoi(m[1]) == subjekt) werte[m[2]] = m[3];
    }
    return werte;
}

// Bytes into this process's own connections to the server (those whose peer
// is its socket): messages of ours that a stopped server has not read.
inline int schreibeInDieVerbindung() {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::atoi(e.path().filename().c_str());
        sockaddr_un adresse{};
        socklen_t laenge = sizeof adresse;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&adresse), &laenge) != 0 ||
            adresse.sun_family != AF_UNIX || !std::string(adresse.sun_path).ends_with("/pipewire-0"))
            continue;
        const char nullen[16] = {};
        if (::send(fd, nullen, sizeof nullen, MSG_NOSIGNAL | MSG_DONTWAIT) == sizeof nullen) ++n;
    }
    return n;
}

} // namespace testhilfe
