// The reverb, the chorus and the compressor, which run a piece of a block at
// a time, give what the plain one-sample-at-a-time form of the same design
// gives, for every block size the chain may pass.
#include "main/klang/STonEffekte.h"
#include "main/klang/SZeitEffekte.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr float klein = 1e-18f;
constexpr float zweiPi = 6.283185f;

// Music-like test signal: tones, a decaying beat and noise, different per side.
struct Signal {
    std::vector<float> l, r;
};

Signal signal(int n, float fs) {
    Signal s{std::vector<float>(static_cast<std::size_t>(n)),
             std::vector<float>(static_cast<std::size_t>(n))};
    std::uint32_t x = 777;
    for (int i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        const float rauschen = static_cast<float>(x >> 8) / 8388608.0f - 1.0f;
        const float t = static_cast<float>(i) / fs;
        const float schlag = std::exp(-std::fmod(t, 0.25f) * 30.0f) * std::sin(6.283185f * 60.0f * t);
        const auto k = static_cast<std::size_t>(i);
        s.l[k] = 0.5f * schlag + 0.3f * std::sin(6.283185f * 440.0f * t) + 0.1f * rauschen;
        s.r[k] = 0.5f * schlag + 0.3f * std::sin(6.283185f * 660.0f * t) - 0.1f * rauschen;
    }
    return s;
}

// The reverb one sample at a time: eight damped combs into four allpasses per side.
struct HallVorbild {
    struct Seite {
        std::vector<std::vector<float>> kamm, ap;
        std::vector<int> pos, apPos;
        std::vector<float> filter;
        float schritt(float in, float fb, float dm) {
            float out = 0.0f;
            for (std::size_t i = 0; i < 8; ++i) {
                std::vector<float>& line = kamm[i];
                int& p = pos[i];
                const float y = line[static_cast<std::size_t>(p)];
                filter[i] = y * (1.0f - dm) + filter[i] * dm;
                line[static_cast<std::size_t>(p)] = in + filter[i] * fb + klein;
                if (++p == static_cast<int>(line.size())) p = 0;
                out += y;
            }
            for (std::size_t j = 0; j < 4; ++j) {
                std::vector<float>& line = ap[j];
                int& p = apPos[j];
                const float b = line[static_cast<std::size_t>(p)];
                line[static_cast<std::size_t>(p)] = out + 0.5f * b;
                if (++p == static_cast<int>(line.size())) p = 0;
                out = b - out;
            }
            return out;
        }
    };
    Seite links, rechts;
    HallVorbild(const SHall& h) {
        for (int extra : {0, 23}) {
            Seite& s = extra ? rechts : links;
            for (int k : h.kammLaengen)
                s.kamm.emplace_back(static_cast<std::size_t>(k + extra), 0.0f);
            for (int a : h.allpassLaengen)
                s.ap.emplace_back(static_cast<std::size_t>(a + extra), 0.0f);
            s.pos.assign(8, 0);
            s.apPos.assign(4, 0);
            s.filter.assign(8, 0.0f);
        }
    }
    void prozess(const SEffekt::Parameter& p, float* l, float* r, int n) {
        const float fb = 0.7f + 0.28f * p[0];
        const float dm = 0.1f + 0.8f * p[1];
        const float wet1 = 0.5f + 0.5f * p[2];
        const float wet2 = 0.5f - 0.5f * p[2];
        const float pegel = p[3] * 3.0f;
        for (int i = 0; i < n; ++i) {
            const float in = (l[i] + r[i]) * 0.015f;
            const float outL = links.schritt(in, fb, dm);
            const float outR = rechts.schritt(in, fb, dm);
            l[i] += (wet1 * outL + wet2 * outR) * pegel;
            r[i] += (wet1 * outR + wet2 * outL) * pegel;
        }
    }
};

// The chorus one sample at a time, with std::sin.
struct ChorusVorbild {
    float fs;
    SVerzoegerung dl, dr;
    int len, pos = 0;
    float phase = 0.0f;
    explicit ChorusVorbild(float f) : fs(f), dl(SChorus(f).len), dr(SChorus(f).len), len(SChorus(f).len) {}
    void prozess(const SEffekt::Parameter& p, float* l, float* r, int n) {
        const float D = 0.008f * fs * p[1];
        const float phi = 3.1415925f * p[2];
        const float basis = 0.018f * fs;
        const float rate = 0.1f + 4.9f * p[0];
        const float t = p[3];
        for (int i = 0; i < n; ++i) {
            dl[pos] = l[i] + klein;
            dr[pos] = r[i] + klein;
            const float wl = dl.lies(pos, basis + D * std::sin(phase));
            const float wr = dr.lies(pos, basis + D * std::sin(phase + phi));
            l[i] = SEffekt::mix(l[i], wl, t);
            r[i] = SEffekt::mix(r[i], wr, t);
            if (++pos == len) pos = 0;
            phase += zweiPi * rate / fs;
            if (phase > zweiPi) phase -= zweiPi;
        }
    }
};

