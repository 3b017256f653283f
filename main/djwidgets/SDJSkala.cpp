#include "main/djwidgets/SDJSkala.h"

#include <algorithm>
#include <cmath>

double SDJSkala::skala(double p) {
    return (p - 0.5) * 10.0;
}

double SDJSkala::lage(double v) {
    if (std::isnan(v)) return 0.0;
    return std::clamp(v / 10.0 + 0.5, 0.0, 1.0);
}

double SDJSkala::lageAusDB(float g) {
    // A NaN gain would leave the fader nowhere; neutral is the honest reading.
    if (std::isnan(g)) return 0.5;
    const double db = g;
    if (db < 0) return std::max((db + 24.0) / 48.0, 0.0);
    return std::min(db / 12.0 + 0.5, 1.0);
}
