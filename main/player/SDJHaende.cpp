#include "main/player/SDJHaende.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace SDJHaende {

namespace {
double stufe(double x) noexcept {
    if (!std::isfinite(x)) x = x > 0 ? 1.0 : 0.0;
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3.0 - 2.0 * x);
}
} // namespace

Griffe griffe(double s, double n, bool bassTauschen) noexcept {
    // Short transitions swap the bass over a quarter of their length; longer
    // ones over one beat, but never faster than 2 % of the transition. The
    // two basses cross on the middle with equal power, as two hands turn
    // both knobs at once: never a moment without bass, and never both full.
    const double d = n >= 4 ? std::max(1.0 / n, 0.02) : 0.25;
    Griffe g;
    if (bassTauschen) {
        const double w = std::numbers::pi / 2 * stufe((s - 0.5 + d / 2) / d);
        g.alt.bass = static_cast<float>(std::max(-24.0, 20 * std::log10(std::max(std::cos(w), 1e-6))));
        g.neu.bass = static_cast<float>(std::max(-24.0, 20 * std::log10(std::max(std::sin(w), 1e-6))));
    }
    g.alt.mitten = static_cast<float>(-9.0 * stufe((s - 0.5) / 0.45));
    g.alt.hoehen = static_cast<float>(-12.0 * stufe((s - 0.6) / 0.4));
    g.neu.mitten = static_cast<float>(-7.0 * (1.0 - stufe((s - 0.15) * 2.0)));
    g.neu.hoehen = static_cast<float>(-12.0 * (1.0 - stufe((s - 0.05) / 0.4)));
    return g;
}

} // namespace SDJHaende
