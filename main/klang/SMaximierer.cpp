/*
 * Measures the loudness of each incoming frame, derives a boost from it every 64 frames, and sends
 * the raised signal through the limiter. The limiter's smoothed reduction feeds back into the next
 * boost decision, so the two stages settle together. With a partial mix, a copy of the input is
 * taken before the gain and blended in at the end. Level, gain and delay positions carry over
 * between blocks.
 */
#include "main/klang/SMaximierer.h"

#include "main/klang/SoundKette.h"

#include <algorithm>
#include <cmath>

SMaximierer::SMaximierer(float fs)
    : SEffekt(fs), messung_(fs), begrenzer_(static_cast<double>(fs), 0.944, 6.0, 0.06, 0.4) {
    trocken_.assign(SoundKette::maxBloecke, 0.0f);
    trockenR_.assign(SoundKette::maxBloecke, 0.0f);
    // At least one slot, so the delay index is valid even for a limiter without latency.
    vzL_.assign(static_cast<size_t>(std::max(begrenzer_.latenz(), 1)), 0.0f);
    vzR_.assign(vzL_.size(), 0.0f);
    p_ = {0.45f, 0.95f, 0.5f, 1.0f};
    aktualisiere();
}

void SMaximierer::aktualisiere() noexcept {
    const float a = std::clamp(p_[0], 0.0f, 1.0f);
    // An amount of 0.45 gives a target of -13.7 dB, at most 11.4 dB of boost and about 4 dB of
    // limiter budget.
    zielDB_ = a * 14.0f - 20.0f;
    maxAnhebungDB_ = a * 12.0f + 6.0f;
    budgetDB_ = a * 5.5f + 1.5f;
    const float c = std::clamp(p_[2], 0.0f, 1.0f);
    // The gain moves once per 64 frames, so each coefficient covers that span. With c = 0.5 the
    // time constants are 2.1 s for a rising gain and 0.325 s for a falling one.
    kFrei_ = 1.0f - std::exp((-64.0f / fs_) / (3.0f * c + 0.6f));
    kAn_ = 1.0f - std::exp((-64.0f / fs_) / (0.35f * c + 0.15f));
    mischung_ = std::clamp(p_[3], 0.0f, 1.0f);
}

void SMaximierer::prozess(float* l, float* r, int n) noexcept {
    const int m = std::min(n, SoundKette::maxBloecke);
    if (m <= 0) return;
    for (int i = 0; i < m; ++i)
        if (!std::isfinite(l[i]) || !std::isfinite(r[i])) l[i] = r[i] = 0.0f;
    const bool gemischt = mischung_ < 0.999f;
    if (gemischt) {
        std::copy(l, l + m, trocken_.begin());
        std::copy(r, r + m, trockenR_.begin());
    }
    // p_[1] = 1 gives the full 0.944; 0.97 lowers it by 0.18 dB to about 0.925.
    const double decke =
        std::pow(10.0, -6.0 * (1.0 - std::min(static_cast<double>(p_[1]), 1.0)) / 20.0) * 0.944;
    if (std::abs(decke - begrenzer_.decke()) > 0.000001) begrenzer_.setzeDecke(decke);

    for (int i = 0; i < m; ++i) {
        messung_.messe(l[i], r[i]);
        if (++zaehler_ >= schritt) {
            zaehler_ = 0;
            const float pegel = messung_.pegelDB();
            pegelDB_ = pegel;
            // Below -55 dB the last gain is held, so pauses do not pump up background noise.
            if (pegel > -55.0f) {
                const float w = std::clamp(zielDB_ - pegel, 0.0f, maxAnhebungDB_);
                const float ueber = static_cast<float>(begrenzer_.absenkungGlattDB()) - budgetDB_;
                // Over budget, the wish starts from the current gain: 8 dB with 2 dB of excess
                // asks for 6.8 dB, or for w if that is lower.
                float gewollt = ueber > 0.0f ? std::min(gainDB_ - 0.6f * ueber, w) : w;
                gewollt = std::max(gewollt, 0.0f);
                gainDB_ += (gewollt - gainDB_) * (gewollt < gainDB_ ? kAn_ : kFrei_);
                zielGain_ = std::pow(10.0f, gainDB_ / 20.0f);
            }
        }
        // Per-sample smoothing hides the steps between the 64-frame updates.
        gain_ += (zielGain_ - gain_) * 0.005f;
        l[i] *= gain_;
        r[i] *= gain_;
    }
    begrenzer_.bearbeite(l, r, m);

    if (gemischt) {
        const int lat = begrenzer_.latenz();
        for (int i = 0; i < m; ++i) {
            float dl = trocken_[static_cast<size_t>(i)], dr = trockenR_[static_cast<size_t>(i)];
            if (lat > 0) {
                // The dry path waits as long as the limiter, so both stay aligned.
                std::swap(dl, vzL_[static_cast<size_t>(vzI_)]);
                std::swap(dr, vzR_[static_cast<size_t>(vzI_)]);
                if (++vzI_ >= lat) vzI_ = 0;
            }
            l[i] = dl + (l[i] - dl) * mischung_;
            r[i] = dr + (r[i] - dr) * mischung_;
        }
    }
    for (SBiquad* q : {&messung_.hpL, &messung_.hpR, &messung_.shL, &messung_.shR}) {
        if (std::abs(q->z1) < 1e-20f) q->z1 = 0.0f;
        if (std::abs(q->z2) < 1e-20f) q->z2 = 0.0f;
    }
    if (messung_.langsam < 1e-20f) messung_.langsam = 0.0f;
    if (messung_.schnell < 1e-20f) messung_.schnell = 0.0f;
}
