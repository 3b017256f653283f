#include "main/klang/SZeitEffekte.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float zweiPi = 6.283185f;
constexpr float pi = 3.14159265f;
constexpr float klein = 1e-18f;

void weiter(float& phase, float rate, float fs) noexcept {
    phase += zweiPi * rate / fs;
    if (phase > zweiPi) phase -= zweiPi;
}

} // namespace

// --- SEcho ---

SEcho::SEcho(float fs) : SEffekt(fs), laenge(static_cast<int>(fs * 1.2f) + 4), dl(laenge), dr(laenge) {}

void SEcho::aktualisiere() noexcept {
    dl1.k = dr1.k = SFilter::tiefpass(1500.0f + 12000.0f * (1.0f - p_[2]), 0.707f, fs_);
}

int SEcho::verzoegerung() const noexcept {
    const int d = static_cast<int>(fs_ * (0.02f + 0.98f * p_[0]));
    return std::clamp(d, 1, laenge - 2);
}

void SEcho::prozess(float* l, float* r, int n) noexcept {
    const int d = verzoegerung();
    const float g = std::min(0.92f * p_[1], 0.92f);
    const float t = p_[3];
    for (int i = 0; i < n; ++i) {
        const int j = pos;
        const int k = j >= d ? j - d : j - d + laenge; // 1 <= d < laenge: no division per sample
        const float a = dl[k];
        const float b = dr[k];
        dl[j] = g * dl1.tick(b) + l[i] + klein;
        dr[j] = g * dr1.tick(a) + r[i] + klein;
        pos = j + 1 == laenge ? 0 : j + 1;
        l[i] += a * t;
        r[i] += b * t;
    }
}

// --- SHall ---

