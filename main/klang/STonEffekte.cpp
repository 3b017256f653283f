/*
 * Reshapes level, tone and stereo width of a two-channel stream in place, block by block.
 * Parameters from p_ are turned into working values once per block in prozess, while the filter
 * effects compute their coefficients in aktualisiere, which has to run after a parameter change
 * for the filters to follow. Envelopes, gains and filter sections live in members and carry on
 * from one block to the next, so blocks must arrive in stream order. The level-dependent effects
 * detect on the louder channel and apply one common gain, which keeps the stereo image from
 * shifting.
 */
#include "main/klang/STonEffekte.h"

#include "main/klang/SVier.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
float dbZuLinear(float db) noexcept {
    return std::pow(10.0f, db / 20.0f);
}
} // namespace

// --- SKompressor ---

namespace {

using vier::I4;
using vier::lade;
using vier::V4;

// Copies the bit pattern; a numeric conversion would destroy the exponent and mantissa fields
// potenz assembles.
V4 alsFloat(I4 i) noexcept {
    V4 v;
    std::memcpy(&v, &i, sizeof v);
    return v;
}

I4 alsBits(V4 v) noexcept {
    I4 i;
    std::memcpy(&i, &v, sizeof i);
    return i;
}

// x^y for normal x > 0, four at a time, the result within 2^-126...2^126:
// 2^(y log2 x), the logarithm from the mantissa's atanh series around 1,
// the power of two from its Taylor polynomial on [-1/2, 1/2]. Within a few
// 1e-7 of std::pow in relative terms.
V4 potenz(V4 x, float y) noexcept {
    const I4 bits = alsBits(x);
    // The exponent field is read without looking at sign or denormals, hence the demand for normal
    // x > 0.
    I4 e = ((bits >> 23) & 0xff) - 127;
    V4 m = alsFloat((bits & 0x007fffff) | 0x3f800000); // [1, 2)
    const I4 gross = m > 1.41421356f;                  // -1 where true
    m = gross ? m * 0.5f : m;
    // Subtracting -1 raises the exponent where the mantissa was halved, so the product is
    // unchanged: 3 = 1.5 * 2^1 becomes 0.75 * 2^2. This keeps m near 1, where the short series is
    // accurate.
    e -= gross;
    const V4 u = (m - 1.0f) / (m + 1.0f);
    const V4 q = u * u;
    const V4 ln = 2.0f * u * (1.0f + q * (1.0f / 3 + q * (1.0f / 5 + q * (1.0f / 7 + q * (1.0f / 9)))));
    V4 z = y * (__builtin_convertvector(e, V4) + ln * 1.44269504f);
    z = z < -126.0f ? -126.0f : z; // below that the gain is zero for all purposes
    z = z > 126.0f ? 126.0f : z;
    // The conversion to integer truncates towards zero, so adding half with the sign of z rounds
    // to nearest: -2.7 becomes -3.2, then -3, leaving 0.3 for the polynomial.
    const V4 n = __builtin_convertvector(__builtin_convertvector(z + (z < 0 ? -0.5f : 0.5f), I4), V4);
    const V4 f = (z - n) * 0.693147181f;
    const V4 p =
        1.0f +
        f * (1.0f +
             f * (0.5f + f * (1.0f / 6 +
                              f * (1.0f / 24 + f * (1.0f / 120 + f * (1.0f / 720 + f * (1.0f / 5040)))))));
    // Adding n to the exponent field multiplies by 2^n. The clamp of z to ±126 keeps that field
    // from running over.
    return alsFloat(alsBits(p) + __builtin_convertvector(n, I4) * (1 << 23)); // times 2^n
}

} // namespace

