#pragma once

// Helpers of the tests that run against the headless PipeWire: waiting on the
// graph while Qt delivers events, temp paths and a test tone for pw-cat.

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QThread>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>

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

} // namespace testhilfe
