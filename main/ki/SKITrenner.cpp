/*
 * Times a kernel on a synthetic stereo window, so that a caller can judge its speed from one
 * number.
 */
#include "main/ki/SKITrenner.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

double SKITrenner::messeRechenzeit() {
    const std::int64_t n = seg();
    std::vector<float> fenster(std::size_t(2 * n)), aus(std::size_t(8 * n));
    for (std::int64_t i = 0; i < n; ++i) {
        const double t = double(i) / 44100.0, w = 2.0 * std::numbers::pi;
        fenster[i] =
            float(0.2 * std::sin(w * 220 * t) + 0.1 * std::sin(w * 880 * t) + 0.05 * std::sin(w * 3300 * t));
        // The phase shift of one radian makes the right channel differ from the left.
        fenster[n + i] = float(0.2 * std::sin(w * 220 * t) + 0.1 * std::sin(w * 880 * t + 1.0) +
                               0.05 * std::sin(w * 3300 * t));
    }
    try {
        // The first run is untimed, so one-time setup costs stay out of the result.
        trenne(fenster.data(), aus.data());
        std::array<double, 3> zeiten{};
        for (auto& z : zeiten) {
            const auto start = std::chrono::steady_clock::now();
            trenne(fenster.data(), aus.data());
            z = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        std::sort(zeiten.begin(), zeiten.end());
        // The middle of three sorted times ignores one outlier: 0.42, 0.50 and 0.90 give 0.50.
        return zeiten[1];
    } catch (...) {
        return std::numeric_limits<double>::infinity();
    }
}
