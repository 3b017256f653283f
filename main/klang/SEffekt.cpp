/*
 * Shared groundwork for effects: limiting and handing over parameters, cross-fading, ring filling
 * and beat feeding. The fade runs the effect on a scratch copy, so the dry block remains for
 * blending. Its level persists between blocks, so a fade can span several.
 */
#include "main/klang/SEffekt.h"

#include "main/klang/STaktErkenner.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void SEffekt::prozess(float*, float*, int) noexcept {}

SEffekt::Parameter SEffekt::begrenzt(std::span<const float> werte) noexcept {
    Parameter neu{0.0f, 0.0f, 0.0f, 0.0f};
    for (std::size_t i = 0; i < neu.size() && i < werte.size(); ++i) {
        const float w = werte[i];
        neu[i] = std::isfinite(w) ? std::clamp(w, 0.0f, 1.0f) : 0.0f;
    }
    return neu;
}

void SEffekt::setze(std::span<const float> werte) noexcept {
    const Parameter neu = begrenzt(werte);
    // Noted first so that p() reports the same values the processing takes over.
    vormerken(neu);
    uebernimm(neu);
}

void SEffekt::prozessWeich(float* l, float* r, int n, float* tmpL, float* tmpR) noexcept {
    const float ziel = an() ? 1.0f : 0.0f;
    if (blende_ == 0.0f && ziel == 0.0f && !laeuftImmerMit()) return;
    if (n <= 0) return;
    std::memcpy(tmpL, l, sizeof(float) * static_cast<std::size_t>(n));
    std::memcpy(tmpR, r, sizeof(float) * static_cast<std::size_t>(n));
    prozess(tmpL, tmpR, n);
    const float d = fs_ * 0.015f;
    // At 48 kHz this is 1/720 per frame; low rates still get at least 16 frames.
    const float schritt = d >= 16.0f ? 1.0f / d : 1.0f / 16.0f;
    float b = blende_;
    for (int i = 0; i < n; ++i) {
        // The min and max land exactly on ziel, which the early return's comparison with 0 relies
        // on.
        b = b < ziel ? std::min(b + schritt, ziel) : std::max(b - schritt, ziel);
        l[i] = l[i] + (tmpL[i] - l[i]) * b;
        r[i] = r[i] + (tmpR[i] - r[i]) * b;
    }
    blende_ = b;
}

int SEffekt::fuelleRing(float* ringL, float* ringR, int kap, int pos, const float* l, const float* r,
                        int n) noexcept {
    while (n > 0) {
        // Needs pos below kap. With kap 8, pos 6 and n 5, it copies 2 frames, then 3, and returns
        // 3.
        const int stueck = std::min(n, kap - pos);
        std::memcpy(ringL + pos, l, sizeof(float) * static_cast<std::size_t>(stueck));
        std::memcpy(ringR + pos, r, sizeof(float) * static_cast<std::size_t>(stueck));
        l += stueck;
        r += stueck;
        n -= stueck;
        pos += stueck;
        if (pos == kap) pos = 0;
    }
    return pos;
}

void SEffekt::fuettereTakt(STaktErkenner& takt, const float* l, const float* r, int n) noexcept {
    if (taktTeiler_)
        taktTeiler_->fuettere(takt, kettenBlock(), l, r, n);
    else
        takt.fuettere(l, r, n);
}
