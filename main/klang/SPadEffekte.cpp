/*
 * Implements a vinyl brake, a reverse player and a bass kill for the pads. The first two record
 * each block into a ring, even when idle, so that history is ready the moment a pad goes on. The
 * brake reads that ring with a growing delay, while the reverse player copies a passage out of it
 * and loops the copy; both blend with the input through a short ramp. The bass kill runs each
 * channel through four filter sections in series.
 */
#include "main/klang/SPadEffekte.h"

#include "main/klang/STaktEffekte.h"

#include <algorithm>
#include <cmath>

namespace {

// One step of a fade towards its target, never past it.
float schrittZu(float wert, float ziel, float auf, float ab) noexcept {
    return wert < ziel ? std::min(wert + auf, ziel) : std::max(wert - ab, ziel);
}

} // namespace

// ---------------------------------------------------------------- vinyl brake

SVinylBremse::SVinylBremse(float fs)
    : SEffekt(fs), kap_(static_cast<int>(12.0f * fs) + 8), rL_(std::size_t(kap_), 0.0f),
      rR_(std::size_t(kap_), 0.0f) {
    // The defaults give 1.38 s of braking and an exponent of 2.5.
    p_ = {0.4f, 0.5f, 0.0f, 1.0f};
}

void SVinylBremse::prozess(float* l, float* r, int n) noexcept {
    const bool ein = an();
    // Only the change to on restarts the brake. A lag of 1 points at the newest sample, since the
    // write index has already moved past it when the lag is used.
    if (ein && !bremst_) {
        bremst_ = true;
        zeit_ = 0.0f;
        lag_ = 1.0f;
    } else if (!ein && bremst_) {
        bremst_ = false;
    }
    const float D = bremszeit();
    const float E = haerte();
    const float ziel = bremst_ ? 1.0f : 0.0f;
    const float auf = 1.0f / std::max(0.005f * fs_, 8.0f);
    const float ab = 1.0f / std::max(0.03f * fs_, 16.0f);
    const float kapF = float(kap_);
    if (darfRuhen() && !bremst_ && blende_ == 0.0f) {
        // At rest the sound passes unchanged; only the ring takes it.
        schreib_ = fuelleRing(rL_.data(), rR_.data(), kap_, schreib_, l, r, n);
        return;
    }
    for (int i = 0; i < n; ++i) {
        const float L = l[i], R = r[i];
        rL_[std::size_t(schreib_)] = L;
        rR_[std::size_t(schreib_)] = R;
        if (++schreib_ == kap_) schreib_ = 0;
        blende_ = schrittZu(blende_, ziel, auf, ab);
        if (blende_ == 0.0f) continue;
        const float x = zeit_ / D;
        // s is the playback speed. With D = 1.38 and E = 2.5, halfway through the braking time it
        // is 0.5^2.5, about 0.18; from D on it is 0.
        const float s = x < 1.0f ? std::pow(1.0f - x, E) : 0.0f;
        if (bremst_) zeit_ += 1.0f / fs_;
        // The delay grows by the missing speed, so the read position advances by s per frame. The
        // cap keeps it from running into the write position when the brake is held for long.
        lag_ = std::min(lag_ + (1.0f - s), kapF - 4.0f);
        float q = float(schreib_) - lag_;
        while (q < 0.0f)
            q += kapF;
        const float unten = std::floor(q);
        const int i0 = static_cast<int>(unten) % kap_;
        const int i1 = (i0 + 1) % kap_;
        const float f = q - unten;
        // Full volume down to one eighth of normal speed, then a linear fade, so standstill is
        // silent rather than a constant sample value.
        const float g = std::min(8.0f * s, 1.0f);
        const float wl = g * ((1.0f - f) * rL_[std::size_t(i0)] + f * rL_[std::size_t(i1)]);
        const float wr = g * ((1.0f - f) * rR_[std::size_t(i0)] + f * rR_[std::size_t(i1)]);
        l[i] = L + blende_ * (wl - L);
        r[i] = R + blende_ * (wr - R);
    }
}

// ---------------------------------------------------------------- reverse

SRueckwaerts::SRueckwaerts(float fs)
    : SEffekt(fs), kap_(static_cast<int>(8.0f * fs) + 64), rL_(std::size_t(kap_), 0.0f),
      rR_(std::size_t(kap_), 0.0f), sL_(std::size_t(kap_), 0.0f), sR_(std::size_t(kap_), 0.0f),
      xf_(std::max(16, static_cast<int>(0.004f * fs))) {
    p_ = {0.2f, 1.0f, 0.0f, 1.0f};
}

