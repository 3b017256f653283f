/*
 * Turns one catalogue row into a finished mono buffer. SSampleSynth::render checks kind, rate and
 * parameter count, works out the length in seconds, and allocates a zeroed Lauf. It then hands
 * that Lauf, the row's parameters and, where the kind is noisy, one Rauschen to the function for
 * that kind, which fills the samples in time order. abschliessen comes last, fading the ends and
 * scaling the peak, so levels inside the kind functions matter relative to one another and as
 * drive into tanh. Oscillators, filters and the noise generator carry state from sample to sample,
 * so reordering or skipping calls changes the sound.
 */
#include "main/sampler/SSampleSynth.h"

#include "main/klang/SFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace {

constexpr float zweiPi = 6.2831850f;
constexpr float pi = zweiPi / 2.0f;

// The row's own noise: the same row always draws the same sequence.
struct Rauschen {
    // Unsigned, so the multiplication in ziehe may wrap modulo 2^64; with a signed type that
    // overflow would be undefined.
    std::uint64_t zustand;
    // Row 0 starts from 7919 and row 1 from 15838; the added 1 keeps row 0 off a zero seed.
    explicit Rauschen(std::int64_t nr) : zustand((static_cast<std::uint64_t>(nr) + 1u) * 7919u) {}
    // Gives a value from -1 up to just under 1: raw 0 becomes -1, 32768 becomes 0, 65535 becomes
    // 0.99997. Each call steps the state, so one draw more or less shifts the rest of the row's
    // noise.
    float ziehe() {
        zustand = zustand * 6364136223846793005ull + 1442695040888963407ull;
        // Bits 33 to 48 are taken because the low bits of a generator with a power-of-two modulus
        // repeat after short periods.
        return static_cast<float>((zustand >> 33) & 0xFFFFu) / 32768.0f - 1.0f;
    }
};

// A phase accumulator advanced before each sample is computed.
struct Osz {
    // Counted in cycles, not radians, and not wrapped at 1. perc reads 2.4 times this phase and
    // effekt reads half of it; both would jump at each cycle if it wrapped.
    float phi = 0.0f;
    float fs;
    explicit Osz(float f) : fs(f) {}
    // Summing f / fs keeps the wave continuous while f changes between samples, which computing f
    // * t would not. The first value returned is f / fs, not 0.
    float weiter(float f) {
        phi += f / fs;
        return phi;
    }
};

float saw(float phi) {
    return 2.0f * (phi - std::floor(phi + 0.5f));
}
// +a in the first half of the cycle, -a in the second: phase 1.25 gives a, 1.75 gives -a.
float sq(float phi, float a) {
    return phi - std::floor(phi) < 0.5f ? a : -a;
}
// Callers pass multiples of a time that starts at 0, so the result lies in [0, 1); a negative x
// would give a negative fraction.
float frac(float x) {
    return x - std::trunc(x);
}
float clampf(float x, float a, float b) {
    return std::min(std::max(x, a), b);
}

// Sets the coefficients of a new filter. Kinds with a moving cutoff assign k again for every
// sample and keep the same SBiquad, so the filter runs on without a restart.
SBiquad filter(SFilter::K k) {
    SBiquad b;
    b.k = k;
    return b;
}

// Int(x), truncated; none when x is not finite. Huge values stay huge.
std::optional<int> ganz(float x) {
    if (!std::isfinite(x)) return std::nullopt;
    // Casting an out-of-range float to int is undefined, hence the clamp. 2.9 becomes 2 and -0.5
    // becomes 0, while 1e20 becomes 1000000000 and so lands in a kind's fallback variant.
    return static_cast<int>(std::clamp(x, -1.0e9f, 1.0e9f));
}

// The samples of one render: its length rule, time and exponentials.
struct Lauf {
    float fs;
    std::vector<float> x;
    // 0.6 s at 48000 Hz gives 28800 samples. Anything below 8 samples, a negative length included,
    // becomes 8, so the fades in abschliessen have room at both ends.
    Lauf(float f, float laenge) : fs(f) {
        const float n = fs * laenge;
        // The cap at 2e9 keeps the cast inside the range of int.
        const int k = n >= 8.0f ? static_cast<int>(std::min(n, 2.0e9f)) : 8;
        x.assign(static_cast<std::size_t>(k), 0.0f);
    }
    int n() const { return static_cast<int>(x.size()); }
    float t(int i) const { return static_cast<float>(i) / fs; }
};