SHall::SHall(float fs) : SEffekt(fs) {
    const double s = static_cast<double>(fs) / 44100.0;
    constexpr std::array<int, 8> kamm{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    constexpr std::array<int, 4> allpass{556, 441, 341, 225};
    for (std::size_t i = 0; i < 8; ++i)
        kammLaengen[i] = std::max(1, static_cast<int>(kamm[i] * s));
    for (std::size_t i = 0; i < 4; ++i)
        allpassLaengen[i] = std::max(1, static_cast<int>(allpass[i] * s));
    baue(links_, kammLaengen, allpassLaengen, 0);
    baue(rechts_, kammLaengen, allpassLaengen, 23);
}

void SHall::baue(Seite& s, const std::array<int, 8>& k, const std::array<int, 4>& a, int extra) {
    for (std::size_t i = 0; i < 8; ++i) {
        s.laenge[i] = k[i] + extra;
        s.kamm[i].reset(new float[static_cast<std::size_t>(s.laenge[i])]());
    }
    for (std::size_t i = 0; i < 4; ++i) {
        s.apLaenge[i] = a[i] + extra;
        s.ap[i].reset(new float[static_cast<std::size_t>(s.apLaenge[i])]());
    }
}

namespace {

// One side's combs and all-passes with their positions and filter states
// held locally for the block: the delay lines cannot alias them, so they
// stay in registers instead of being stored back after every sample.
template <typename Seite> struct HallLauf {
    std::array<float*, 8> kamm;
    std::array<int, 8> laenge, pos;
    std::array<float, 8> filter;
    std::array<float*, 4> ap;
    std::array<int, 4> apLaenge, apPos;

    explicit HallLauf(Seite& s) noexcept
        : laenge(s.laenge), pos(s.pos), filter(s.filter), apLaenge(s.apLaenge), apPos(s.apPos) {
        for (std::size_t i = 0; i < 8; ++i)
            kamm[i] = s.kamm[i].get();
        for (std::size_t j = 0; j < 4; ++j)
            ap[j] = s.ap[j].get();
    }
    void zurueck(Seite& s) const noexcept {
        s.pos = pos;
        s.filter = filter;
        s.apPos = apPos;
    }

    [[gnu::always_inline]] inline float schritt(float in, float fb, float dm) noexcept {
        float out = 0.0f;
        for (std::size_t i = 0; i < 8; ++i) {
            float* line = kamm[i];
            int& p = pos[i];
            const float y = line[p];
            filter[i] = y * (1.0f - dm) + filter[i] * dm;
            line[p] = in + filter[i] * fb + klein;
            if (++p == laenge[i]) p = 0;
            out += y;
        }
        for (std::size_t j = 0; j < 4; ++j) {
            float* line = ap[j];
            int& p = apPos[j];
            const float b = line[p];
            line[p] = out + 0.5f * b;
            if (++p == apLaenge[j]) p = 0;
            out = b - out;
        }
        return out;
    }
};

} // namespace

void SHall::prozess(float* l, float* r, int n) noexcept {
    const float fb = 0.7f + 0.28f * p_[0];
    const float dm = 0.1f + 0.8f * p_[1];
    const float wet1 = 0.5f + 0.5f * p_[2];
    const float wet2 = 0.5f - 0.5f * p_[2];
    const float pegel = p_[3] * 3.0f;
    HallLauf<Seite> links(links_), rechts(rechts_);
    for (int i = 0; i < n; ++i) {
        const float in = (l[i] + r[i]) * 0.015f;
        const float outL = links.schritt(in, fb, dm);
        const float outR = rechts.schritt(in, fb, dm);
        l[i] += (wet1 * outL + wet2 * outR) * pegel;
        r[i] += (wet1 * outR + wet2 * outL) * pegel;
    }
    links.zurueck(links_);
    rechts.zurueck(rechts_);
}

// --- SChorus ---

SChorus::SChorus(float fs) : SEffekt(fs), len(static_cast<int>(fs * 0.08f) + 4), dl(len), dr(len) {}

void SChorus::prozess(float* l, float* r, int n) noexcept {
    const float D = 0.008f * fs_ * p_[1];
    const float phi = 3.1415925f * p_[2];
    const float basis = 0.018f * fs_;
    const float rate = 0.1f + 4.9f * p_[0];
    const float t = p_[3];
    for (int i = 0; i < n; ++i) {
        dl[pos] = l[i] + klein;
        dr[pos] = r[i] + klein;
        const float wl = dl.lies(pos, basis + D * std::sin(phase));
        const float wr = dr.lies(pos, basis + D * std::sin(phase + phi));
        l[i] = mix(l[i], wl, t);
        r[i] = mix(r[i], wr, t);
        if (++pos == len) pos = 0;
        weiter(phase, rate, fs_);
    }
}

// --- SPhaser ---

void SPhaser::prozess(float* l, float* r, int n) noexcept {
    const float rate = 0.05f + 3.0f * p_[0];
    const float oktaven = 4.0f * p_[1];
    const float rk = 0.85f * p_[2];
    const float t = p_[3];
    const float grenze = 0.45f * fs_;
    auto koeff = [&](float m) noexcept {
        const float f = std::min(300.0f * std::exp2((0.5f * m + 0.5f) * oktaven), grenze);
        const float tn = std::tan(pi * f / fs_);
        return (tn - 1.0f) / (tn + 1.0f);
    };
    auto stufen = [](float a, float x, std::array<float, 4>& x1, std::array<float, 4>& y1) noexcept {
        for (std::size_t i = 0; i < 4; ++i) {
            const float y = a * x + x1[i] - a * y1[i];
            x1[i] = x;
            y1[i] = y + 1e-20f;
            x = y;
        }
        return x;
    };
    for (int i = 0; i < n; ++i) {
        const float aL = koeff(std::sin(phase));
        const float aR = koeff(std::sin(phase + 0.6f));
        const float yL = stufen(aL, l[i] + rk * rueckL, x1L, y1L);
        const float yR = stufen(aR, r[i] + rk * rueckR, x1R, y1R);
        rueckL = yL;
        rueckR = yR;
        l[i] = mix(l[i], (yL + l[i]) * 0.5f, t);
        r[i] = mix(r[i], (yR + r[i]) * 0.5f, t);
        weiter(phase, rate, fs_);
    }
}

// --- SFlanger ---

SFlanger::SFlanger(float fs) : SEffekt(fs), len(static_cast<int>(fs * 0.012f) + 4), dl(len), dr(len) {}

void SFlanger::prozess(float* l, float* r, int n) noexcept {
    const float D = 0.0022f * fs_ * p_[1];
    const float k = (2.0f * p_[2] - 1.0f) * 0.8f;
    const float basis = 0.0028f * fs_;
    const float rate = 0.05f + 2.0f * p_[0];
    const float t = p_[3];
    for (int i = 0; i < n; ++i) {
        const float h = dl.lies(pos, basis + D * std::sin(phase));
        const float g = dr.lies(pos, basis + D * std::sin(phase + 1.2f));
        dl[pos] = k * h + l[i] + klein;
        dr[pos] = k * g + r[i] + klein;
        if (++pos == len) pos = 0;
        weiter(phase, rate, fs_);
        l[i] = mix(l[i], (h + l[i]) * 0.5f, t);
        r[i] = mix(r[i], (g + r[i]) * 0.5f, t);
    }
}

// --- STremolo ---

void STremolo::prozess(float* l, float* r, int n) noexcept {
    const float rate = 0.5f + 11.5f * p_[0] * p_[0];
    const float t = p_[3];
    for (int i = 0; i < n; ++i) {
        const float s = std::sin(phase);
        const float q = std::tanh(6.0f * s) / 0.9999877f;
        const float w = p_[2] * q + (1.0f - p_[2]) * s;
        const float gain = 1.0f - 0.5f * p_[1] * (1.0f - w);
        l[i] = mix(l[i], l[i] * gain, t);
        r[i] = mix(r[i], r[i] * gain, t);
        weiter(phase, rate, fs_);
    }
}

// --- SAutoPan ---

void SAutoPan::prozess(float* l, float* r, int n) noexcept {
    const float rate = 0.1f + 4.9f * p_[0] * p_[0];
    const float t = p_[3];
    const float wurzel2 = std::sqrt(2.0f);
    for (int i = 0; i < n; ++i) {
        const float theta = (1.0f + p_[1] * std::sin(phase)) * pi / 4.0f;
        const float m = (l[i] + r[i]) * 0.5f;
        l[i] = mix(l[i], wurzel2 * std::cos(theta) * m, t);
        r[i] = mix(r[i], wurzel2 * std::sin(theta) * m, t);
        weiter(phase, rate, fs_);
    }
}

// --- STonhoehe ---

STonhoehe::STonhoehe(float fs) : SEffekt(fs), len(static_cast<int>(fs * 0.3f) + 4), dl(len), dr(len) {}

void STonhoehe::prozess(float* l, float* r, int n) noexcept {
    const float verhaeltnis = std::exp2((p_[0] - 0.5f) * 24.0f / 12.0f);
    const float W = (0.03f + 0.07f * p_[1]) * fs_;
    const float schritt = (1.0f - verhaeltnis) / W;
    const float t = p_[3];
    for (int i = 0; i < n; ++i) {
        dl[pos] = l[i] + klein;
        dr[pos] = r[i] + klein;
        ph += schritt;
        if (ph >= 1.0f) ph -= 1.0f;
        if (ph < 0.0f) ph += 1.0f;
        float ph2 = ph + 0.5f;
        if (ph2 >= 1.0f) ph2 -= 1.0f;
        const float s1 = std::sin(pi * ph);
        const float s2 = std::sin(pi * ph2);
        const float g1 = s1 * s1;
        const float g2 = s2 * s2;
        const float d1 = ph * W + 2.0f;
        const float d2 = ph2 * W + 2.0f;
        l[i] = mix(l[i], g1 * dl.lies(pos, d1) + g2 * dl.lies(pos, d2), t);
        r[i] = mix(r[i], g1 * dr.lies(pos, d1) + g2 * dr.lies(pos, d2), t);
        if (++pos == len) pos = 0;
    }
}
