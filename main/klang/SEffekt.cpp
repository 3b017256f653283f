#include "main/klang/SEffekt.h"

#include "main/klang/STaktErkenner.h"
#include "main/klang/SVerlaufTeiler.h"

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
    const float schritt = d >= 16.0f ? 1.0f / d : 1.0f / 16.0f;
    float b = blende_;
    for (int i = 0; i < n; ++i) {
        b = b < ziel ? std::min(b + schritt, ziel) : std::max(b - schritt, ziel);
        l[i] = l[i] + (tmpL[i] - l[i]) * b;
        r[i] = r[i] + (tmpR[i] - r[i]) * b;
    }
    blende_ = b;
}

int SEffekt::fuelleRing(float* ringL, float* ringR, int kap, int pos, const float* l, const float* r,
                        int n) noexcept {
    while (n > 0) {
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

void SEffekt::setzeVerlaufTeiler(SVerlaufTeiler* teiler) {
    verlauf_ = teiler;
    if (teiler && haeltVerlauf()) teiler->bereiten();
}

int SEffekt::ruheRing(float* ringL, float* ringR, int kap, int pos, const float* l, const float* r,
                      int n) noexcept {
    // Room beyond the ring for the blocks an effect may miss while its
    // chain changes its list (it fades out the old one first).
    const int rand = static_cast<int>(fs_);
    std::int64_t ab = 0;
    if (verlauf_ && n > 0 && n < kap && kap + rand <= verlauf_->kapazitaet() &&
        verlauf_->nimm(kettenBlock(), l, r, n, ab)) {
        if (faul_ && ab != faulBis_) ringHolen(ringL, ringR, kap, pos);
        if (!faul_) {
            faul_ = true;
            faulAb_ = faulBis_ = ab;
        }
        faulBis_ += n;
        pos += n;
        return pos >= kap ? pos - kap : pos;
    }
    ringHolen(ringL, ringR, kap, pos);
    return fuelleRing(ringL, ringR, kap, pos, l, r, n);
}

void SEffekt::ringHolen(float* ringL, float* ringR, int kap, int pos) noexcept {
    if (!faul_) return;
    faul_ = false;
    const std::int64_t ab = std::max(faulAb_, faulBis_ - kap);
    if (verlauf_->haelt(ab, faulBis_)) verlauf_->hole(ab, faulBis_, ringL, ringR, kap, pos);
}

void SEffekt::fuettereTakt(STaktErkenner& takt, const float* l, const float* r, int n) noexcept {
    if (taktTeiler_)
        taktTeiler_->fuettere(takt, kettenBlock(), l, r, n);
    else
        takt.fuettere(l, r, n);
}