// Decay that starts at 1 and reaches about 0.37 after tau seconds; tau has to be positive.
float e(float t, float tau) {
    return std::exp(-t / tau);
}

// Longest kind-specific length we accept: the catalogue's longest is 5.1 s.
bool laengeGut(float l) {
    // Bounds the allocation: 600 s at 48000 Hz is 28.8 million samples. Negative lengths pass here
    // and get Lauf's minimum of 8 samples.
    return std::isfinite(l) && l <= 600.0f;
}

// The pitch falls from p[0] to p[1]: with 150 and 50 Hz it stands near 86.8 Hz after 35 ms. p[2]
// sets the decay, p[3] the noise click and p[4] the drive.
void kick(Lauf& a, const std::vector<float>& p, Rauschen& r) {
    Osz o(a.fs);
    for (int i = 0; i < a.n(); ++i) {
        const float t = a.t(i);
        const float f = p[1] + (p[0] - p[1]) * e(t, 0.035f);
        float x = std::sin(zweiPi * o.weiter(f)) * e(t, 0.45f * p[2]);
        // The click fades linearly to zero at 4 ms, so its end makes no step. Noise is drawn just
        // during this span.
        if (t < 0.004f) x += r.ziehe() * p[3] * (1.0f - t / 0.004f);
        a.x[i] = std::tanh(p[4] * x);
    }
}

// A tone that drops from 1.5 times p[0] to p[0], plus high-passed noise drawn once per sample.
void snare(Lauf& a, const std::vector<float>& p, Rauschen& r) {
    SBiquad hp = filter(SFilter::hochpass(1800.0f, 0.7f, a.fs));
    Osz o(a.fs);
    for (int i = 0; i < a.n(); ++i) {
        const float t = a.t(i);
        const float n = r.ziehe();
        const float ton =
            0.8f * std::sin(zweiPi * o.weiter(p[0] * (1.0f + 0.5f * e(t, 0.02f)))) * e(t, 0.07f);
        const float h = hp.tick(n);
        // One noise signal under two decays: a body whose length follows p[2] and a 10 ms snap
        // weighted by p[3].
        a.x[i] = ton + 1.4f * p[1] * h * (e(t, 0.4f * p[2]) + 0.5f * p[3] * e(t, 0.01f));
    }
}

// p[0] is a spacing in milliseconds. With 10, short bursts start at 0, 10 and 20 ms and the longer
// tail at 30 ms; the envelopes add up where they overlap.
void clap(Lauf& a, const std::vector<float>& p, Rauschen& r) {
    SBiquad bp = filter(SFilter::bandpass(1400.0f + 1600.0f * p[2], 1.2f, a.fs));
    const float d = p[0] / 1000.0f;
    for (int i = 0; i < a.n(); ++i) {
        const float t = a.t(i);
        float huelle = 0.0f;
        for (int k = 0; k < 3; ++k) {
            const float kd = static_cast<float>(k) * d;
            if (t >= kd) huelle += 0.7f * std::exp(-(t - kd) / 0.006f);
        }
        if (t >= 3.0f * d) huelle += std::exp(-(t - 3.0f * d) / (0.35f * p[1]));
        a.x[i] = 1.8f * huelle * bp.tick(r.ziehe());
    }
}

// Six square waves at unrelated pitches, from 1332.5 Hz (6.5 * 205) to 4647.5 Hz, mixed with
// noise. p[1] raises the high-pass cutoff and p[0] lengthens the decay.
void hat(Lauf& a, const std::vector<float>& p, Rauschen& r) {
    SBiquad hp = filter(SFilter::hochpass(3500.0f + 4500.0f * p[1], 0.7f, a.fs));
    static constexpr float basis[6] = {205.0f, 301.0f, 369.0f, 421.0f, 593.0f, 715.0f};
    Osz o[6] = {Osz(a.fs), Osz(a.fs), Osz(a.fs), Osz(a.fs), Osz(a.fs), Osz(a.fs)};
    for (int i = 0; i < a.n(); ++i) {
        const float t = a.t(i);
        float summe = 0.0f;
        for (int k = 0; k < 6; ++k)
            summe += sq(o[k].weiter(6.5f * basis[k]), 1.0f);
        const float ein = 0.12f * summe + 0.6f * r.ziehe();
        a.x[i] = hp.tick(ein) * e(t, 0.5f * p[0]);
    }
}

