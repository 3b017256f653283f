/*
 * aktualisiere turns the four 0..1 settings into gains, one filter design for both ears and a
 * delay in samples, which prozess then applies per frame. One write position serves both rings.
 * dl_ holds the right channel and dr_ the left, so each ear reads the opposite side.
 */
#include "main/klang/SRaumklang.h"

#include <algorithm>
#include <cmath>

SRaumklang::SRaumklang(float fs) : SEffekt(fs) {
    laenge_ = static_cast<int>(0.002f * fs) + 8;
    dl_.assign(static_cast<size_t>(laenge_), 0.0f);
    dr_.assign(static_cast<size_t>(laenge_), 0.0f);
    p_ = {0.5f, 0.45f, 0.5f, 1.0f};
    aktualisiere();
}

void SRaumklang::aktualisiere() noexcept {
    // The setting spans -14 to -3 dB: 0.5 gives -8.5 dB, a gain of about 0.376.
    gegen_ = std::pow(10.0f, (std::clamp(p_[0], 0.0f, 1.0f) * 11.0f - 14.0f) / 20.0f);
    // Direct and crossed gain together sum to 1.
    direkt_ = 1.0f / (1.0f + gegen_);
    const float schatten = std::max(std::min(p_[1], 1.0f), 0.0f) * 1000.0f + 350.0f;
    tpL_.k = SFilter::tiefpass(schatten, 0.6f, fs_);
    tpR_.k = tpL_.k;
    verz_ =
        std::min(fs_ * (std::clamp(p_[2], 0.0f, 1.0f) * 0.0006f + 0.00015f), static_cast<float>(laenge_ - 3));
    mischung_ = std::clamp(p_[3], 0.0f, 1.0f);
}

void SRaumklang::prozess(float* l, float* r, int n) noexcept {
    if (n <= 0) return;
    const int g = static_cast<int>(verz_);
    const float h = verz_ - static_cast<float>(g);
    for (int k = 0; k < n; ++k) {
        float x = l[k], y = r[k];
        if (!std::isfinite(x) || !std::isfinite(y)) x = y = 0.0f;
        // The tiny offset keeps filters and rings out of denormals.
        dl_[static_cast<size_t>(pos_)] = tpR_.tick(y) + 1e-18f;
        dr_[static_cast<size_t>(pos_)] = tpL_.tick(x) + 1e-18f;
        int i = pos_ - g;
        if (i < 0) i += laenge_;
        // The next older sample, weighted by the fraction h of the delay.
        const int j = i == 0 ? laenge_ - 1 : i - 1;
        const float cL = dl_[static_cast<size_t>(i)] * (1.0f - h) + dl_[static_cast<size_t>(j)] * h;
        const float cR = dr_[static_cast<size_t>(i)] * (1.0f - h) + dr_[static_cast<size_t>(j)] * h;
        if (++pos_ == laenge_) pos_ = 0;
        l[k] = x + mischung_ * ((x + gegen_ * cL) * direkt_ - x);
        r[k] = y + mischung_ * ((y + gegen_ * cR) * direkt_ - y);
    }
}
