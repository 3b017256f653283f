/*
 * Two linear maps, each undoing the other within the knob's range.
 */
#include "main/djwidgets/SDJSkala.h"

#include <algorithm>
#include <cmath>

double SDJSkala::skala(double p) {
    return (p - 0.5) * 10.0;
}

double SDJSkala::lage(double v) {
    // std::clamp would pass NaN through.
    if (std::isnan(v)) return 0.0;
    return std::clamp(v / 10.0 + 0.5, 0.0, 1.0);
}
