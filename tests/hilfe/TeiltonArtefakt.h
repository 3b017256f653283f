#pragma once

// How cleanly a time stretcher keeps a held sound: the stretched output of a
// steady chord should hold the partials of the original and nothing else. A
// warbling stretcher splits each partial into sidebands a few hertz away.
// Shared by the stretchers' tests and the stretching bench.

#include "plattform/fft/SFft.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace teilton {

struct Note {
    double grundton; // Hz
    double pegel;    // amplitude of the fundamental
};

// A held chord: every note with `obertoene` harmonics falling as 1/h, each
// harmonic at its own fixed phase. Right is 0.9 × left.
struct Akkord {
    std::vector<float> l, r;
};

inline Akkord akkord(const std::vector<Note>& noten, int obertoene, double fs, double sekunden) {
    const auto n = static_cast<std::size_t>(sekunden * fs);
    std::vector<double> summe(n, 0.0);
    unsigned saat = 1;
    for (const Note& note : noten) {
        for (int h = 1; h <= obertoene; ++h) {
            const double f = note.grundton * h;
            if (f > 0.45 * fs) break;
            saat = saat * 1103515245u + 12345u;
            const double phase = 2.0 * std::numbers::pi * static_cast<double>(saat >> 8) / 16777216.0;
            const double w = 2.0 * std::numbers::pi * f / fs;
            const double a = note.pegel / h;
            for (std::size_t i = 0; i < n; ++i)
                summe[i] += a * std::sin(w * static_cast<double>(i) + phase);
        }
    }
    Akkord x;
    x.l.resize(n);
    x.r.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        x.l[i] = static_cast<float>(summe[i]);
        x.r[i] = static_cast<float>(0.9 * summe[i]);
    }
    return x;
}

// The held chords the stretching bench and the stretchers' tests share.
struct Vergleichsakkord {
    const char* name;
    std::vector<Note> noten;
    int obertoene;
};

inline std::vector<Vergleichsakkord> vergleichsAkkorde() {
    return {
        // A major, equal temperament: no common period within any search window.
        {"A-Dur Sinus", {{440.0, 0.25}, {554.37, 0.25}, {659.26, 0.25}}, 1},
        // C major in two octaves with ten harmonics each (organ-like).
        {"C-Dur Obertöne", {{130.81, 0.12}, {261.63, 0.1}, {329.63, 0.1}, {392.0, 0.1}}, 10},
        // C major low (C2 G2 C3 E3): its common period is 15 ms.
        {"C-Dur tief", {{65.41, 0.1}, {98.0, 0.1}, {130.81, 0.1}, {164.81, 0.1}}, 10},
        // A minor seventh, low and dense.
        {"Am7 Obertöne", {{110.0, 0.12}, {130.81, 0.08}, {164.81, 0.08}, {196.0, 0.08}, {220.0, 0.06}}, 8},
    };
}

// Power spectrum of n samples under a four-term Blackman-Harris window
// (side lobes below -92 dB, so a partial's leakage never counts as artefact).
inline std::vector<double> leistung(const float* x, int n) {
    SFft fft(n);
    float* z = fft.zeit();
    for (int i = 0; i < n; ++i) {
        const double t = 2.0 * std::numbers::pi * i / n;
        const double w =
            0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        z[i] = static_cast<float>(x[i] * w);
    }
    fft.vorwaerts();
    std::vector<double> p(static_cast<std::size_t>(fft.bins()));
    for (int k = 0; k < fft.bins(); ++k)
        p[static_cast<std::size_t>(k)] = std::norm(std::complex<double>(fft.spektrum()[k]));
    p[0] = 0.0;
    return p;
}

struct Ergebnis {
    double artefaktDb = 0.0; // output energy off the original's partials, relative to all of it
    double grundDb = 0.0;    // the same measure on the original itself (its own floor)
    double pegelDb = 0.0;    // output level against the original's
};

// Compares n samples (a power of two) of a stretched output with n samples of
// its steady original. The partials are the original's spectral peaks down to
// 70 dB below the strongest; every bin within `bandHz` of one counts as that
// partial, and so does every bin where the original itself is no more than
// 40 dB below its strongest (a real instrument's vibrato and breath). What
// the output holds anywhere else is artefact. With bisHz > 0 only the bins
// below it count (a sound above it that is not the held one stays out).
inline Ergebnis messe(const float* original, const float* gedehnt, int n, double fs, double bandHz = 2.0,
                      double bisHz = 0.0) {
    std::vector<double> ein = leistung(original, n);
    std::vector<double> aus = leistung(gedehnt, n);
    if (bisHz > 0.0) {
        const auto k = std::min(ein.size(), static_cast<std::size_t>(bisHz * n / fs));
        ein.resize(k);
        aus.resize(k);
    }
    const int bins = static_cast<int>(ein.size());
    const double spitze = *std::max_element(ein.begin(), ein.end());
    const int breite = std::max(1, static_cast<int>(std::lround(bandHz * n / fs)));
    std::vector<char> teilton(ein.size(), 0);
    for (int k = 1; k + 1 < bins; ++k) {
        const double v = ein[static_cast<std::size_t>(k)];
        if (v >= spitze * 1e-4) teilton[static_cast<std::size_t>(k)] = 1;
        if (v < spitze * 1e-7) continue;
        bool gipfel = true;
        for (int d = -3; d <= 3 && gipfel; ++d) {
            const int j = k + d;
            if (d != 0 && j > 0 && j < bins && ein[static_cast<std::size_t>(j)] > v) gipfel = false;
        }
        if (!gipfel) continue;
        for (int j = std::max(1, k - breite); j <= std::min(bins - 1, k + breite); ++j)
            teilton[static_cast<std::size_t>(j)] = 1;
    }
    const auto anteil = [&](const std::vector<double>& p) {
        double alles = 0.0, daneben = 0.0;
        for (std::size_t k = 1; k < p.size(); ++k) {
            alles += p[k];
            if (!teilton[k]) daneben += p[k];
        }
        return std::pair{alles, daneben};
    };
    const auto [eAlles, eDaneben] = anteil(ein);
    const auto [aAlles, aDaneben] = anteil(aus);
    Ergebnis e;
    e.artefaktDb = 10.0 * std::log10(std::max(aDaneben, 1e-30) / std::max(aAlles, 1e-30));
    e.grundDb = 10.0 * std::log10(std::max(eDaneben, 1e-30) / std::max(eAlles, 1e-30));
    e.pegelDb = 10.0 * std::log10(std::max(aAlles, 1e-30) / std::max(eAlles, 1e-30));
    return e;
}

// Clicks: the largest second difference of the output against the largest of
// the original, each relative to its own RMS level (a stretcher that reads a
// louder stretch of a decaying note is not clicking). A splice that breaks the
// waveform shows as a step far above what the steady sound itself ever does;
// a clean stretcher stays near 1.
inline double knackFaktor(const float* original, const float* gedehnt, int n) {
    const auto groesste = [n](const float* x) {
        double m = 0.0, e = 0.0;
        for (int i = 2; i < n; ++i) {
            m = std::max(m, static_cast<double>(std::abs(x[i] - 2.0f * x[i - 1] + x[i - 2])));
            e += static_cast<double>(x[i]) * x[i];
        }
        return m / std::sqrt(std::max(e / n, 1e-24));
    };
    return groesste(gedehnt) / std::max(groesste(original), 1e-12);
}

} // namespace teilton
