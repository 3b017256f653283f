/*
 * Reduces a track's stereo samples to one low and one high value per block, reading 128 evenly
 * spaced frames of each.
 */
#include "main/djplayer/SDJFeinwelle.h"

#include <algorithm>

SDJFeinwelle SDJFeinwelle::berechne(std::int64_t kennung, std::size_t frames, const float* l,
                                    const float* r) {
    SDJFeinwelle w;
    w.kennung = kennung;
    // Unusable input gives empty curves that still carry kennung.
    if (frames < schritt || !l || !r) return w;
    // 1300 frames give n = 2; the last 276 are not read.
    const std::size_t n = frames / schritt;
    w.minW.assign(n, 0.0f);
    w.maxW.assign(n, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        float lo = 0, hi = 0;
        const std::size_t basis = i * schritt;
        for (std::size_t k = 0; k < schritt / 4; ++k) {
            const std::size_t f = basis + 4 * k;
            const float m = (l[f] + r[f]) * 0.5f;
            // A NaN sample must not poison the block's envelope.
            if (m > hi) hi = m;
            if (m < lo) lo = m;
        }
        w.minW[i] = lo;
        w.maxW[i] = hi;
    }
    return w;
}
