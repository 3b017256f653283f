#pragma once

// Helpers of the tests that run against the headless PipeWire: waiting on the
// graph while Qt delivers events, temp paths, a test tone for pw-cat and the
// level heard on a sink.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QThread>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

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

// A 16-bit stereo WAV file at 48 kHz with a sine of the given peak.
inline void schreibeTon(const QString& pfad, double sekunden, double frequenz = 440.0, double pegel = 0.4) {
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
            std::int16_t(std::lround(32767 * pegel * std::sin(2 * std::numbers::pi * frequenz * i / rate)));
        u16(std::uint16_t(s));
        u16(std::uint16_t(s));
    }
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

} // namespace testhilfe