// Smooths twice: first the peak envelope, then the gain computed from it, both with the same
// attack and release coefficients. The makeup gain M applies below the threshold too.
void SKompressor::prozess(float* l, float* r, int n) noexcept {
    const float T = 40.0f * p_[0] - 40.0f;
    const float R = 19.0f * p_[1] * p_[1] + 1.0f;
    const float tA = (1.0f + 20.0f * (1.0f - p_[2])) / 1000.0f;
    const float tR = (50.0f + 500.0f * (1.0f - p_[2])) / 1000.0f;
    const float aA = std::exp(-1.0f / (tA * fs_));
    const float aR = std::exp(-1.0f / (tR * fs_));
    const float M = dbZuLinear(24.0f * p_[3]);
    const float k = 1.0f - 1.0f / R;
    // Above the threshold the gain is 10^(-(20 log10 e - T) k / 20)
    // = e^-k * 10^(T k / 20).
    const float schwelle = std::pow(10.0f, T / 20.0f);
    // With T = -20 dB and R = 4, k is 0.75 and faktor 0.178. An envelope of 1.0 (0 dB) then gets
    // -15 dB, ending 5 dB above the threshold, a quarter of the original 20.
    const float faktor = std::pow(10.0f, T * k / 20.0f);
    // A piece at a time: the envelope sample by sample, the gains of the
    // whole piece four at a time, then the smoothed gain sample by sample.
    constexpr int stueck = 256;
    alignas(16) float h[stueck];
    float e = env, g = gr;
    for (int a = 0; a < n; a += stueck) {
        const int m = std::min(stueck, n - a);
        float* pl = l + a;
        float* pr = r + a;
        for (int i = 0; i < m; ++i) {
            const float peak = std::max(std::fabs(pl[i]), std::fabs(pr[i]));
            e = e < peak ? (1.0f - aA) * peak + aA * e : (1.0f - aR) * peak + aR * e;
            h[i] = e;
        }
        // Fills the last group of four, so the vector loop never reads unset values; stueck is a
        // multiple of four, so this stays inside h.
        for (int i = m; i < ((m + 3) & ~3); ++i)
            h[i] = 0.0f;
        for (int i = 0; i < m; i += 4) {
            const V4 v = lade(h + i);
            const I4 ueber = v > schwelle;
            // Below the threshold the power is not used; 1 keeps it finite.
            const V4 t = ueber ? faktor * potenz(ueber ? v : 1.0f, -k) : 1.0f;
            // The gains overwrite the envelope in the same buffer, which the next loop reads as
            // targets.
            std::memcpy(h + i, &t, sizeof t);
        }
        for (int i = 0; i < m; ++i) {
            const float t = h[i];
            // A falling gain means more reduction and so takes the attack coefficient; a rising
            // one takes the release.
            g = t < g ? (1.0f - aA) * t + aA * g : (1.0f - aR) * t + aR * g;
            pl[i] *= g * M;
            pr[i] *= g * M;
        }
    }
    env = e;
    gr = g;
}

// --- SBassPlus ---

SBassPlus::SBassPlus(float fs) noexcept : SEffekt(fs) {}

// The two low-passes run in series for a steeper slope, the second tuned 1.3 times higher.
void SBassPlus::aktualisiere() noexcept {
    const float f = 50.0f + 150.0f * p_[1];
    tp.k = SFilter::tiefpass(f, 0.707f, fs_);
    tp2.k = SFilter::tiefpass(1.3f * f, 0.707f, fs_);
    hp.k = SFilter::hochpass(35.0f, 0.707f, fs_);
}

void SBassPlus::prozess(float* l, float* r, int n) noexcept {
    const float A = 1.6f * p_[0];
    const float D = 1.0f + 6.0f * p_[2];
    const float G = dbZuLinear(18.0f * p_[3] - 12.0f);
    // Grows with the drive to hold the level back: the saturated signal peaks at 1/1.2 for D = 1
    // and 1/2.4 for D = 7.
    const float teiler = 1.0f + 0.2f * D;
    for (int i = 0; i < n; ++i) {
        const float m = (l[i] + r[i]) * 0.5f;
        const float y = tp2.tick(tp.tick(m));
        const float s = std::tanh(2.0f * D * y) / teiler;
        const float b = hp.tick(s);
        // Both channels receive the same amount, so their difference stays as it was.
        l[i] += A * b * G;
        r[i] += A * b * G;
    }
}

// --- SBreite ---

