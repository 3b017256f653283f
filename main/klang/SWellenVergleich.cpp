/*
 * Measures how alike two stretches of sound are and where a sound sets in. korrelation forms the
 * products for all lags with one FFT product, then divides each by the root of both energies,
 * updating the candidate's energy from lag to lag. punkt sums products eight values at a step and
 * quadrate reuses it; ersterBlock compares each block's change with the twelve before it, and both
 * onset queries rest on it.
 */
#include "main/klang/SWellenVergleich.h"

#include "main/klang/SVier.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Smallest power of two from 64 up that holds `mindestens` values: 1000 gives 1024.
int fftLaenge(int mindestens) {
    int n = 64;
    while (n < mindestens)
        n <<= 1;
    return n;
}

using vier::lade;
using vier::V4;

inline float summe(V4 v) noexcept {
    return (v[0] + v[1]) + (v[2] + v[3]);
}

} // namespace

SWellenVergleich::SWellenVergleich(int maxKandidaten, int laenge)
    : laenge_(std::max(laenge, 1)), maxKandidaten_(std::max(maxKandidaten, 1)),
      a_(fftLaenge(maxKandidaten_ + laenge_)), b_(fftLaenge(maxKandidaten_ + laenge_)),
      ref_(static_cast<std::size_t>(laenge_), 0.0f),
      kand_(static_cast<std::size_t>(maxKandidaten_ + laenge_), 0.0f),
      ergebnis_(static_cast<std::size_t>(maxKandidaten_), 0.0f) {}

void SWellenVergleich::korrelation(int zahl) noexcept {
    zahl = std::clamp(zahl, 0, maxKandidaten_);
    if (zahl == 0) return;
    const int n = a_.laenge();
    const int k = zahl + laenge_ - 1;
    float* za = a_.zeit();
    float* zb = b_.zeit();
    std::copy(ref_.begin(), ref_.end(), za);
    // Zeros behind the values, since the buffer still holds results of an earlier call and the
    // padding is what keeps the lags from wrapping.
    std::fill(za + laenge_, za + n, 0.0f);
    std::copy(kand_.begin(), kand_.begin() + k, zb);
    std::fill(zb + k, zb + n, 0.0f);
    a_.vorwaerts();
    b_.vorwaerts();
    // conj(A) · B transforms back to sum_i ref[i] · kand[i + j]; no wrap
    // reaches the first `zahl` lags since n >= zahl + laenge - 1.
    std::complex<float>* sa = a_.spektrum();
    const std::complex<float>* sb = b_.spektrum();
    for (int i = 0; i < a_.bins(); ++i)
        sa[i] = std::conj(sa[i]) * sb[i];
    a_.rueckwaerts();

    double eRef = 0.0;
    for (int i = 0; i < laenge_; ++i)
        eRef += static_cast<double>(ref_[static_cast<std::size_t>(i)]) * ref_[static_cast<std::size_t>(i)];
    // The candidate's energy slides along (in double, so rounding cannot pile up).
    double eKand = 0.0;
    for (int i = 0; i < laenge_; ++i)
        eKand += static_cast<double>(kand_[static_cast<std::size_t>(i)]) * kand_[static_cast<std::size_t>(i)];
    const double skala = 1.0 / n;
    for (int j = 0; j < zahl; ++j) {
        if (j > 0) {
            const double raus = kand_[static_cast<std::size_t>(j - 1)];
            // With laenge_ 4 and j 1, value 0 leaves the window and value 4 enters.
            const double rein = kand_[static_cast<std::size_t>(j - 1 + laenge_)];
            // Rounding could push a nearly silent window just below 0, and the root would then be
            // NaN.
            eKand = std::max(eKand + rein * rein - raus * raus, 0.0);
        }
        const double nenner = std::sqrt(eRef * eKand);
        ergebnis_[static_cast<std::size_t>(j)] =
            nenner > 1e-12 ? static_cast<float>(std::clamp(za[j] * skala / nenner, -1.0, 1.0)) : 0.0f;
    }
}

float wellen::punkt(const float* a, const float* b, int n) noexcept {
    V4 s0{}, s1{};
    int i = 0;
    // Two independent sums of four lanes each; a tail of up to seven values is added singly.
    for (; i + 8 <= n; i += 8) {
        s0 += lade(a + i) * lade(b + i);
        s1 += lade(a + i + 4) * lade(b + i + 4);
    }
    float s = summe(s0 + s1);
    for (; i < n; ++i)
        s += a[i] * b[i];
    return s;
}

float wellen::quadrate(const float* a, int n) noexcept {
    return punkt(a, a, n);
}

namespace {

// The first block whose change is more than twice that of every block
// before it.
int ersterBlock(const float* d, int n) noexcept {
    constexpr int block = wellen::einsatzBlock, vorlauf = wellen::einsatzVorlauf;
    float e[vorlauf] = {};
    for (int i = 0, k = 0; i + block <= n; i += block, ++k) {
        float jetzt = 0.0f;
        // Starts at the second value, so d[-1] is not read and the step across a block boundary
        // does not count.
        for (int j = i + 1; j < i + block; ++j) {
            const float x = d[j] - d[j - 1];
            jetzt += x * x;
        }
        // The first twelve blocks only fill e, so the smallest offset returned is 12 * 32 = 384;
        // the floor keeps near silence from counting.
        if (k >= vorlauf && jetzt > 1e-9f) {
            float vorher = 0.0f;
            for (const float v : e)
                vorher = std::max(vorher, v);
            if (jetzt > 2.0f * vorher) return i;
        }
        // Stored after the comparison, over the oldest of the twelve entries.
        e[k % vorlauf] = jetzt;
    }
    return -1;
}

} // namespace

int wellen::ersterEinsatz(const float* d, int n) noexcept {
    return ersterBlock(d, n);
}

bool wellen::einsatz(const float* d, int n) noexcept {
    return ersterEinsatz(d, n) >= 0;
}
