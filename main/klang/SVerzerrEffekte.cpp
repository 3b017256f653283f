/*
 * Distorts stereo blocks in place, by clipping, by coarser steps in value and time, by ring
 * modulation and by a narrow mono band. Each prozess works out its settings from p_ once per block
 * and hands input and result to mix with p_[3]. The aktualisiere methods only set filter
 * coefficients, so they have to run after a change of p_ for the tone to follow.
 */
#include "main/klang/SVerzerrEffekte.h"

#include <algorithm>
#include <cmath>

// --- SVerzerrer ---

void SVerzerrer::aktualisiere() noexcept {
    tl.k = tr.k = SFilter::tiefpass(1000.0f + 11000.0f * p_[2], 0.707f, fs_);
}

void SVerzerrer::prozess(float* l, float* r, int n) noexcept {
    const float D = 40.0f * p_[0] * p_[0] * 3.0f + 1.0f;
    // The drive D runs from 1 to 121 as p_[0] goes from 0 to 1, and k falls from about 0.74 to
    // 0.023 to offset the rise in level.
    const float k = 1.0f / (0.35f * D + 1.0f);
    const float haerte = p_[1];
    const float t = p_[3];
    auto form = [&](float x) noexcept {
        const float c = D * x;
        const float weich = std::tanh(c);
        const float hart = std::min(std::max(1.25f * c, -1.0f), 1.0f);
        return ((hart - weich) * haerte + weich) * k * 2.0f;
    };
    for (int i = 0; i < n; ++i) {
        l[i] = mix(l[i], tl.tick(form(l[i])), t);
        r[i] = mix(r[i], tr.tick(form(r[i])), t);
    }
}

// --- SBitcrusher ---

void SBitcrusher::prozess(float* l, float* r, int n) noexcept {
    const float q = std::exp2(16.0f - 1.0f - 13.0f * p_[0]);
    // At p_[1] 0 halt is 0 and each sample is taken anew; at 1 a value is held for 32 samples.
    const int halt = static_cast<int>(31.0f * p_[1] * p_[1]);
    const float t = p_[3];
    for (int i = 0; i < n; ++i) {
        if (zaehler % (halt + 1) == 0) {
            halteL = std::round(l[i] * q) / q;
            halteR = std::round(r[i] * q) / q;
        }
        // Restarting at 0 keeps the counter from overflowing; the next sample is then taken at
        // once, which may cut one hold short.
        zaehler = zaehler + 1 > 1000000 ? 0 : zaehler + 1;
        l[i] = mix(l[i], halteL, t);
        r[i] = mix(r[i], halteR, t);
    }
}

// --- SRoboter ---

SRoboter::SRoboter(float fs)
    : SEffekt(fs), vlen(static_cast<int>(fs * 0.02f) + 4), vl(new float[static_cast<std::size_t>(vlen)]()),
      vr(new float[static_cast<std::size_t>(vlen)]()) {}

void SRoboter::prozess(float* l, float* r, int n) noexcept {
    // At least 1, since a delay of 0 would read slot j just before it is overwritten, a full line
    // late.
    const int d = std::clamp(static_cast<int>((0.001f + 0.006f * p_[1]) * fs_), 1, vlen - 1);
    const float schritt = 6.283185f * (30.0f + 270.0f * p_[0]) / fs_;
    const float g = 0.7f * p_[1];
    const float t = p_[3];
    for (int i = 0; i < n; ++i) {
        const float c = std::sin(phase);
        phase += schritt;
        if (phase > 6.283185f) phase -= 6.283185f;
        const int j = vpos;
        const int k = (j + vlen - d) % vlen;
        const float mL = l[i] * c + g * vl[static_cast<std::size_t>(k)];
        vl[static_cast<std::size_t>(j)] = mL + 1e-18f;
        const float mR = r[i] * c + g * vr[static_cast<std::size_t>(k)];
        vr[static_cast<std::size_t>(j)] = mR + 1e-18f;
        vpos = j + 1 == vlen ? 0 : j + 1;
        l[i] = mix(l[i], 1.4f * mL, t);
        r[i] = mix(r[i], 1.4f * mR, t);
    }
}

// --- STelefon ---

void STelefon::aktualisiere() noexcept {
    hl.k = SFilter::hochpass(250.0f + 450.0f * p_[0], 0.9f, fs_);
    tl.k = SFilter::tiefpass(4200.0f - 1800.0f * p_[0], 0.9f, fs_);
}

void STelefon::prozess(float* l, float* r, int n) noexcept {
    const float D = 1.0f + 5.0f * p_[1];
    // Dividing by tanh(D) brings y = 1 out at 0.9 whatever the drive.
    const float norm = std::tanh(D);
    const float t = p_[3];
    for (int i = 0; i < n; ++i) {
        const float m = (l[i] + r[i]) * 0.5f;
        const float y = tl.tick(hl.tick(m));
        const float s = 0.9f * std::tanh(D * y) / norm;
        l[i] = mix(l[i], s, t);
        r[i] = mix(r[i], s, t);
    }
}