// The pitch starts at 1.7 times p[0] and settles with a 40 ms decay: for 100 Hz it is about 126 Hz
// after 40 ms.
void tom(Lauf& a, const std::vector<float>& p, Rauschen& r) {
    Osz o(a.fs);
    for (int i = 0; i < a.n(); ++i) {
        const float t = a.t(i);
        const float phi = o.weiter(p[0] * (1.0f + 0.7f * e(t, 0.04f)));
        const float n = r.ziehe();
        a.x[i] = std::sin(zweiPi * phi) * e(t, 0.5f * p[1]) + 0.05f * n * e(t, 0.01f);
    }
}

float percLaenge(int v) {
    static constexpr float l[7] = {0.12f, 0.6f, 0.28f, 0.32f, 0.14f, 0.45f, 0.12f};
    // Numbers outside 0 to 5 share slot 6, the same mapping perc makes, so length and sound belong
    // to the same variant.
    return l[v >= 0 && v <= 5 ? v : 6];
}

void perc(Lauf& a, int v, Rauschen& r) {
    if (v < 0 || v > 5) v = 6;
    Osz o(a.fs), o2(a.fs);
    // Variants 0, 3 and 4 do not tick this filter, so it gets no coefficients for them.
    SBiquad f;
    if (v == 1) f = filter(SFilter::bandpass(820.0f, 3.0f, a.fs));
    if (v == 2) f = filter(SFilter::bandpass(7500.0f, 0.9f, a.fs));
    if (v == 5) f = filter(SFilter::hochpass(6000.0f, 0.7f, a.fs));
    if (v == 6) f = filter(SFilter::bandpass(2800.0f, 2.0f, a.fs));
    for (int i = 0; i < a.n(); ++i) {
        const float t = a.t(i);
        float s = 0.0f;
        switch (v) {
        case 0: {
            const float phi = o.weiter(1750.0f);
            // The second partial lies at 4200 Hz, 2.4 times the first, and is read from the same
            // phase.
            const float ton = (std::sin(zweiPi * phi) + 0.6f * std::sin(2.4f * zweiPi * phi)) * e(t, 0.012f);
            s = ton + 0.4f * r.ziehe() * e(t, 0.004f);
            break;
        }
        case 1: {
            const float x = sq(o.weiter(800.0f), 1.0f) + sq(o2.weiter(540.0f), 1.0f);
            s = 3.0f * f.tick(x) * (0.7f * e(t, 0.02f) + 0.5f * e(t, 0.14f));
            break;
        }
        case 2: {
            // Rises linearly for 50 ms, then decays from 1; both pieces meet at 1, so there is no
            // step.
            const float h = t < 0.05f ? t / 0.05f : std::exp(-(t - 0.05f) / 0.07f);
            s = 2.0f * f.tick(r.ziehe()) * h;
            break;
        }
        case 3: {
            const float ton =
                std::sin(zweiPi * o.weiter(330.0f * (1.0f + 0.35f * e(t, 0.02f)))) * e(t, 0.09f);
            s = ton + 0.15f * r.ziehe() * e(t, 0.005f);
            break;
        }
        case 4:
            s = std::sin(zweiPi * o.weiter(2500.0f)) * e(t, 0.018f);
            break;
        case 5: {
            const float phi = o.weiter(9000.0f);
            const float ein = 0.7f * r.ziehe() + sq(phi, 0.2f);
            // The 38 Hz term swings the level between 0.2 and 1 underneath the decay.
            s = 1.6f * f.tick(ein) * (0.6f + 0.4f * std::sin(zweiPi * 38.0f * t)) * e(t, 0.16f);
            break;
        }
        default:
            s = 3.0f * f.tick(r.ziehe()) * e(t, 0.022f) + 0.3f * std::sin(zweiPi * 1100.0f * t) * e(t, 0.01f);
            break;
        }
        a.x[i] = s;
    }
}

// The pitch starts at (1 + 2 * p[3]) times p[0] and drops to p[0]. The fixed 0.02 in the decay
// keeps the drop from becoming instant on very short notes.
void bass(Lauf& a, const std::vector<float>& p) {
    Osz o(a.fs);
    for (int i = 0; i < a.n(); ++i) {
        const float t = a.t(i);
        const float g = 1.0f + 2.0f * p[3] * e(t, 0.06f * p[1] + 0.02f);
        const float phi = o.weiter(g * p[0]);
        // The 4 ms ramp avoids a click; the decay counts from its end and so begins at exactly 1.
        const float h = t < 0.004f ? t / 0.004f : std::exp(-(t - 0.004f) / (0.55f * p[1]));
        a.x[i] = std::tanh(p[2] * h * std::sin(zweiPi * phi));
    }
}