// The compressor one sample at a time, with std::pow.
struct KompressorVorbild {
    float fs;
    float env = 0.0f, gr = 1.0f;
    explicit KompressorVorbild(float f) : fs(f) {}
    void prozess(const SEffekt::Parameter& p, float* l, float* r, int n) {
        const float T = 40.0f * p[0] - 40.0f;
        const float R = 19.0f * p[1] * p[1] + 1.0f;
        const float tA = (1.0f + 20.0f * (1.0f - p[2])) / 1000.0f;
        const float tR = (50.0f + 500.0f * (1.0f - p[2])) / 1000.0f;
        const float aA = std::exp(-1.0f / (tA * fs));
        const float aR = std::exp(-1.0f / (tR * fs));
        const float M = std::pow(10.0f, 24.0f * p[3] / 20.0f);
        const float k = 1.0f - 1.0f / R;
        for (int i = 0; i < n; ++i) {
            const float peak = std::max(std::fabs(l[i]), std::fabs(r[i]));
            env = env < peak ? (1.0f - aA) * peak + aA * env : (1.0f - aR) * peak + aR * env;
            const float db = 20.0f * std::log10(env);
            const float t = db > T ? std::pow(10.0f, -(db - T) * k / 20.0f) : 1.0f;
            gr = t < gr ? (1.0f - aA) * t + aA * gr : (1.0f - aR) * t + aR * gr;
            l[i] *= gr * M;
            r[i] *= gr * M;
        }
    }
};

// Runs effect and model over the same signal in blocks of `block` frames
// (the last one shorter); returns the largest difference and the peak.
template <typename Vorbild>
std::pair<float, float> vergleiche(SEffekt& e, Vorbild& v, const SEffekt::Parameter& p, int block, float fs,
                                   int frames) {
    e.setzeP(p);
    Signal a = signal(frames, fs);
    Signal b = a;
    for (int i = 0; i < frames; i += block) {
        const int m = std::min(block, frames - i);
        e.prozess(a.l.data() + i, a.r.data() + i, m);
        v.prozess(p, b.l.data() + i, b.r.data() + i, m);
    }
    float abstand = 0.0f, spitze = 0.0f;
    for (std::size_t i = 0; i < a.l.size(); ++i) {
        abstand = std::max({abstand, std::fabs(a.l[i] - b.l[i]), std::fabs(a.r[i] - b.r[i])});
        spitze = std::max({spitze, std::fabs(b.l[i]), std::fabs(b.r[i])});
    }
    return {abstand, spitze};
}

struct Fall {
    float fs;
    int block;
    SEffekt::Parameter p;
};

const Fall faelle[] = {
    {48000, 512, {0.6f, 0.5f, 0.8f, 0.25f}}, // the reverb's and the chorus's standard settings differ;
    {48000, 1, {0.3f, 0.5f, 0.7f, 0.5f}},    // both ranges are covered by the table
    {48000, 37, {1.0f, 0.0f, 0.0f, 1.0f}},   {48000, 8192, {0.0f, 1.0f, 1.0f, 0.7f}},
    {44100, 441, {0.9f, 0.2f, 0.5f, 1.0f}},  {8000, 100, {0.5f, 0.5f, 0.5f, 0.5f}},
};

TEST(SHall, StueckweiseWieProbeFuerProbe) {
    for (const Fall& f : faelle) {
        SHall h(f.fs);
        HallVorbild v(h);
        const auto [abstand, spitze] = vergleiche(h, v, f.p, f.block, f.fs, static_cast<int>(f.fs) * 2);
        EXPECT_GT(spitze, 0.1f);
        // The same operations in the same order per sample: equal but for
        // a compiler's contraction of products and sums.
        EXPECT_LE(abstand, 1e-6f) << f.fs << " Hz, Block " << f.block;
    }
}

TEST(SChorus, StueckweiseWieProbeFuerProbe) {
    for (const Fall& f : faelle) {
        SChorus c(f.fs);
        ChorusVorbild v(f.fs);
        const auto [abstand, spitze] = vergleiche(c, v, f.p, f.block, f.fs, static_cast<int>(f.fs) * 2);
        EXPECT_GT(spitze, 0.1f);
        // The sweep's sine differs by a float step or two; near a delay of a
        // thousand samples that moves the tap by one step of its position
        // (6e-5 of a sample) at most: -80 dB at full scale.
        EXPECT_LE(abstand, 1e-4f) << f.fs << " Hz, Block " << f.block;
    }
}

TEST(SKompressor, StueckweiseWieProbeFuerProbe) {
    for (const Fall& f : faelle) {
        SKompressor k(f.fs);
        KompressorVorbild v(f.fs);
        const auto [abstand, spitze] = vergleiche(k, v, f.p, f.block, f.fs, static_cast<int>(f.fs) * 2);
        EXPECT_GT(spitze, 0.1f);
        // The gain computer's power within a few 1e-7 and the model's
        // decibel form within a few float steps: -110 dB from the peak.
        EXPECT_LE(abstand, 2e-6f * spitze) << f.fs << " Hz, Block " << f.block;
    }
}

} // namespace
