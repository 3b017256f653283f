#include "main/player/SDJHaende.h"

#include <algorithm>
#include <cmath>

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
    // ones over one beat, but never faster than 2 % of the transition.
    const double d = n >= 4 ? std::max(1.0 / n, 0.02) : 0.25;
    Griffe g;
    g.alt.bass = bassTauschen ? static_cast<float>(-24.0 * stufe((s - 0.5 + d) / d)) : 0.0f;
    g.alt.mitten = static_cast<float>(-9.0 * stufe((s - 0.5) / 0.45));
    g.alt.hoehen = static_cast<float>(-12.0 * stufe((s - 0.6) / 0.4));
    g.neu.bass = bassTauschen ? static_cast<float>(-24.0 * (1.0 - stufe((s - 0.5) / d))) : 0.0f;
    g.neu.mitten = static_cast<float>(-7.0 * (1.0 - stufe((s - 0.15) * 2.0)));
    g.neu.hoehen = static_cast<float>(-12.0 * (1.0 - stufe((s - 0.05) / 0.4)));
    return g;
}

} // namespace SDJHaende
