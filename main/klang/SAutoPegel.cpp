/*
 * Rides a stereo signal's gain toward a target loudness, in place. Each sample feeds the weighted
 * envelopes; every 64th sample, counted across block borders, their level sets a new gain target,
 * which a per-sample smoother follows. Parameters act only through aktualisiere, which the
 * constructor runs once so the first block has valid coefficients.
 */
#include "main/klang/SAutoPegel.h"

#include <algorithm>
#include <cmath>

SPegelMessung::SPegelMessung(float fs) noexcept {
    hpL.k = SFilter::hochpass(100.0f, 0.7f, fs);
    hpR.k = hpL.k;
    shL.k = SFilter::hochRegal(1700.0f, 4.0f, fs);
    shR.k = shL.k;
    kLangsam = 1.0f - std::exp(-1.0f / (0.4f * fs));
    kSchnell = 1.0f - std::exp(-1.0f / (0.05f * fs));
}

void SPegelMessung::messe(float l, float r) noexcept {
    const float yl = shL.tick(hpL.tick(l));
    const float yr = shR.tick(hpR.tick(r));
    const float m = (yl * yl + yr * yr) * 0.5f;
    langsam += (m - langsam) * kLangsam;
    schnell += (m - schnell) * kSchnell;
}

float SPegelMessung::pegelDB() const noexcept {
    const float a = langsam <= 0.000000000001f ? -120.0f : 10.0f * std::log10(langsam);
    const float b = schnell <= 0.000000000001f ? -124.0f : 10.0f * std::log10(schnell) - 4.0f;
    return std::max(a, b);
}

SAutoPegel::SAutoPegel(float fs) : SEffekt(fs), messung_(fs) {
    p_ = {0.5f, 0.5f, 0.5f, 1.0f};
    aktualisiere();
}

void SAutoPegel::aktualisiere() noexcept {
    zielDB_ = std::clamp(p_[0], 0.0f, 1.0f) * 18.0f - 30.0f;
    // The gain moves once per 64 samples, so this literal must match schritt. At 48 kHz, kAn_
    // becomes 1 - exp(-0.00133 / 0.3), about 0.0044 per step.
    const float c = -64.0f / fs_;
    kFrei_ = 1.0f - std::exp(c / (std::clamp(p_[1], 0.0f, 1.0f) * 4.0f + 0.5f));
    kAn_ = 1.0f - std::exp(c / 0.3f);
    kSchlag_ = 1.0f - std::exp(c / 0.02f);
    maxAnhebungDB_ = std::clamp(p_[2], 0.0f, 1.0f) * 24.0f;
    mischung_ = std::clamp(p_[3], 0.0f, 1.0f);
}

void SAutoPegel::prozess(float* l, float* r, int n) noexcept {
    for (int i = 0; i < n; ++i) {
        float x = l[i], y = r[i];
        // A NaN would stay in the recursive filters and envelopes, so one bad channel zeroes both.
        if (!std::isfinite(x) || !std::isfinite(y)) x = y = 0.0f;
        messung_.messe(x, y);
        if (++zaehler_ >= schritt) {
            zaehler_ = 0;
            const float pegel = messung_.pegelDB();
            if (pegel > -55.0f) {
                const float w = std::min(std::max(zielDB_ - pegel, -maxAbsenkungDB_), maxAnhebungDB_);
                // With a target of -21 dB and gain at 0, a level of -10 gives w = -11 and the
                // fastest rate; -18 gives w = -3 and the normal lowering rate.
                const float k = w < gainDB_ ? (gainDB_ - w > 6.0f ? kSchlag_ : kAn_) : kFrei_;
                gainDB_ += (w - gainDB_) * k;
                zielGain_ = std::pow(10.0f, gainDB_ / 20.0f);
            }
        }
        // Closes 1% of the gap per sample, which hides the 64-sample steps.
        gain_ += (zielGain_ - gain_) * 0.01f;
        l[i] = x + (x * gain_ - x) * mischung_;
        r[i] = y + (y * gain_ - y) * mischung_;
    }
    // Silence must not leave the weighting filters in denormals.
    for (SBiquad* q : {&messung_.hpL, &messung_.hpR, &messung_.shL, &messung_.shR}) {
        if (std::abs(q->z1) < 1e-20f) q->z1 = 0.0f;
        if (std::abs(q->z2) < 1e-20f) q->z2 = 0.0f;
    }
    if (messung_.langsam < 1e-20f) messung_.langsam = 0.0f;
    if (messung_.schnell < 1e-20f) messung_.schnell = 0.0f;
}
