#pragma once

// Many programs heard at once on one monitor, told apart by their tones: each
// plays a sine of its own frequency, and the level of that frequency over
// time is that program's level. A Hann window of 100 ms keeps tones 40 Hz or
// more apart more than 40 dB from each other.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace testhilfe {

// The frequency of the i-th program's tone (i from 0): 47 Hz apart from 300 Hz,
// 150 programs fit below 7.5 kHz.
inline double tonFrequenz(int i) {
    return 300.0 + 47.0 * i;
}

// The peak amplitude of each frequency in windows of `frames` frames every
// `schritt` frames of interleaved stereo (both channels averaged):
// result[tone][window].
inline std::vector<std::vector<float>> tonPegel(const std::vector<float>& stereo, double rate,
                                                const std::vector<double>& frequenzen, std::size_t frames,
                                                std::size_t schritt) {
    const std::size_t n = stereo.size() / 2;
    std::vector<float> mono(n), fenster(frames);
    for (std::size_t i = 0; i < n; ++i)
        mono[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
    double summe = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        fenster[i] = float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(frames)));
        summe += fenster[i];
    }
    std::vector<std::vector<float>> pegel(frequenzen.size());
    for (std::size_t t = 0; t < frequenzen.size(); ++t) {
        const double k = 2 * std::cos(2 * std::numbers::pi * frequenzen[t] / rate);
        for (std::size_t a = 0; a + frames <= n; a += schritt) {
            double s1 = 0, s2 = 0;
            for (std::size_t i = 0; i < frames; ++i) {
                const double s0 = double(mono[a + i]) * fenster[i] + k * s1 - s2;
                s2 = s1;
                s1 = s0;
            }
            const double betrag2 = s1 * s1 + s2 * s2 - k * s1 * s2;
            pegel[t].push_back(float(2 * std::sqrt(std::max(betrag2, 0.0)) / summe));
        }
    }
    return pegel;
}

// The longest run of windows below `boden` from window `ab` on, in windows.
inline std::size_t laengsteStille(const std::vector<float>& pegel, std::size_t ab, float boden) {
    std::size_t laengste = 0, lauf = 0;
    for (std::size_t i = ab; i < pegel.size(); ++i) {
        lauf = pegel[i] < boden ? lauf + 1 : 0;
        laengste = std::max(laengste, lauf);
    }
    return laengste;
}

} // namespace testhilfe