// Sweeps between p[0] and p[1] at p[2] sweeps per second. Interpolating by powers makes equal
// steps of s equal musical intervals: from 400 to 1600 Hz, s = 0.5 gives 800.
void sirene(Lauf& a, const std::vector<float>& p, float laenge, bool sinus) {
    Osz o(a.fs);
    for (int i = 0; i < a.n(); ++i) {
        const float t = a.t(i);
        // The sine starts halfway between the two pitches. The absolute sawtooth is a triangle
        // that starts at p[0], reaches p[1] half a period later and returns.
        float s = sinus ? 0.5f + 0.5f * std::sin(zweiPi * p[2] * t) : std::fabs(saw(p[2] * t));
        s = clampf(s, 0.0f, 1.0f);
        const float phi = o.weiter(p[0] * std::pow(p[1] / p[0], s));
        // render makes laenge p[3] + 0.2, so the closing 0.2 s fade begins at p[3].
        const float h = std::min(t / 0.03f, 1.0f) * clampf((laenge - t) / 0.2f, 0.0f, 1.0f);
        a.x[i] = h * (0.7f * std::sin(zweiPi * phi) + 0.3f * saw(phi));
    }
}

// Unlisted variants get 1.7 s, matching the last branch of the envelope in horn.
float hornLaenge(int v) {
    return v == 1 ? 1.5f : v == 2 ? 0.7f : v == 3 ? 1.8f : 1.7f;
}

void horn(Lauf& a, const std::vector<float>& p, int v) {
    Osz o1(a.fs), o2(a.fs), o3(a.fs), o4(a.fs);
    // One blast: 20 ms of attack over a 0.9 s decay. Variant 1 plays it twice.
    auto an = [](float u) { return std::min(u / 0.02f, 1.0f) * std::exp(-u / 0.9f); };
    static constexpr float stufen[3] = {1.0f, 1.26f, 1.5f};
    for (int i = 0; i < a.n(); ++i) {
        const float t = a.t(i);
        float f = p[0];
        // Three notes of 0.6 s: root, major third, fifth. The min keeps the index at 2 should
        // rounding carry t / 0.6 to 3 at the end.
        if (v == 3) f = p[0] * stufen[std::min(static_cast<int>(t / 0.6f), 2)];
        // Slight detuning makes the voices beat: at 200 Hz the second and third run at 200.8 and
        // 199.2. The fourth sits about an octave higher.
        const float ton =
            std::tanh(1.6f * (0.6f * saw(o1.weiter(f)) + 0.6f * saw(o2.weiter(1.004f * f)) +
                              0.6f * saw(o3.weiter(0.996f * f)) + 0.4f * saw(o4.weiter(2.003f * f))));
        float h;
        if (v == 1) {
            h = t < 0.55f ? an(t) : t < 0.75f ? 0.0f : an(t - 0.75f);
        } else if (v == 2) {
            h = std::min(t / 0.015f, 1.0f) * std::exp(-t / 0.3f);
        } else if (v == 3) {
            // Restarts the envelope every 0.6 s, in step with the note change above; the two
            // numbers have to stay equal.
            const float u = std::fmod(t, 0.6f);
            h = std::min(u / 0.02f, 1.0f) * std::exp(-2.0f * u);
        } else {
            h = std::min(t / 0.02f, 1.0f);
            if (t >= 1.2f) h *= std::exp(-(t - 1.2f) / 0.15f);
        }
        a.x[i] = h * ton;
    }
}

// Glides from p[0] to p[1] within p[2] seconds and holds p[1] for the tail. From 4000 to 250 Hz
// the halfway point is 1000. p[3] scales a 28 Hz vibrato of up to 12 percent at 1.
void laser(Lauf& a, const std::vector<float>& p) {
    Osz o(a.fs);
    for (int i = 0; i < a.n(); ++i) {
        const float t = a.t(i);
        const float u = t / p[2] < 1.0f ? t / p[2] : 1.0f;
        const float f =
            p[0] * std::pow(p[1] / p[0], u) * (1.0f + 0.12f * p[3] * std::sin(zweiPi * 28.0f * t));
        const float phi = o.weiter(f);
        a.x[i] =
            (0.5f * std::sin(zweiPi * phi) + sq(phi, 0.5f)) * std::min(t / 0.003f, 1.0f) * e(t, 0.9f * p[2]);
    }
}