void SBreite::prozess(float* l, float* r, int n) noexcept {
    const float W = 2.0f * p_[0];
    const float t = p_[3];
    for (int i = 0; i < n; ++i) {
        const float mid = (l[i] + r[i]) * 0.5f;
        // For l = 1, r = 0 and W = 2, mid is 0.5 and side 1, giving 1.5 and -0.5. W = 0 leaves
        // only mid.
        const float side = (l[i] - r[i]) * 0.5f * W;
        l[i] = mix(l[i], mid + side, t);
        r[i] = mix(r[i], mid - side, t);
    }
}

// --- SKlarheit ---

SKlarheit::SKlarheit(float fs) noexcept : SEffekt(fs) {}

void SKlarheit::aktualisiere() noexcept {
    hl.k = hr.k = SFilter::hochpass(2500.0f + 4500.0f * p_[1], 0.7f, fs_);
    sl.k = sr.k = SFilter::hochRegal(10000.0f, 4.0f * p_[2], fs_);
}

void SKlarheit::prozess(float* l, float* r, int n) noexcept {
    const float A = 0.9f * p_[0];
    const float t = p_[3];
    for (int i = 0; i < n; ++i) {
        const float x = l[i];
        const float h = hl.tick(x);
        // For quiet highs tanh(3h)/3 is close to h; loud ones level off at 1/3, which bounds what
        // is added before the shelf.
        l[i] = mix(x, sl.tick(x + 1.4f * A * std::tanh(3.0f * h) / 3.0f), t);
        const float y = r[i];
        const float hr2 = hr.tick(y);
        r[i] = mix(y, sr.tick(y + 1.4f * A * std::tanh(3.0f * hr2) / 3.0f), t);
    }
}

// --- SDialog ---

SDialog::SDialog(float fs) noexcept : SEffekt(fs) {}

// Left and right share coefficients but need separate sections, since each filter remembers its
// own channel's past.
void SDialog::aktualisiere() noexcept {
    a1.k = b1.k = SFilter::peak(2800.0f, 1.0f, 8.0f * p_[0], fs_);
    a2.k = b2.k = SFilter::peak(250.0f, 0.8f, -5.0f * p_[1], fs_);
    a3.k = b3.k = SFilter::hochpass(90.0f, 0.7f, fs_);
}

void SDialog::prozess(float* l, float* r, int n) noexcept {
    const bool rumpeln = p_[2] > 0.5f;
    const float t = p_[3];
    for (int i = 0; i < n; ++i) {
        float y = a2.tick(a1.tick(l[i]));
        if (rumpeln) y = a3.tick(y);
        l[i] = mix(l[i], y, t);
        float z = b2.tick(b1.tick(r[i]));
        if (rumpeln) z = b3.tick(z);
        r[i] = mix(r[i], z, t);
    }
}

// --- SDeEsser ---

SDeEsser::SDeEsser(float fs) noexcept
    : SEffekt(fs), att(1.0f - std::exp(-1.0f / (0.0005f * fs))), rel(1.0f - std::exp(-1.0f / (0.03f * fs))) {
    // Sets the band-pass at once; pass-through sections would make the detector and the
    // subtraction work on the full signal.
    aktualisiere();
}

void SDeEsser::aktualisiere() noexcept {
    bl.k = br.k = SFilter::bandpass(4500.0f + 3500.0f * p_[1], 1.6f, fs_);
}

void SDeEsser::prozess(float* l, float* r, int n) noexcept {
    // The exponent runs from 0 (no reduction) to -0.9. At -0.9, a band 20 dB over theta is lowered
    // by 18 dB.
    const float E = 1.0f / (1.0f + 9.0f * p_[0]) - 1.0f;
    const float theta = dbZuLinear(-14.0f - 28.0f * p_[2]);
    const float t = p_[3];
    for (int i = 0; i < n; ++i) {
        const float sL = bl.tick(l[i]);
        const float sR = br.tick(r[i]);
        const float peak = std::max(std::fabs(sL), std::fabs(sR));
        env += (peak - env) * (peak > env ? att : rel);
        const float g = env > theta ? std::pow(env / theta, E) : 1.0f;
        gr += (g - gr) * (g < gr ? att : 0.5f * rel);
        // Only the band is taken away: gr = 1 subtracts nothing, and smaller values remove a
        // growing share of it.
        l[i] = mix(l[i], l[i] - sL * (1.0f - gr), t);
        r[i] = mix(r[i], r[i] - sR * (1.0f - gr), t);
    }
}

