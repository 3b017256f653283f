/*
 * Builds repeatable stereo signals in memory for a given rate, length and level, and measures the
 * level of a block of samples. The random parts are seeded by an argument with a default, so equal
 * arguments give equal samples with the same standard library.
 */
#pragma once

// Helpers for the beat, stretch and level tests: test signals and the shared
// counter of heap allocations.

#include "tests/hilfe/AllokationsZaehler.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace takttest {

using testhilfe::allokationen;

struct Stereo {
    std::vector<float> l, r;
    int frames() const { return static_cast<int>(l.size()); }
};

// Drum-like pattern: a low kick on every beat, a short noise tick on each
// off-beat, starting at sample `start`.
inline Stereo klickSpur(double fs, double bpm, double sekunden, double start = 0.0, unsigned saat = 7) {
    const auto n = static_cast<size_t>(fs * sekunden);
    Stereo s{std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f)};
    // Samples per beat, kept as a double: at 44100 Hz and 128 bpm it is 20671.875, and rounding
    // happens per event, so the error does not add up.
    const double schlag = fs * 60.0 / bpm;
    std::mt19937 zufall(saat);
    std::uniform_real_distribution<float> rauschen(-1.0f, 1.0f);
    for (double t0 = start; t0 < static_cast<double>(n); t0 += schlag) {
        const auto a = static_cast<size_t>(std::llround(t0));
        // A kick lasts 0.12 s, 5760 samples at 48 kHz; the second condition cuts it at the end of
        // the buffer.
        for (size_t i = 0; i < static_cast<size_t>(0.12 * fs) && a + i < n; ++i) {
            const double t = static_cast<double>(i) / fs;
            const float v =
                static_cast<float>(0.8 * std::exp(-t / 0.04) * std::sin(2 * std::numbers::pi * 60.0 * t));
            // Added rather than assigned, since above 250 bpm the kick still sounds when the tick
            // starts.
            s.l[a + i] += v;
            s.r[a + i] += v;
        }
        const auto b = static_cast<size_t>(std::llround(t0 + schlag / 2));
        for (size_t i = 0; i < static_cast<size_t>(0.02 * fs) && b + i < n; ++i) {
            const float v =
                0.25f * std::exp(-static_cast<float>(i) / static_cast<float>(0.004 * fs)) * rauschen(zufall);
            s.l[b + i] += v;
            s.r[b + i] += v;
        }
    }
    return s;
}

inline Stereo sinus(double fs, double hz, double sekunden, float pegel = 0.5f) {
    const auto n = static_cast<size_t>(fs * sekunden);
    Stereo s{std::vector<float>(n), std::vector<float>(n)};
    for (size_t i = 0; i < n; ++i) {
        const float v =
            pegel * static_cast<float>(std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / fs));
        s.l[i] = v;
        s.r[i] = v;
    }
    return s;
}

inline Stereo rauschen(double fs, double sekunden, float pegel, unsigned saat = 3) {
    const auto n = static_cast<size_t>(fs * sekunden);
    Stereo s{std::vector<float>(n), std::vector<float>(n)};
    std::mt19937 zufall(saat);
    std::normal_distribution<float> v(0.0f, pegel);
    for (size_t i = 0; i < n; ++i) {
        // Both sides draw their own values, so left and right differ; pegel is the standard
        // deviation, not a peak limit.
        s.l[i] = v(zufall);
        s.r[i] = v(zufall);
    }
    return s;
}

inline double rms(const float* x, size_t n) {
    double s = 0.0;
    for (size_t i = 0; i < n; ++i)
        s += static_cast<double>(x[i]) * x[i];
    // An empty block gives 0 instead of dividing by zero.
    return n ? std::sqrt(s / static_cast<double>(n)) : 0.0;
}

} // namespace takttest
