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
inline void rauschenAuf(std::vector<float>& x, int64_t lage, float pegel, uint32_t& saat,
                        int64_t laenge = 1323, double abklingen = 300.0) {
    for (int64_t i = 0; i < laenge; ++i) {
        const int64_t k = lage + i;
        if (k < 0 || k >= static_cast<int64_t>(x.size())) continue;
        saat = saat * 1664525u + 1013904223u;
        const float z = static_cast<float>(saat >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
        x[static_cast<std::size_t>(k)] +=
            pegel * z * static_cast<float>(std::exp(-static_cast<double>(i) / abklingen));
    }
}

} // namespace playertest

namespace playertest {

// Drum patterns of four styles with a bass and a chord, on an exact grid.
enum class Stil { haus, rock, breakbeat, swing };

inline const char* stilName(Stil s) {
    switch (s) {
    case Stil::haus:
        return "haus";
    case Stil::rock:
        return "rock";
    case Stil::breakbeat:
        return "breakbeat";
    case Stil::swing:
        return "swing";
    }
    return "";
}

// A tone of frequency f with an exponential decay (seconds), added at lage.
inline void tonAuf(std::vector<float>& x, int64_t lage, double f, double dauer, double abklingen,
                   float pegel) {
    const auto n = static_cast<int64_t>(dauer * rate);
    for (int64_t i = 0; i < n; ++i) {
        const int64_t k = lage + i;
        if (k < 0 || k >= static_cast<int64_t>(x.size())) continue;
        const double t = static_cast<double>(i) / rate;
        const double huelle = std::min(1.0, t / 0.005) * std::exp(-t / abklingen);
        x[static_cast<std::size_t>(k)] +=
            pegel * static_cast<float>(huelle * std::sin(2 * std::numbers::pi * f * t));
    }
}

// A snare: a 190 Hz body and a noise burst of about 0.15 s.
inline void snareAuf(std::vector<float>& x, int64_t lage, float pegel, uint32_t& saat) {
    tonAuf(x, lage, 190, 0.15, 0.04, 0.6f * pegel);
    rauschenAuf(x, lage, pegel, saat, 6600, 2000.0);
}

// A ride cymbal: inharmonic partials between 3 and 8 kHz ringing for 0.4 s.
inline void rideAuf(std::vector<float>& x, int64_t lage, float pegel) {
    for (double f : {3150.0, 4410.0, 5270.0, 6830.0, 7940.0})
        tonAuf(x, lage, f, 0.4, 0.15, pegel * 0.25f);
}

// sekunden of the style at bpm, first beat at anker (frames). Bars of four
// beats start on beat 0.
inline std::vector<float> stilSpur(Stil stil, double bpm, double sekunden, double anker) {
    std::vector<float> x(static_cast<std::size_t>(sekunden * rate), 0.0f);
    const double p = rate * 60.0 / bpm;
    uint32_t saat = 11;
    const auto bei = [&](int64_t schlag, double bruch) {
        return static_cast<int64_t>(std::llround(anker + (static_cast<double>(schlag) + bruch) * p));
    };
    const double grundtoene[4] = {55.0, 43.65, 49.0, 41.2};
    for (int64_t b = 0; anker + static_cast<double>(b) * p < static_cast<double>(x.size()); ++b) {
        const int64_t q = b % 4;
        const double grund = grundtoene[(b / 4) % 4];
        switch (stil) {
        case Stil::haus:
            kickAuf(x, bei(b, 0), 0.6f);
            if (q == 1 || q == 3) snareAuf(x, bei(b, 0), 0.25f, saat);
            rauschenAuf(x, bei(b, 0.5), 0.12f, saat);
            rauschenAuf(x, bei(b, 0.25), 0.04f, saat);
            rauschenAuf(x, bei(b, 0.75), 0.04f, saat);
            if (q == 0) tonAuf(x, bei(b, 0), grund * 2, 4 * p / rate, 1.0, 0.15f);
            break;
        case Stil::rock:
            if (q == 0 || q == 2) kickAuf(x, bei(b, 0), 0.6f);
            if (q == 2) kickAuf(x, bei(b, 0.5), 0.35f);
            if (q == 1 || q == 3) snareAuf(x, bei(b, 0), 0.5f, saat);
            rauschenAuf(x, bei(b, 0), 0.08f, saat);
            rauschenAuf(x, bei(b, 0.5), 0.06f, saat);
            if (q == 0 || q == 2) tonAuf(x, bei(b, 0), grund * 2, 2 * p / rate, 0.8, 0.2f);
            break;
        case Stil::breakbeat:
            if (q == 0) kickAuf(x, bei(b, 0), 0.6f);
            if (q == 0 || q == 2) kickAuf(x, bei(b, 0.5), q == 0 ? 0.3f : 0.5f);
            if (q == 1 || q == 3) snareAuf(x, bei(b, 0), 0.5f, saat);
            if (q == 3) snareAuf(x, bei(b, 0.75), 0.12f, saat);
            for (double s : {0.0, 0.25, 0.5, 0.75})
                rauschenAuf(x, bei(b, s), s == 0.5 ? 0.06f : 0.035f, saat);
            if (q == 0) tonAuf(x, bei(b, 0), grund * 2, 4 * p / rate, 0.6, 0.2f);
            break;
        case Stil::swing:
            kickAuf(x, bei(b, 0), 0.15f);
            rideAuf(x, bei(b, 0), 0.5f);
            if (q == 1 || q == 3) {
                rideAuf(x, bei(b, 2.0 / 3.0), 0.3f);
                rauschenAuf(x, bei(b, 0), 0.08f, saat);
            }
            tonAuf(x, bei(b, 0), grund * (1 + 0.125 * static_cast<double>(q)), p / rate, 0.3, 0.35f);
            break;
        }
    }
    return x;
}

} // namespace playertest
