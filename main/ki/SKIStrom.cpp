/*
 * Cuts a stereo stream into overlapping windows for the kernel and joins the results into one
 * gapless output. Input goes into two ring buffers; as soon as a window's right context has
 * arrived, it is computed, its central stretch is emitted, and its faded-out tail is kept for
 * blending with the next window. Finishing computes one window aligned to the input's end. After
 * that, the stream has to be reset before new input.
 */
#include "main/ki/SKIStrom.h"

#include <algorithm>
#include <cmath>

// The result is even, so that half a fade is a whole number of frames, and at least 2.
std::int64_t SKIStrom::querFuer(std::int64_t seg, std::int64_t hop, std::int64_t rechts,
                                std::int64_t quer) noexcept {
    // The cross-fade must fit in both contexts, or the tail would be read
    // past the window's end.
    return std::max<std::int64_t>(2, std::min({quer, 2 * rechts, 2 * (seg - rechts - hop)}) / 2 * 2);
}

// Must match the offsets fensterRechnen reads. With seg 154350, hop 44100, rechts 22050 and quer
// 4096, links is 88200 and the range is [86152, 134348).
std::pair<std::int64_t, std::int64_t> SKIStrom::gelesen(std::int64_t seg, std::int64_t hop,
                                                        std::int64_t rechts, std::int64_t quer) noexcept {
    const std::int64_t q = querFuer(seg, hop, rechts, quer), links = seg - rechts - hop;
    return {std::max<std::int64_t>(links - q / 2, 0), std::min(links + hop + q / 2, seg)};
}

SKIStrom::SKIStrom(SKITrenner& kern, std::int64_t hop, std::int64_t rechts, std::int64_t quer)
    : hop_(hop), rechts_(rechts), quer_(querFuer(kern.seg(), hop, rechts, quer)), kern_(kern),
      seg_(kern.seg()), histL_(kap), histR_(kap), fenster_(2 * seg_), erg_(8 * seg_), traeger_(8 * quer_),
      traegerG_(quer_), aus_(8 * (hop_ + rechts_ + quer_)) {
    bereichSetzen();
}

void SKIStrom::bereichSetzen() noexcept {
    const auto [von, bis] = gelesen(seg_, hop_, rechts_, quer_);
    kern_.nurBereich(von, bis);
}

void SKIStrom::schiebe(const float* l, const float* r, std::int64_t n) {
    std::int64_t pos = 0;
    while (pos < n) {
        // Small pieces let the windows be computed before the ring overwrites their samples.
        const std::int64_t m = std::min(stueck, n - pos);
        for (std::int64_t i = 0; i < m; ++i) {
            histL_[(eingang_ + i) & maske] = l[pos + i];
            histR_[(eingang_ + i) & maske] = r[pos + i];
        }
        eingang_ += m;
        pos += m;
        // This bound is the end of window k_: its start, k_ * hop_ - links(), plus seg_.
        while (eingang_ >= (k_ + 1) * hop_ + rechts_)
            fensterRechnen(false);
    }
}

void SKIStrom::abschliessen() {
    while (k_ * hop_ < eingang_) {
        const bool letztes = eingang_ < k_ * hop_ - links() + seg_;
        fensterRechnen(letztes);
        if (letztes) break;
    }
    fertigBis_ = eingang_;
}

void SKIStrom::zuruecksetzen() {
    // The final window widened the kernel's range to the whole window. The carried tail needs no
    // clearing, as it is not read while k_ is 0.
    bereichSetzen();
    eingang_ = k_ = fertigBis_ = fehler_ = 0;
    std::fill(histL_.begin(), histL_.end(), 0.0f);
    std::fill(histR_.begin(), histR_.end(), 0.0f);
}

void SKIStrom::fensterRechnen(bool letztes) {
    const std::int64_t a = letztes ? std::max<std::int64_t>(eingang_ - seg_, 0) : k_ * hop_ - links();
    std::fill(fenster_.begin(), fenster_.end(), 0.0f);
    // Frames before the start of the input stay zero: with links 88200, window 0 starts at -88200.
    for (std::int64_t i = std::max<std::int64_t>(a, 0), e = std::min(eingang_, a + seg_); i < e; ++i) {
        fenster_[i - a] = histL_[i & maske];
        fenster_[seg_ + i - a] = histR_[i & maske];
    }
    // The window that ends the input is read from wherever the end falls.
    if (letztes) kern_.nurBereich(0, seg_);
    bool gut = true;
    try {
        kern_.trenne(fenster_.data(), erg_.data());
        // One NaN or infinity makes the sum non-finite; in double, finite floats cannot overflow
        // it.
        double summe = 0.0;
        for (float v : erg_)
            summe += v;
        gut = std::isfinite(summe);
    } catch (...) {
        gut = false;
    }
    if (!gut) {
        // A failed window becomes silence, so the output keeps its length and position.
        ++fehler_;
        std::fill(erg_.begin(), erg_.end(), 0.0f);
    }

    const std::int64_t K = k_ * hop_ - quer_ / 2;
    const std::int64_t s0 = std::max<std::int64_t>(K, 0);
    const std::int64_t s1 = letztes ? eingang_ : (k_ + 1) * hop_ - quer_ / 2;
    const std::int64_t n = std::max<std::int64_t>(s1 - s0, 0);
    for (int c = 0; c < 8; ++c) {
        const float* e = erg_.data() + c * seg_;
        const float* tr = traeger_.data() + c * quer_;
        // Channels are packed n frames apart, not at a fixed stride.
        float* o = aus_.data() + c * n;
        for (std::int64_t m = s0; m < s1; ++m) {
            float v = e[m - a];
            const std::int64_t d = m - K;
            if (k_ > 0 && d < quer_) {
                const float u = (float(d) + 0.5f) / float(quer_);
                // tr already holds the previous window times its falling weight. At d = 0 and
                // quer_ 4096, u is about 0.0001, so the old window dominates.
                v = (v * u + tr[d]) / (u + traegerG_[d]);
            }
            o[m - s0] = v;
        }
    }
    if (n > 0) {
        if (senke) senke(aus_.data(), s0, n);
        fertigBis_ = s1;
    }
    if (!letztes) {
        // Offset in this window where the next fade begins; the tail is stored already weighted.
        const std::int64_t ab = (k_ + 1) * hop_ - quer_ / 2 - a;
        for (std::int64_t i = 0; i < quer_; ++i)
            traegerG_[i] = 1.0f - (float(i) + 0.5f) / float(quer_);
        for (int c = 0; c < 8; ++c)
            for (std::int64_t i = 0; i < quer_; ++i)
                traeger_[c * quer_ + i] = erg_[c * seg_ + ab + i] * traegerG_[i];
    }
    ++k_;
}