// Noise through a sweeping band-pass, with a sine an octave below the sweep. The glide from p[1]
// to p[2] takes p[0] seconds; the remaining 0.1 s holds the end pitch.
void riser(Lauf& a, const std::vector<float>& p, float laenge, Rauschen& r) {
    Osz o(a.fs);
    SBiquad bp;
    const float d = p[0];
    for (int i = 0; i < a.n(); ++i) {
        const float t = a.t(i);
        const float u = std::min(t / d, 1.0f);
        const float f = p[1] * std::pow(p[2] / p[1], u);
        // The centre is held between 60 Hz and 0.4 of the sample rate, 19200 Hz at 48000, which
        // keeps it below half the rate.
        bp.k = SFilter::bandpass(std::max(std::min(f, 0.4f * a.fs), 60.0f), 1.5f, a.fs);
        const float h = bp.tick(r.ziehe());
        const float phi = o.weiter(0.5f * f);
        // A falling sweep fades out as it goes. A rising one swells from 0.1 to 1 and is faded
        // during the last 0.1 s.
        const float huelle = p[1] > p[2] ? std::min(t / 0.01f, 1.0f) * (1.0f - u)
                                         : (0.1f + 0.9f * u * u) * clampf((laenge - t) / 0.1f, 0.0f, 1.0f);
        // p[3] shifts the mix: at 0 only the sine sounds, at 1 the noise has weight 2.5 and the
        // sine 0.25.
        a.x[i] = huelle * (2.5f * p[3] * h + 0.5f * (1.0f - 0.5f * p[3]) * std::sin(zweiPi * phi));
    }
}

void impact(Lauf& a, const std::vector<float>& p, Rauschen& r) {
    SBiquad lpa = filter(SFilter::tiefpass(400.0f, 0.7f, a.fs));
    SBiquad lpb = filter(SFilter::tiefpass(120.0f, 0.7f, a.fs));
    Osz o(a.fs);
    for (int i = 0; i < a.n(); ++i) {
        const float t = a.t(i);
        const float boom =
            std::sin(zweiPi * o.weiter(p[1] * (1.0f + 2.5f * e(t, 0.08f)))) * e(t, 0.35f * p[0]);
        // Two named draws fix their order; inside one sum C++ leaves open which operand is
        // evaluated first, and the two filters could swap their noise.
        const float na = r.ziehe();
        const float nb = r.ziehe();
        a.x[i] = boom +
                 p[2] * (2.0f * lpa.tick(na) * e(t, 0.12f * p[0]) + 3.0f * lpb.tick(nb) * e(t, 0.3f * p[0]));
    }
}

// Notes are semitones above p[0]: with 220 Hz, 7 semitones give about 329.6 Hz. p[2] sets the
// decay and p[3] how far the filter opens.
void stab(Lauf& a, const std::vector<float>& p, int c) {
    static constexpr float akkorde[5][4] = {
        {0, 4, 7, 12}, {0, 3, 7, 12}, {0, 4, 7, 10}, {0, 7, 12, 19}, {0, 12, 0, 0}};
    c = std::clamp(c, 0, 4);
    float f[4];
    for (int j = 0; j < 4; ++j)
        f[j] = p[0] * std::pow(2.0f, akkorde[c][j] / 12.0f);
    // Two oscillators per note, 0.3 percent above and below it: note j uses o[2j] and o[2j + 1].
    Osz o[8] = {Osz(a.fs), Osz(a.fs), Osz(a.fs), Osz(a.fs), Osz(a.fs), Osz(a.fs), Osz(a.fs), Osz(a.fs)};
    SBiquad lp;
    for (int i = 0; i < a.n(); ++i) {
        const float t = a.t(i);
        float summe = 0.0f;
        for (int j = 0; j < 4; ++j) {
            summe += saw(o[2 * j].weiter(1.003f * f[j]));
            summe += saw(o[2 * j + 1].weiter(0.997f * f[j]));
        }
        const float mix = 0.14f * summe;
        // The cutoff closes from 400 + 6000 * p[3] towards 400 Hz, twice as fast as the sound
        // fades, so the tail grows duller.
        lp.k =
            SFilter::tiefpass(std::min(400.0f + 6000.0f * p[3] * e(t, 0.5f * p[2]), 0.4f * a.fs), 1.1f, a.fs);
        a.x[i] = lp.tick(mix) * std::min(t / 0.004f, 1.0f) * e(t, p[2]);
    }
}

