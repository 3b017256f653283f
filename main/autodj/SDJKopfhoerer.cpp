/*
 * Feeds the pre-listen ring to a second output stream and controls that stream's life. The main
 * thread and the stream's callback share just two atomics in quelle_, the ring pointer and the
 * level. starten publishes both before it opens the stream, and stoppen halts the stream before it
 * takes the ring away.
 */
#include "main/autodj/SDJKopfhoerer.h"

#include "main/player/SPlayerAusgabe.h"
#include "main/player/SPlayerMischer.h"

#include <algorithm>
#include <cmath>

namespace {
float begrenzt(float laut) {
    // std::clamp would let NaN through, so non-finite levels become silence here.
    return std::isfinite(laut) ? std::clamp(laut, 0.0f, 1.0f) : 0.0f;
}
} // namespace

void SDJKopfhoerer::Quelle::fuellen(float* l, float* r, int n) noexcept {
    SDJCueRing* q = ring.load(std::memory_order_acquire);
    if (!q) {
        std::fill(l, l + n, 0.0f);
        std::fill(r, r + n, 0.0f);
        return;
    }
    q->lies(l, r, n);
    const float g = laut.load(std::memory_order_relaxed);
    for (int i = 0; i < n; ++i) {
        l[i] = std::isfinite(l[i]) ? l[i] * g : 0.0f;
        r[i] = std::isfinite(r[i]) ? r[i] * g : 0.0f;
    }
}

bool SDJKopfhoerer::starten(SDJCueRing& ring, const std::string& geraet, float laut) {
    stoppen();
    if (!bau_ || geraet.empty()) return false;
    auto motor = bau_();
    if (!motor) return false;
    // No reader runs yet: emptying here cannot race the stream.
    ring.leeren();
    quelle_.ring.store(&ring, std::memory_order_release);
    quelle_.laut.store(begrenzt(laut), std::memory_order_relaxed);
    AudioAusgabe::Format format;
    format.rate = rate;
    format.block = SPlayerAusgabe::block;
    if (!motor->oeffnen(geraet, quelle_, format)) {
        // The stream did not open, so the source must not keep a pointer to a ring the caller may
        // now destroy.
        quelle_.ring.store(nullptr, std::memory_order_release);
        return false;
    }
    motor_ = std::move(motor);
    geraet_ = geraet;
    return true;
}

void SDJKopfhoerer::stoppen() {
    if (motor_) motor_->stoppen();
    motor_.reset();
    quelle_.ring.store(nullptr, std::memory_order_release);
    geraet_.clear();
}

void SDJKopfhoerer::setzeLautstaerke(float laut) {
    // Without an engine the value is dropped; the next starten brings its own level.
    if (!motor_) return;
    quelle_.laut.store(begrenzt(laut), std::memory_order_relaxed);
}