// --- SRauschtor ---

SRauschtor::SRauschtor(float fs) noexcept
    : SEffekt(fs), kA(1.0f - std::exp(-1.0f / (0.002f * fs))), kR(1.0f - std::exp(-1.0f / (0.12f * fs))) {}

// With p_[1] = 0 the floor is 1, so the closed gate passes the signal at full level.
void SRauschtor::prozess(float* l, float* r, int n) noexcept {
    const float theta = dbZuLinear(45.0f * p_[0] - 75.0f);
    const float boden = dbZuLinear(-40.0f * p_[1]);
    const int H = static_cast<int>(fs_ * 0.06f);
    const float t = p_[3];
    for (int i = 0; i < n; ++i) {
        const float peak = std::max(std::fabs(l[i]), std::fabs(r[i]));
        env += (peak - env) * (peak > env ? 0.05f : 0.0008f);
        float ziel;
        if (env > theta) {
            // Reloaded on every sample above the threshold, so the hold counts from the last loud
            // one and bridges short gaps.
            halte = H;
            ziel = 1.0f;
        } else if (halte >= 2) {
            --halte;
            ziel = 1.0f;
        } else {
            halte = 0;
            ziel = boden;
        }
        // Gliding to the target, quickly when opening and slowly when closing, avoids a step in
        // level.
        g += (ziel - g) * (ziel > g ? kA : kR);
        l[i] = mix(l[i], g * l[i], t);
        r[i] = mix(r[i], g * r[i], t);
    }
}

// --- SWaerme ---

SWaerme::SWaerme(float fs) noexcept : SEffekt(fs) {}

void SWaerme::aktualisiere() noexcept {
    tl.k = tr.k = SFilter::tiefpass(20000.0f - 12000.0f * p_[1], 0.6f, fs_);
}

void SWaerme::prozess(float* l, float* r, int n) noexcept {
    const float D = 1.0f + 2.2f * p_[0];
    const float t = p_[3];
    for (int i = 0; i < n; ++i) {
        // Dividing by D keeps quiet signals at their level; only peaks are squashed, to at most
        // 1/D.
        l[i] = mix(l[i], tl.tick(std::tanh(D * l[i]) / D), t);
        r[i] = mix(r[i], tr.tick(std::tanh(D * r[i]) / D), t);
    }
}

// --- SFilterEffekt ---

SFilterEffekt::SFilterEffekt(float fs) noexcept : SEffekt(fs) {}

float SFilterEffekt::frequenz() const noexcept {
    // Exponential, so equal parameter steps are equal frequency ratios: 40 Hz at 0, about 849 Hz
    // at 0.5, 18 kHz at 1.
    return 40.0f * std::pow(450.0f, p_[0]);
}

void SFilterEffekt::aktualisiere() noexcept {
    const float f = frequenz();
    const float q = 0.6f + 5.4f * p_[1];
    a.k = b.k = p_[2] > 0.5f ? SFilter::hochpass(f, q, fs_) : SFilter::tiefpass(f, q, fs_);
}

void SFilterEffekt::prozess(float* l, float* r, int n) noexcept {
    const float t = p_[3];
    for (int i = 0; i < n; ++i) {
        l[i] = mix(l[i], a.tick(l[i]), t);
        r[i] = mix(r[i], b.tick(r[i]), t);
    }
}

// --- SMono ---

void SMono::prozess(float* l, float* r, int n) noexcept {
    const float s = p_[0];
    for (int i = 0; i < n; ++i) {
        // Taken before either channel is written, so both move towards the same middle and their
        // sum is kept.
        const float m = (l[i] + r[i]) * 0.5f;
        l[i] += (m - l[i]) * s;
        r[i] += (m - r[i]) * s;
    }
}
