/*
 * Finds one gain that brings a sound to a target loudness and applies it through a soft limiter.
 */
#include "main/djpult/SDJPegel.h"

#include <algorithm>
#include <cmath>

float SDJPegel::begrenze(float x) noexcept {
    const float a = std::fabs(x);
    // The negated test passes NaN through unchanged. The curve joins at 0.7 without a step, and an
    // input of 1.0 becomes about 0.92.
    if (!(a > 0.7f)) return x;
    const float y = 0.7f + 0.27f * std::tanh((a - 0.7f) / 0.27f);
    return x < 0.0f ? -y : y;
}

double SDJPegel::lautheit(const std::vector<float>& x) {
    double summe = 0.0;
    std::size_t n = 0;
    for (float v : x) {
        if (std::fabs(v) > 0.01f) {
            summe += double(v) * double(v);
            ++n;
        }
    }
    return n == 0 ? 0.0 : std::sqrt(summe / double(n));
}

double SDJPegel::verstaerkung(const std::vector<float>& x, double ziel, double hoechstens) {
    const double l = lautheit(x);
    if (!(l > 0.0005)) return 1.0;
    double g = std::min(ziel / l, hoechstens);
    std::vector<float> y(x.size());
    for (int runde = 0; runde < 4; ++runde) {
        for (std::size_t i = 0; i < x.size(); ++i)
            y[i] = begrenze(float(g * double(x[i])));
        const double neu = lautheit(y);
        if (!(neu > 0.0)) break; // nothing above 0.01 any more
        // The limiter takes away loudness, so ziel / l alone can fall short. Each round limits the
        // original x afresh and corrects the gain by what is still missing, rising at most
        // 1.5-fold per round.
        g = std::min(g * std::min(ziel / neu, 1.5), hoechstens);
    }
    return g;
}

SDJStereo SDJPegel::laut(const std::vector<float>& links, const std::vector<float>& rechts, double ziel) {
    const double g = verstaerkung(links, ziel);
    SDJStereo s;
    s.links.reserve(links.size());
    s.rechts.reserve(rechts.size());
    for (float v : links)
        s.links.push_back(begrenze(float(g * double(v))));
    for (float v : rechts)
        s.rechts.push_back(begrenze(float(g * double(v))));
    return s;
}