float effektLaenge(int v) {
    static constexpr float l[17] = {0.6f, 1.3f, 1.1f, 1.2f, 0.3f, 0.9f, 0.35f, 1.0f, 1.2f,
                                    0.8f, 0.7f, 0.6f, 0.9f, 2.2f, 0.5f, 0.12f, 1.8f};
    // Numbers outside the table get 2 s, the length of the default case in effekt.
    return v >= 0 && v <= 16 ? l[v] : 2.0f;
}

// v selects a fixed recipe. Many envelopes are cut to the lengths in effektLaenge, so a changed
// length there needs a look at the case here.
void effekt(Lauf& a, int v, float laenge, Rauschen& r) {
    if (v < 0 || v > 16) v = 17;
    Osz o(a.fs), ob(a.fs), oc(a.fs);
    SBiquad f1, f2;
    if (v == 0 || v == 9) f1 = filter(SFilter::tiefpass(3500.0f, 0.7f, a.fs));
    if (v == 3) {
        f1 = filter(SFilter::hochpass(3000.0f, 0.7f, a.fs));
        f2 = filter(SFilter::tiefpass(200.0f, 0.7f, a.fs));
    }
    for (int i = 0; i < a.n(); ++i) {
        const float t = a.t(i);
        float s = 0.0f;
        switch (v) {
        case 0:
        case 9: {
            const float w = v == 0 ? 1.5f * std::sin(zweiPi * 3.2f * t) + 0.25f
                                   : (1.2f - t) * std::sin(zweiPi * 5.0f * t) + 0.2f;
            // Pitch and loudness follow the same magnitude: when w crosses zero the pitch falls to
            // 180 Hz and the level factor to 0.4.
            const float betrag = std::fabs(w);
            const float phi = o.weiter(180.0f * (1.0f + 5.0f * betrag));
            const float n = r.ziehe();
            s = f1.tick(0.8f * saw(phi) + 0.15f * n) * (0.4f + 0.6f * std::min(2.0f * betrag, 1.0f)) *
                e(t, 0.7f);
            break;
        }
        case 1: {
            // Stops at 0 after 1.2 s; without the max the square would grow again in the last 0.1
            // s.
            const float g = std::max(1.0f - t / 1.2f, 0.0f);
            const float c = g * g;
            const float phi = o.weiter(260.0f * c);
            const float x = 0.6f * saw(phi) + 0.3f * std::sin(2.0f * zweiPi * phi);
            s = x * std::min(6.0f * c, 1.0f);
            break;
        }
        case 2: {
            // Nine downward sweeps a second, each starting at 3200 Hz and reaching 0.15 of that,
            // while the whole slows and fades.
            const float rr = frac(9.0f * t);
            const float phi = o.weiter(3200.0f * std::pow(0.15f, rr) * (1.0f - 0.5f * t));
            s = (0.5f * std::sin(zweiPi * phi) + 0.3f * saw(phi)) * (1.0f - t / 1.1f);
            break;
        }
        case 3:
            if (t < 0.8f) {
                const float n = r.ziehe();
                s = f1.tick(n) * (0.25f + 0.2f * std::sin(zweiPi * 25.0f * t)) * (0.2f + t / 0.8f);
            } else {
                // The second part counts from its own start, so the 55 Hz thump begins at full
                // level.
                const float u = t - 0.8f;
                const float n = r.ziehe();
                s = (std::sin(zweiPi * 55.0f * u) + 6.0f * f2.tick(n)) * std::exp(-u / 0.12f);
            }
            break;
        case 4:
        case 5: {
            // k equals the variant's length in effektLaenge, 0.3 or 0.9 s, and stretches both
            // pitch drop and decay.
            const float k = v == 4 ? 0.3f : 0.9f;
            const float phi = o.weiter(120.0f + 2500.0f * e(t, 0.3f * k));
            s = std::sin(zweiPi * phi + 5.0f * std::sin(zweiPi * 90.0f * t)) * e(t, 0.5f * k);
            break;
        }
        case 6:
            if (t < 0.13f) {
                s = 0.9f * std::sin(zweiPi * 1400.0f * t) * e(t, 0.09f);
            } else if (t >= 0.18f) {
                // Second beep, after 50 ms of silence; its 0.17 s end where the variant's 0.35 s
                // end.
                const float u = t - 0.18f;
                s = u < 0.17f ? 0.9f * std::sin(zweiPi * 1050.0f * t) * std::exp(-u / 0.09f) : 0.0f;
            }
            break;
        case 7: {
            const float phi = o.weiter(48.0f + 6.0f * std::sin(zweiPi * 7.0f * t));
            f1.k =
                SFilter::tiefpass(250.0f + 900.0f * (0.5f + 0.5f * std::sin(zweiPi * 6.0f * t)), 2.0f, a.fs);
            const float y = f1.tick(1.8f * saw(phi));
            s = std::tanh(2.0f * y) * e(t, 0.8f);
            break;
        }
        case 8: {
            const float phi = o.weiter(55.0f);
            f1.k = SFilter::tiefpass(120.0f + 1400.0f * (0.5f + 0.5f * std::sin(zweiPi * 3.0f * t - 1.2f)),
                                     3.0f, a.fs);
            // Half the phase gives a square at 27.5 Hz, an octave below the sawtooth.
            const float ein = saw(phi) + sq(phi / 2.0f, 0.4f);
            s = std::tanh(1.5f * f1.tick(ein)) * std::exp(-t);
            break;
        }
        case 10: {
            const int schritt = static_cast<int>(24.0f * t);
            // Steps 0 to 4 give 3, 0, 2, 4, 1, so steps 0 and 3 are silent and the pattern repeats
            // every five. The oscillator advances through silent steps too; noise is not drawn
            // there.
            const int tor = (7 * schritt + 3) % 5;
            const float phi = o.weiter(static_cast<float>((131 * schritt) % 900 + 300));
            if (tor <= 2) {
                const float n = r.ziehe();
                s = (sq(phi, 0.5f) + 0.2f * n) * std::exp(-2.0f * (24.0f * t - static_cast<float>(schritt)));
            }
            break;
        }
        case 11: {
            const float phi = o.weiter(440.0f);
            const float x = 0.6f * saw(phi) + 0.4f * std::sin(zweiPi * phi);
            s = x * std::exp(-frac(16.0f * t) / 0.4f) * (1.0f - 0.5f * t);
            break;
        }
        case 12:
        case 13: {
            // Half a sine over the whole length: the sound starts and ends silent, and the
            // band-pass travels from 300 to 4200 Hz and back.
            const float w = std::sin(pi * t / laenge);
            f1.k = SFilter::bandpass(300.0f * std::pow(14.0f, w), 1.3f, a.fs);
            s = 3.0f * w * f1.tick(r.ziehe());
            break;
        }
        case 14: {
            const float g = frac(5.0f * t);
            const float phi = o.weiter(250.0f + 900.0f * g);
            s = std::sin(zweiPi * phi) * std::exp(-4.0f * g) * (1.0f - 0.9f * t);
            break;
        }
        case 15:
            s = std::sin(zweiPi * o.weiter(180.0f + 1200.0f * e(t, 0.012f))) * e(t, 0.02f);
            break;
        case 16: {
            const float pa = o.weiter(5430.0f);
            const float pb = ob.weiter(3520.0f);
            const float pc = oc.weiter(7120.0f);
            s = (std::sin(zweiPi * pb) + 0.6f * std::sin(zweiPi * pa) + 0.4f * std::sin(zweiPi * pc)) *
                std::exp(-2.0f * t);
            break;
        }
        default:
            s = std::sin(zweiPi * 660.0f * t + 3.2f * e(t, 0.4f) * std::sin(zweiPi * 924.0f * t)) *
                e(t, 0.7f);
            break;
        }
        a.x[i] = s;
    }
}