int SRueckwaerts::laengeWerte() const noexcept {
    // Maps 0 to 1 onto the six lengths; the default 0.2 picks index 1.
    const int i = std::clamp(static_cast<int>(std::lround(5.0f * p_[0])), 0, 5);
    return static_cast<int>(SSchleife::laengen[std::size_t(i)] * fs_);
}

void SRueckwaerts::prozess(float* l, float* r, int n) noexcept {
    const bool ein = an();
    if (ein && !laeuft_) {
        // Takes no more than has been recorded. With under 0.2 s available nothing starts, and the
        // next block tries again while the pad stays on.
        const int m = std::min(gefuellt_ - 8, laengeWerte());
        if (m >= static_cast<int>(0.2f * fs_)) {
            laenge_ = m;
            lese_ = 0;
            laeuft_ = true;
            for (int k = 0; k < m; ++k) {
                // k = 0 is the newest frame, so the copy is already reversed. The ring keeps
                // recording and would overwrite the passage if it were played from there.
                int j = (schreib_ - 1 - k) % kap_;
                if (j < 0) j += kap_;
                sL_[std::size_t(k)] = rL_[std::size_t(j)];
                sR_[std::size_t(k)] = rR_[std::size_t(j)];
            }
        }
    }
    const float ziel = ein && laeuft_ ? 1.0f : 0.0f;
    const float auf = 1.0f / std::max(0.006f * fs_, 8.0f);
    const float ab = 1.0f / std::max(0.03f * fs_, 16.0f);
    const float w = p_[1];
    if (darfRuhen() && !laeuft_ && blende_ == 0.0f) {
        schreib_ = fuelleRing(rL_.data(), rR_.data(), kap_, schreib_, l, r, n);
        gefuellt_ = std::min(gefuellt_ + n, kap_);
        return;
    }
    for (int i = 0; i < n; ++i) {
        const float L = l[i], R = r[i];
        rL_[std::size_t(schreib_)] = L;
        rR_[std::size_t(schreib_)] = R;
        if (++schreib_ == kap_) schreib_ = 0;
        if (gefuellt_ < kap_) ++gefuellt_;
        blende_ = schrittZu(blende_, ziel, auf, ab);
        if (!laeuft_) continue;
        const int rest = laenge_ - lese_;
        float a = sL_[std::size_t(lese_)];
        float c = sR_[std::size_t(lese_)];
        if (rest <= xf_) {
            // The end of the passage leads into its first value, where it starts again.
            const float t = float(xf_ - rest) / float(xf_);
            a = a * (1.0f - t) + sL_[0] * t;
            c = c * (1.0f - t) + sR_[0] * t;
        }
        if (++lese_ >= laenge_) lese_ = 0;
        // At full fade and w = 1, 15 % of the input stays audible under the reversed sound.
        const float d = 1.0f - 0.85f * w * blende_;
        l[i] = a * blende_ * w + L * d;
        r[i] = c * blende_ * w + R * d;
        // The passage ends only after the fade-out. Switching on again before that continues the
        // same passage instead of taking a new one.
        if (blende_ <= 0.0f && !ein) laeuft_ = false;
    }
}

// ---------------------------------------------------------------- bass kill

SBassWeg::SBassWeg(float fs) : SEffekt(fs) {
    p_ = {0.5f, 0.0f, 0.0f, 1.0f};
    aktualisiere();
}

void SBassWeg::aktualisiere() noexcept {
    const float fc = grenzHz();
    for (std::size_t k = 0; k < 4; ++k) {
        // Both channels share the coefficients but need their own sections, because each section's
        // state belongs to one signal. The default p_[0] = 0.5 puts the cutoff at 240 Hz.
        const SFilter::K koeff = SFilter::hochpass(fc, guete[k], fs_);
        a_[k].k = koeff;
        b_[k].k = koeff;
    }
}

void SBassWeg::prozess(float* l, float* r, int n) noexcept {
    for (int i = 0; i < n; ++i) {
        float x = l[i];
        for (auto& s : a_)
            x = s.tick(x);
        l[i] = x;
        float y = r[i];
        for (auto& s : b_)
            y = s.tick(y);
        r[i] = y;
    }
}
