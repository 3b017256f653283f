#include "main/klang/SFilter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace SFilter {
namespace {

struct Winkel {
    float s;
    float c;
};

Winkel winkel(float f, float fs) noexcept {
    const float w0 = zweiPi * f / fs;
    return {std::sin(w0), std::cos(w0)};
}

float begrenzt(float f, float fs) noexcept {
    return std::min(f, 0.45f * fs);
}

K normiert(float b0, float b1, float b2, float a0, float a1, float a2) noexcept {
    return K{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

K regal(float f, float gainDB, float fs, bool hoch) noexcept {
    const float A = std::pow(10.0f, gainDB / 40.0f);
    const auto [s, c] = winkel(f, fs);
    const float alpha = s / 2.0f * 1.4142135f;
    const float r = 2.0f * std::sqrt(A) * alpha;
    if (!hoch) {
        return normiert(A * ((A + 1) - (A - 1) * c + r), 2 * A * ((A - 1) - (A + 1) * c),
                        A * ((A + 1) - (A - 1) * c - r), (A + 1) + (A - 1) * c + r,
                        -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - r);
    }
    return normiert(A * ((A + 1) + (A - 1) * c + r), -2 * A * ((A - 1) + (A + 1) * c),
                    A * ((A + 1) + (A - 1) * c - r), (A + 1) - (A - 1) * c + r, 2 * ((A - 1) - (A + 1) * c),
                    (A + 1) - (A - 1) * c - r);
}

} // namespace

K peak(float frequenz, float q, float gainDB, float fs) noexcept {
    const float A = std::pow(10.0f, gainDB / 40.0f);
    const auto [s, c] = winkel(begrenzt(frequenz, fs), fs);
    const float alpha = s / (2.0f * q);
    return normiert(1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A);
}

K tiefRegal(float frequenz, float gainDB, float fs) noexcept {
    return regal(frequenz, gainDB, fs, false);
}

K hochRegal(float frequenz, float gainDB, float fs) noexcept {
    return regal(begrenzt(frequenz, fs), gainDB, fs, true);
}

K tiefpass(float frequenz, float q, float fs) noexcept {
    const auto [s, c] = winkel(begrenzt(frequenz, fs), fs);
    const float alpha = s / (2.0f * q);
    return normiert((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

K hochpass(float frequenz, float q, float fs) noexcept {
    const auto [s, c] = winkel(begrenzt(frequenz, fs), fs);
    const float alpha = s / (2.0f * q);
    return normiert((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

K bandpass(float frequenz, float q, float fs) noexcept {
    const auto [s, c] = winkel(begrenzt(frequenz, fs), fs);
    const float alpha = s / (2.0f * q);
    return normiert(alpha, 0.0f, -alpha, 1 + alpha, -2 * c, 1 - alpha);
}

float betragDB(const K& k, float frequenz, float fs) noexcept {
    const float w = zweiPi * frequenz / fs;
    const float c1 = std::cos(w), s1 = std::sin(w);
    const float c2 = std::cos(2 * w), s2 = std::sin(2 * w);
    const float nr = k.b0 + k.b1 * c1 + k.b2 * c2;
    const float ni = k.b1 * s1 + k.b2 * s2;
    const float dr = 1 + k.a1 * c1 + k.a2 * c2;
    const float di = k.a1 * s1 + k.a2 * s2;
    const float n = nr * nr + ni * ni;
    const float d = dr * dr + di * di;
    return 10.0f * std::log10(std::max(n / std::max(d, 1e-12f), 1e-12f));
}

} // namespace SFilter

namespace SFilter {

#if defined(__SSE2__)

namespace {

// Two sections per register, both channels each: lanes (L, R) of section
// 2j and of section 2j + 1. P registers; loops over them unroll fully so
// the states stay in registers.
template <int P> struct Welle {
    alignas(16) float b0[P][4]{}, b1[P][4]{}, b2[P][4]{}, a1[P][4]{}, a2[P][4]{};
    __m128 z1[P], z2[P], y[P];

    // One step t: section s works on sample t - s. `maske`, where given,
    // is all ones in the lanes of sections that have a sample in this step.
    template <bool mitMaske>
    [[gnu::always_inline]] inline void schritt(__m128 ein, const __m128* maske) noexcept {
        __m128 vorher = _mm_movelh_ps(ein, ein); // lanes 2, 3: the new sample for section 0
#pragma GCC unroll 8
        for (int j = 0; j < P; ++j) {
            // Section 2j takes section 2j - 1's last output, section 2j + 1 takes 2j's.
            const __m128 x = _mm_shuffle_ps(vorher, y[j], _MM_SHUFFLE(1, 0, 3, 2));
            vorher = y[j];
            const __m128 neu = _mm_add_ps(_mm_mul_ps(_mm_load_ps(b0[j]), x), z1[j]);
            const __m128 n1 = _mm_add_ps(
                _mm_sub_ps(_mm_mul_ps(_mm_load_ps(b1[j]), x), _mm_mul_ps(_mm_load_ps(a1[j]), neu)), z2[j]);
            const __m128 n2 =
                _mm_sub_ps(_mm_mul_ps(_mm_load_ps(b2[j]), x), _mm_mul_ps(_mm_load_ps(a2[j]), neu));
            if constexpr (mitMaske) {
                const __m128 k = maske[j];
                z1[j] = _mm_or_ps(_mm_and_ps(k, n1), _mm_andnot_ps(k, z1[j]));
                z2[j] = _mm_or_ps(_mm_and_ps(k, n2), _mm_andnot_ps(k, z2[j]));
            } else {
                z1[j] = n1;
                z2[j] = n2;
            }
            y[j] = neu;
        }
    }

    void lauf(SBiquad* const* links, SBiquad* const* rechts, int anzahl, float* l, float* r, int m) noexcept {
        alignas(16) float s1[P][4]{}, s2[P][4]{};
        for (int s = 0; s < anzahl; ++s) {
            const int j = s / 2, lane = 2 * (s % 2);
            const SBiquad* seite[2] = {links[s], rechts[s]};
            for (int c = 0; c < 2; ++c) {
                b0[j][lane + c] = seite[c]->k.b0;
                b1[j][lane + c] = seite[c]->k.b1;
                b2[j][lane + c] = seite[c]->k.b2;
                a1[j][lane + c] = seite[c]->k.a1;
                a2[j][lane + c] = seite[c]->k.a2;
                s1[j][lane + c] = seite[c]->z1;
                s2[j][lane + c] = seite[c]->z2;
            }
        }
        for (int j = 0; j < P; ++j) {
            z1[j] = _mm_load_ps(s1[j]);
            z2[j] = _mm_load_ps(s2[j]);
            y[j] = _mm_setzero_ps();
        }
        const int letzte = anzahl - 1; // the section whose output leaves the cascade
        const int aus = letzte / 2;
        const bool obenAus = letzte % 2 == 1;
        auto ein = [&](int t) noexcept {
            return t < m ? _mm_unpacklo_ps(_mm_load_ss(l + t), _mm_load_ss(r + t)) : _mm_setzero_ps();
        };
        auto ab = [&](int t) noexcept {
            const int n = t - letzte;
            if (n < 0 || n >= m) return;
            const __m128 v = y[aus];
            const __m128 lr = obenAus ? _mm_movehl_ps(v, v) : v;
            _mm_store_ss(l + n, lr);
            _mm_store_ss(r + n, _mm_shuffle_ps(lr, lr, _MM_SHUFFLE(1, 1, 1, 1)));
        };
        // Ramp-up and ramp-down steps: sections without a sample keep their state.
        auto randSchritt = [&](int t) noexcept {
            __m128 maske[P];
            for (int j = 0; j < P; ++j) {
                alignas(16) std::uint32_t bits[4];
                for (int lane = 0; lane < 4; ++lane) {
                    const int s = 2 * j + lane / 2;
                    bits[lane] = s < anzahl && s <= t && t - s < m ? 0xFFFFFFFFu : 0u;
                }
                maske[j] = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(bits)));
            }
            schritt<true>(ein(t), maske);
            ab(t);
        };

        const int schritte = m + letzte;
        const int vollBis = std::min(m, schritte); // steps letzte .. m - 1: every section has a sample
        int t = 0;
        for (; t < std::min(letzte, schritte); ++t)
            randSchritt(t);
        for (; t < vollBis; ++t) {
            schritt<false>(_mm_unpacklo_ps(_mm_load_ss(l + t), _mm_load_ss(r + t)), nullptr);
            ab(t);
        }
        for (; t < schritte; ++t)
            randSchritt(t);

        for (int j = 0; j < P; ++j) {
            _mm_store_ps(s1[j], z1[j]);
            _mm_store_ps(s2[j], z2[j]);
        }
        for (int s = 0; s < anzahl; ++s) {
            const int j = s / 2, lane = 2 * (s % 2);
            links[s]->z1 = s1[j][lane];
            rechts[s]->z1 = s1[j][lane + 1];
            links[s]->z2 = s2[j][lane];
            rechts[s]->z2 = s2[j][lane + 1];
        }
    }
};

template <int P>
void welle(SBiquad* const* links, SBiquad* const* rechts, int anzahl, float* l, float* r, int m) noexcept {
    Welle<P> w;
    w.lauf(links, rechts, anzahl, l, r, m);
}

} // namespace

// The cascade runs as a wavefront: in step t, section s works on sample
// t - s, taking what section s - 1 produced in step t - 1. So the sections
// of one step are independent and overlap, instead of every sample waiting
// for the whole chain before the next can start. Each section still sees
// its own samples in order and computes them with the same operations as
// SBiquad::tick (no FMA contraction), so the output is the same to the bit,
// and nothing is delayed: the block's last steps drain the wave.
void kaskadeStereo(SBiquad* const* links, SBiquad* const* rechts, int anzahl, float* l, float* r,
                   int m) noexcept {
    anzahl = std::clamp(anzahl, 0, maxKaskade);
    if (anzahl == 0 || m <= 0) return;
    static_assert(maxKaskade == 16);
    switch ((anzahl + 1) / 2) {
    case 1:
        return welle<1>(links, rechts, anzahl, l, r, m);
    case 2:
        return welle<2>(links, rechts, anzahl, l, r, m);
    case 3:
        return welle<3>(links, rechts, anzahl, l, r, m);
    case 4:
        return welle<4>(links, rechts, anzahl, l, r, m);
    case 5:
        return welle<5>(links, rechts, anzahl, l, r, m);
    case 6:
        return welle<6>(links, rechts, anzahl, l, r, m);
    case 7:
        return welle<7>(links, rechts, anzahl, l, r, m);
    default:
        return welle<8>(links, rechts, anzahl, l, r, m);
    }
}

#else

void kaskadeStereo(SBiquad* const* links, SBiquad* const* rechts, int anzahl, float* l, float* r,
                   int m) noexcept {
    anzahl = std::clamp(anzahl, 0, maxKaskade);
    std::array<SBiquad, maxKaskade> sl{}, sr{};
    for (int s = 0; s < anzahl; ++s) {
        sl[static_cast<std::size_t>(s)] = *links[s];
        sr[static_cast<std::size_t>(s)] = *rechts[s];
    }
    for (int i = 0; i < m; ++i) {
        float x = l[i], y = r[i];
        for (std::size_t s = 0; s < static_cast<std::size_t>(anzahl); ++s) {
            x = sl[s].tick(x);
            y = sr[s].tick(y);
        }
        l[i] = x;
        r[i] = y;
    }
    for (int s = 0; s < anzahl; ++s) {
        *links[s] = sl[static_cast<std::size_t>(s)];
        *rechts[s] = sr[static_cast<std::size_t>(s)];
    }
}

#endif

} // namespace SFilter