// Highest parameter index read for the kind plus one. The kind functions index p unchecked, so a
// new parameter has to raise its number here.
std::size_t brauchtParameter(SSynthArt art) {
    switch (art) {
    case SSynthArt::kick:
    case SSynthArt::sirene:
        return 5;
    case SSynthArt::snare:
    case SSynthArt::bass:
    case SSynthArt::laser:
    case SSynthArt::riser:
    case SSynthArt::stab:
        return 4;
    case SSynthArt::clap:
    case SSynthArt::impact:
        return 3;
    case SSynthArt::hat:
    case SSynthArt::tom:
    case SSynthArt::horn:
        return 2;
    case SSynthArt::perc:
    case SSynthArt::effekt:
        return 1;
    case SSynthArt::stimme:
        break;
    }
    return 0;
}

void abschliessen(Lauf& a) {
    // 2 ms is 96 samples at 48000 Hz. The floor of 4 and Lauf's minimum of 8 keep the two fades
    // from overlapping at very low rates.
    const int m = std::max(static_cast<int>(a.fs * 0.002f), 4);
    const int n = a.n();
    for (int i = 0; i < m && i < n; ++i) {
        const float g = static_cast<float>(i) / static_cast<float>(m);
        a.x[static_cast<std::size_t>(i)] *= g;
        a.x[static_cast<std::size_t>(n - 1 - i)] *= g;
    }
    // Measured after the fades; otherwise a peak inside a fade would leave the result below the
    // target.
    float spitze = 0.0f;
    for (float v : a.x)
        spitze = std::max(spitze, std::fabs(v));
    // A practically silent buffer stays as it is, which avoids dividing by zero and blowing up
    // rounding noise.
    if (spitze > 0.000001f) {
        const float g = 0.89f / spitze;
        for (float& v : a.x)
            v *= g;
    }
}

} // namespace

