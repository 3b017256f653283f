#pragma once

// Synthesised test music with known tempo, phase, level and layout.

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

namespace playertest {

constexpr double rate = 44100.0;

// A bass drum: a falling 55 Hz tone with a short click, about 0.2 s long.
inline void kickAuf(std::vector<float>& x, int64_t lage, float pegel) {
    for (int64_t i = 0; i < 9000; ++i) {
        const int64_t k = lage + i;
        if (k < 0 || k >= static_cast<int64_t>(x.size())) continue;
        const double t = static_cast<double>(i) / rate;
        // Integral of the frequency 55 + 60 * exp(-40 t).
        const double phase = 2 * std::numbers::pi * (55.0 * t + 60.0 / 40.0 * (1 - std::exp(-t * 40.0)));
        x[static_cast<std::size_t>(k)] += pegel * static_cast<float>(std::sin(phase) * std::exp(-t * 14.0));
    }
}

// A kick as produced music often has it: a short beater click on the beat,
// then a sub-bass body that swells for about 30 ms and rings out.
inline void weicherKickAuf(std::vector<float>& x, int64_t lage, float pegel) {
    for (int64_t i = 0; i < 13000; ++i) {
        const int64_t k = lage + i;
        if (k < 0 || k >= static_cast<int64_t>(x.size())) continue;
        const double t = static_cast<double>(i) / rate;
        const double anstieg = t < 0.03 ? std::sin(std::numbers::pi / 2 * t / 0.03) : 1.0;
        double s = 0.8 * anstieg * std::exp(-std::max(0.0, t - 0.03) * 9.0) *
                   std::sin(2 * std::numbers::pi * 50 * t);
        if (i < 130)
            s += 0.5 * std::sin(2 * std::numbers::pi * 2500 * t) * (1 - static_cast<double>(i) / 130);
        x[static_cast<std::size_t>(k)] += pegel * static_cast<float>(s);
    }
}

// Kicks on every beat of a grid with the given tempo and first beat; the
// level of beat n comes from pegel(n) (0 leaves the beat out).
inline std::vector<float> taktSpur(double bpm, double sekunden, double anker,
                                   const std::function<float(int64_t)>& pegel) {
    std::vector<float> x(static_cast<std::size_t>(sekunden * rate), 0.0f);
    const double periode = rate * 60.0 / bpm;
    for (int64_t n = 0;; ++n) {
        const double lage = anker + static_cast<double>(n) * periode;
        if (lage >= static_cast<double>(x.size())) break;
        const float p = pegel(n);
        if (p > 0) kickAuf(x, static_cast<int64_t>(std::llround(lage)), p);
    }
    return x;
}

// A hi-hat like noise burst of 30 ms, seeded so every run is the same.
inline void rauschenAuf(std::vector<float>& x, int64_t lage, float pegel, uint32_t& saat) {
    for (int64_t i = 0; i < 1323; ++i) {
        const int64_t k = lage + i;
        if (k < 0 || k >= static_cast<int64_t>(x.size())) continue;
        saat = saat * 1664525u + 1013904223u;
        const float z = static_cast<float>(saat >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
        x[static_cast<std::size_t>(k)] +=
            pegel * z * static_cast<float>(std::exp(-static_cast<double>(i) / 300.0));
    }
}

} // namespace playertest
