/*
 * Reduces a rendered sound to a few numbers: level, peak, whether all samples are finite, and the
 * centre and flatness of its spectrum. The spectrum sums the power of each bin over
 * half-overlapping windows, averages it, and derives both figures from that average. An empty
 * vector yields zero for level, peak and both spectral figures.
 */
#pragma once

#include "plattform/fft/SFft.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Numbers that tell a rendered sound apart from silence and from noise.
namespace klangmessung {

inline double rms(const std::vector<float>& x) {
    double s = 0.0;
    for (float v : x)
        s += double(v) * v;
    return x.empty() ? 0.0 : std::sqrt(s / double(x.size()));
}

// A NaN fails the comparison in std::max and leaves the peak as it was, so endlich() has to be
// checked too.
inline float spitze(const std::vector<float>& x) {
    float s = 0.0f;
    for (float v : x)
        s = std::max(s, std::fabs(v));
    return s;
}

inline bool endlich(const std::vector<float>& x) {
    return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}

struct Spektrum {
    double schwerpunktHz = 0.0; // power-weighted mean frequency
    double flachheit = 0.0;     // geometric / arithmetic mean of the power: 1 = white noise
};

// Averaged over Hann windows of 4096 samples of the given span.
inline Spektrum spektrum(const std::vector<float>& x, std::size_t von, std::size_t bis, double fs = 44100.0) {
    constexpr int n = 4096;
    SFft fft(n);
    std::vector<double> leistung(std::size_t(fft.bins()), 0.0);
    int fenster = 0;
    // Only whole windows count: 10000 samples give starts 0, 2048 and 4096.
    for (std::size_t a = von; a + n <= std::min(bis, x.size()); a += n / 2, ++fenster) {
        for (int i = 0; i < n; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / (n - 1));
            fft.zeit()[i] = float(x[a + std::size_t(i)] * w);
        }
        fft.vorwaerts();
        for (int k = 0; k < fft.bins(); ++k)
            leistung[std::size_t(k)] += std::norm(fft.spektrum()[k]);
    }
    Spektrum s;
    if (fenster == 0) return s;
    double summe = 0.0, gewichtet = 0.0, logSumme = 0.0;
    int bins = 0;
    for (std::size_t k = 1; k < leistung.size(); ++k) {
        // The tiny floor keeps the logarithm finite and the sum above zero for silence.
        const double p = leistung[k] / fenster + 1e-20;
        summe += p;
        gewichtet += p * double(k) * fs / n;
        logSumme += std::log(p);
        ++bins;
    }
    s.schwerpunktHz = gewichtet / summe;
    s.flachheit = std::exp(logSumme / bins) / (summe / bins);
    return s;
}

} // namespace klangmessung