std::vector<float> SSampleSynth::render(const SSample& s, float fs) {
    if (s.art == SSynthArt::stimme) return {};
    if (!std::isfinite(fs) || fs <= 0.0f) return {};
    const auto& p = s.p;
    // Has to come before the first read of p below.
    if (p.size() < brauchtParameter(s.art)) return {};
    Rauschen r(s.nr);

    float laenge = 0.0f;
    // Variant number, truncated once and used for both length and sound. The kinds that
    // dereference it further down have already returned if it was empty.
    std::optional<int> wahl;
    switch (s.art) {
    case SSynthArt::kick:
        laenge = p[2] + 0.15f;
        break;
    case SSynthArt::snare:
        laenge = p[2] + 0.1f;
        break;
    case SSynthArt::clap:
        laenge = p[1] + 0.12f;
        break;
    case SSynthArt::hat:
        laenge = p[0] + 0.1f;
        break;
    case SSynthArt::tom:
        laenge = p[1] + 0.1f;
        break;
    case SSynthArt::perc:
        if (!(wahl = ganz(p[0]))) return {};
        laenge = percLaenge(*wahl);
        break;
    case SSynthArt::bass:
        laenge = p[1] + 0.1f;
        break;
    case SSynthArt::sirene:
        // Truncation applies before the comparison with 0, so 0.5 still picks the triangle sweep
        // and 1 the sine.
        if (!(wahl = ganz(p[4]))) return {};
        laenge = p[3] + 0.2f;
        break;
    case SSynthArt::horn:
        if (!(wahl = ganz(p[1]))) return {};
        laenge = hornLaenge(*wahl);
        break;
    case SSynthArt::laser:
        laenge = p[2] + 0.05f;
        break;
    case SSynthArt::riser:
        laenge = p[0] + 0.1f;
        break;
    case SSynthArt::impact:
        laenge = p[0];
        break;
    case SSynthArt::stab:
        if (!(wahl = ganz(p[1]))) return {};
        laenge = 2.2f * p[2] + 0.05f;
        break;
    case SSynthArt::effekt:
        if (!(wahl = ganz(p[0]))) return {};
        laenge = effektLaenge(*wahl);
        break;
    case SSynthArt::stimme:
        return {};
    }
    // Checked before Lauf allocates its samples.
    if (!laengeGut(laenge)) return {};

    Lauf a(fs, laenge);
    switch (s.art) {
    case SSynthArt::kick:
        kick(a, p, r);
        break;
    case SSynthArt::snare:
        snare(a, p, r);
        break;
    case SSynthArt::clap:
        clap(a, p, r);
        break;
    case SSynthArt::hat:
        hat(a, p, r);
        break;
    case SSynthArt::tom:
        tom(a, p, r);
        break;
    case SSynthArt::perc:
        perc(a, *wahl, r);
        break;
    case SSynthArt::bass:
        bass(a, p);
        break;
    case SSynthArt::sirene:
        sirene(a, p, laenge, *wahl != 0);
        break;
    case SSynthArt::horn:
        horn(a, p, *wahl);
        break;
    case SSynthArt::laser:
        laser(a, p);
        break;
    case SSynthArt::riser:
        riser(a, p, laenge, r);
        break;
    case SSynthArt::impact:
        impact(a, p, r);
        break;
    case SSynthArt::stab:
        stab(a, p, std::min(*wahl, 4));
        break;
    case SSynthArt::effekt:
        effekt(a, *wahl, laenge, r);
        break;
    case SSynthArt::stimme:
        break;
    }
    abschliessen(a);
    // A member is not moved implicitly on return; without the move the whole buffer would be
    // copied.
    return std::move(a.x);
}
