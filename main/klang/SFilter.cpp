#include "main/klang/SFilter.h"

#include <algorithm>
#include <cmath>

namespace SFilter {
namespace {

struct Winkel {
    float s;
    float c;
};

Winkel winkel(float f, float fs) noexcept {
    const float w0 = zweiPi * f / fs;
    return {std::sin(w0), std::cos(w0)};
}

float begrenzt(float f, float fs) noexcept {
    return std::min(f, 0.45f * fs);
}

K normiert(float b0, float b1, float b2, float a0, float a1, float a2) noexcept {
    return K{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

K regal(float f, float gainDB, float fs, bool hoch) noexcept {
    const float A = std::pow(10.0f, gainDB / 40.0f);
    const auto [s, c] = winkel(f, fs);
    const float alpha = s / 2.0f * 1.4142135f;
    const float r = 2.0f * std::sqrt(A) * alpha;
    if (!hoch) {
        return normiert(A * ((A + 1) - (A - 1) * c + r), 2 * A * ((A - 1) - (A + 1) * c),
                        A * ((A + 1) - (A - 1) * c - r), (A + 1) + (A - 1) * c + r,
                        -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - r);
    }
    return normiert(A * ((A + 1) + (A - 1) * c + r), -2 * A * ((A - 1) + (A + 1) * c),
                    A * ((A + 1) + (A - 1) * c - r), (A + 1) - (A - 1) * c + r, 2 * ((A - 1) - (A + 1) * c),
                    (A + 1) - (A - 1) * c - r);
}

} // namespace

K peak(float frequenz, float q, float gainDB, float fs) noexcept {
    const float A = std::pow(10.0f, gainDB / 40.0f);
    const auto [s, c] = winkel(begrenzt(frequenz, fs), fs);
    const float alpha = s / (2.0f * q);
    return normiert(1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A);
}

K tiefRegal(float frequenz, float gainDB, float fs) noexcept {
    return regal(frequenz, gainDB, fs, false);
}

K hochRegal(float frequenz, float gainDB, float fs) noexcept {
    return regal(begrenzt(frequenz, fs), gainDB, fs, true);
}

K tiefpass(float frequenz, float q, float fs) noexcept {
    const auto [s, c] = winkel(begrenzt(frequenz, fs), fs);
    const float alpha = s / (2.0f * q);
    return normiert((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

K hochpass(float frequenz, float q, float fs) noexcept {
    const auto [s, c] = winkel(begrenzt(frequenz, fs), fs);
    const float alpha = s / (2.0f * q);
    return normiert((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

K bandpass(float frequenz, float q, float fs) noexcept {
    const auto [s, c] = winkel(begrenzt(frequenz, fs), fs);
    const float alpha = s / (2.0f * q);
    return normiert(alpha, 0.0f, -alpha, 1 + alpha, -2 * c, 1 - alpha);
}

float betragDB(const K& k, float frequenz, float fs) noexcept {
    const float w = zweiPi * frequenz / fs;
    const float c1 = std::cos(w), s1 = std::sin(w);
    const float c2 = std::cos(2 * w), s2 = std::sin(2 * w);
    const float nr = k.b0 + k.b1 * c1 + k.b2 * c2;
    const float ni = k.b1 * s1 + k.b2 * s2;
    const float dr = 1 + k.a1 * c1 + k.a2 * c2;
    const float di = k.a1 * s1 + k.a2 * s2;
    const float n = nr * nr + ni * ni;
    const float d = dr * dr + di * di;
    return 10.0f * std::log10(std::max(n / std::max(d, 1e-12f), 1e-12f));
}

} // namespace SFilter
