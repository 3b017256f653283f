/*
 * Computes the DJ sounds sample by sample from oscillators, noise and simple filters. Each
 * generator builds a mono signal, hall adds the reverb, and stereo clips it and derives the second
 * channel. aufbau renders a dry riser, appends the finished impact from einschlag and sends both
 * through stereo together. Oscillators, filters and delay lines carry state from one sample to the
 * next, so they are created anew for each rendering and must be stepped exactly once per sample,
 * in order.
 */
#include "main/djpult/SDJKlang.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double fs = SDJKlaenge::fs;
constexpr double zweiPi = 2.0 * std::numbers::pi;
// Must not be 0: the xorshift would then stay at 0 and deliver a constant −1.
constexpr std::uint32_t saat = 0x92D68CA2u;

// Truncates, so a product just below a whole number loses one sample.
int samples(double sekunden) {
    return static_cast<int>(sekunden * fs);
}

// One-pole low-pass y ← y + (x − y)·c.
struct Tiefpass {
    // Derived from the cutoff f as 1 − exp(−2π·f/fs); 4200 Hz gives about 0.4503. Larger values
    // follow the input faster.
    double c;
    double y = 0.0;
    double operator()(double x) noexcept { return y += (x - y) * c; }
};

// Sawtooth with the two-sample polynomial correction at its jump. The value
// is taken at the current phase, then the phase advances.
struct Saege {
    double phase = 0.0;
    double operator()(double dt) noexcept {
        double v = 2.0 * phase - 1.0;
        // dt is the phase step, frequency divided by fs. At phase 0 the plain saw is −1 and the
        // correction lifts it to 0, the middle of the jump, which softens aliasing.
        if (phase < dt) {
            const double u = phase / dt;
            v -= 2.0 * u - u * u - 1.0;
        } else if (phase > 1.0 - dt) {
            const double u = (phase - 1.0) / dt;
            v -= u * u + 2.0 * u + 1.0;
        }
        phase += dt;
        phase -= std::floor(phase);
        return v;
    }
};

// Feedback comb: it returns the sample from laenge steps ago and feeds it back, scaled by rueck.
// laenge must be at least 1, and rueck below 1 makes the echoes die away.
struct Kamm {
    std::vector<float> puffer;
    float rueck;
    int index = 0;
    float s = 0.0f;
    Kamm(int laenge, float r) : puffer(std::size_t(laenge), 0.0f), rueck(r) {}
    float operator()(float x) noexcept {
        const float y = puffer[std::size_t(index)];
        // Low-pass inside the loop, so high frequencies fade faster with each round.
        s += (y - s) * 0.55f;
        puffer[std::size_t(index)] = rueck * s + x;
        if (++index == int(puffer.size())) index = 0;
        return y;
    }
};

struct Allpass {
    std::vector<float> puffer;
    int index = 0;
    explicit Allpass(int laenge) : puffer(std::size_t(laenge), 0.0f) {}
    float operator()(float w) noexcept {
        const float y = puffer[std::size_t(index)];
        puffer[std::size_t(index)] = 0.5f * y + w;
        if (++index == int(puffer.size())) index = 0;
        return y - 0.5f * w;
    }
};

std::vector<float> hupeRoh() {
    std::vector<float> puffer(std::size_t(samples(1.4)), 0.0f);
    struct Stoss {
        double start, laenge;
    };
    // Three short blasts 0.04 s apart and a long one; the last ends at 1.37 s, inside the 1.4 s
    // buffer.
    constexpr Stoss stoesse[] = {{0.00, 0.13}, {0.17, 0.13}, {0.34, 0.13}, {0.52, 0.85}};
    struct Teilton {
        double f, gewicht, phase;
    };
    // The three partials near 466 Hz are slightly detuned and beat against each other, 469.6
    // against 466.2 about 3.4 times a second. The differing start phases keep their jumps from
    // coinciding.
    constexpr Teilton teiltoene[] = {{466.2, 0.30, 0.0},  {469.6, 0.24, 0.31}, {462.9, 0.24, 0.62},
                                     {932.3, 0.16, 0.13}, {587.3, 0.14, 0.47}, {233.1, 0.14, 0.80}};
    const double cHoch = 0.5233031181884569;  // 5200 Hz
    const double cTief = 0.03636599844462296; // 260 Hz
    for (const auto& st : stoesse) {
        const int anfang = samples(st.start);
        const int n = samples(st.laenge);
        const double L = st.laenge;
        // Fresh oscillators and filters per blast, so no blast inherits the state of the one
        // before.
        std::array<Saege, 6> saegen;
        for (std::size_t k = 0; k < 6; ++k)
            saegen[k].phase = teiltoene[k].phase;
        Tiefpass e1{cHoch}, e2{cHoch}, g1{cTief}, g2{cTief};
        for (int i = 0; i < n; ++i) {
            const std::size_t ziel = std::size_t(anfang + i);
            const double tau = i / fs;
            // Pitch factor: starts 5.5 % sharp, settles within a few times 25 ms, and sinks by up
            // to 3.5 % over the last 90 ms.
            const double h =
                1.0 + 0.055 * std::exp(-tau / 0.025) - 0.035 * std::max((tau - (L - 0.09)) / 0.09, 0.0);
            double s = 0.0;
            for (std::size_t k = 0; k < 6; ++k)
                s += teiltoene[k].gewicht * saegen[k](teiltoene[k].f * h / fs);
            const double o = std::tanh(3.2 * s);
            const double e = e2(e1(o));
            const double g = g2(g1(e));
            // Taking away most of the part below about 260 Hz thins the bass.
            const double ton = (e - 0.8 * g) * 0.75;
            // 6 ms rise and 25 ms fall, so a blast neither starts nor ends with a click.
            const double huelle = std::min(tau / 0.006, 1.0) * std::min((L - tau) / 0.025, 1.0);
            if (ziel < puffer.size()) puffer[ziel] += float(ton * huelle);
        }
    }
    return SDJKlaenge::hall(puffer, 0.22f, 0.5);
}

std::vector<float> sireneRoh() {
    const int n = 145530; // 3.3 s
    std::vector<float> x(static_cast<std::size_t>(n));
    Saege a, b;
    const double c = 0.4503087932432348; // 4200 Hz
    Tiefpass t1{c}, t2{c};
    for (int i = 0; i < n; ++i) {
        const double t = i / fs;
        // Position within a 1.1 s sweep, 0 to 1; the 3.3 s hold three sweeps.
        double d = t / 1.1;
        d -= std::floor(d);
        // Rises from 0 to 1 over the first 55 % and falls back over the rest; both cosine pieces
        // meet at 1, and the wrap happens at 0, so the pitch never jumps.
        const double w = d < 0.55 ? 0.5 - 0.5 * std::cos(std::numbers::pi * d / 0.55)
                                  : 0.5 + 0.5 * std::cos(std::numbers::pi * (d - 0.55) / 0.45);
        // Interpolates by ratio, which sounds even: w = 0.5 gives about 964 Hz, not 1060.
        const double f = 620.0 * std::pow(1500.0 / 620.0, w);
        // Read before a() advances the phase, so the sine below belongs to the same sample as the
        // saw.
        const double phaseF = a.phase;
        const double mix = 0.55 * a(f / fs) + 0.45 * b(1.006 * f / fs);
        const double v = std::tanh((0.5 * std::sin(zweiPi * phaseF) + mix) * 1.8);
        const double y = t2(t1(v));
        x[std::size_t(i)] = float(y * 0.62 * std::min(t / 0.04, 1.0) * std::min((3.3 - t) * 4.0, 1.0));
    }
    return SDJKlaenge::hall(x, 0.28f, 0.6);
}

std::vector<float> laserRoh() {
    std::vector<float> x(39690, 0.0f);
    for (int k = 0; k < 4; ++k) {
        // Shots start 0.17 s apart and last 7056 samples, 0.16 s, so they do not overlap.
        const int anfang = static_cast<int>(k * 0.17 * fs);
        double phase = 0.0;
        for (int i = 0; i < 7056; ++i) {
            const std::size_t ziel = std::size_t(anfang + i);
            const double tau = i / fs;
            const double v =
                0.55 * std::sin(zweiPi * phase) * std::exp(-tau / 0.08) * std::min(tau / 0.002, 1.0);
            // The falling frequency, 2720 Hz down towards 120 Hz, is summed up as phase; this
            // keeps the sine continuous while the pitch changes.
            phase += (2600.0 * std::exp(-tau / 0.045) + 120.0) / fs;
            if (ziel < x.size()) x[ziel] += float(v);
        }
    }
    return SDJKlaenge::hall(x, 0.30f, 0.4);
}

} // namespace

const std::array<SDJKlang, 4>& SDJKlaenge::allCases() {
    static constexpr std::array<SDJKlang, 4> alle{SDJKlang::hupe, SDJKlang::sirene, SDJKlang::laser,
                                                  SDJKlang::einschlag};
    return alle;
}

std::string_view SDJKlaenge::rawValue(SDJKlang k) {
    switch (k) {
    case SDJKlang::hupe:
        return "hupe";
    case SDJKlang::sirene:
        return "sirene";
    case SDJKlang::laser:
        return "laser";
    case SDJKlang::einschlag:
        return "einschlag";
    }
    // Reached just for a value outside the enum.
    return "hupe";
}

std::optional<SDJKlang> SDJKlaenge::ausRawValue(std::string_view text) {
    for (SDJKlang k : allCases())
        if (rawValue(k) == text) return k;
    return std::nullopt;
}

std::vector<float> SDJKlaenge::hall(const std::vector<float>& x, float anteil, double nachklang) {
    // A negative nachklang adds no tail.
    const std::size_t n = x.size() + std::size_t(std::max(0, static_cast<int>(nachklang * fs)));
    std::vector<float> aus(n);
    // Four combs run in parallel with unequal lengths, so their echoes do not fall together; 1557
    // samples are about 35 ms.
    Kamm kaemme[] = {{1557, 0.80f}, {1617, 0.79f}, {1491, 0.81f}, {1422, 0.78f}};
    Allpass a1(225), a2(556);
    for (std::size_t i = 0; i < n; ++i) {
        // Past the end of x the combs get zeros and ring out; this is the tail.
        const float ein = i < x.size() ? x[i] : 0.0f;
        float nass = 0.0f;
        for (auto& k : kaemme)
            nass += 0.25f * k(ein);
        nass = a2(a1(nass));
        // With anteil 0.30 the mix is 0.85 dry plus 0.30 wet.
        aus[i] = ein * (1.0f - 0.5f * anteil) + nass * anteil;
    }
    // The fade covers the last 0.15 s, counted from the end: j = 0 is the last sample. A shorter
    // signal is faded over its whole length.
    const std::size_t m = std::min<std::size_t>(n, 6615);
    for (std::size_t j = 0; j < m; ++j)
        aus[n - 1 - j] *= float(j) / 6615.0f;
    return aus;
}

SDJStereo SDJKlaenge::stereo(const std::vector<float>& x) {
    const std::size_t n = x.size();
    SDJStereo s;
    s.links.resize(n);
    // Small values pass almost unchanged, while 0.8 becomes about 0.61.
    for (std::size_t i = 0; i < n; ++i)
        s.links[i] = float(0.8 * std::tanh(double(x[i]) / 0.8));
    // Limits the shift for short input: with 200 samples or fewer the right channel stays silent.
    // Otherwise the last 200 left samples have no counterpart on the right.
    const std::size_t d = std::min<std::size_t>(n, 200);
    s.rechts.assign(n, 0.0f);
    std::copy(s.links.begin(), s.links.begin() + std::ptrdiff_t(n - d), s.rechts.begin() + std::ptrdiff_t(d));
    return s;
}

std::vector<float> SDJKlaenge::einschlag() {
    const int n = 97020; // 2.2 s
    std::vector<float> x(static_cast<std::size_t>(n));
    SDJRauschen rauschen(saat);
    Tiefpass tief1{0.30956761242570374}, tief2{0.30956761242570374}; // 2600 Hz
    Tiefpass hoch1{0.4733090619970969}, hoch2{0.4733090619970969};   // 4500 Hz
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = i / fs;
        const double boom = 0.85 * std::tanh(2.6 * std::sin(zweiPi * phase)) * std::exp(-t / 0.7);
        // The boom drops from 147 Hz towards 32 Hz; the phase advances after its use, so the sine
        // starts at 0.
        phase += (115.0 * std::exp(-t / 0.11) + 32.0) / fs;
        const double r = rauschen.naechstes();
        const double tief = tief2(tief1(r)) * 1.4 * std::exp(-t / 0.09);
        // Subtracting the low-passed noise leaves the highs. Both bands share one draw r per
        // sample.
        const double hoch = (r - hoch2(hoch1(r))) * 0.3 * std::exp(-t / 0.45);
        const double o = std::tanh(1.25 * (boom + tief + hoch));
        x[std::size_t(i)] = float(0.8 * o * std::min(t / 0.0015, 1.0) * std::min((2.2 - t) / 0.2, 1.0));
    }
    return hall(x, 0.30f, 0.6);
}

SDJStereo SDJKlaenge::erzeuge(SDJKlang k) {
    switch (k) {
    case SDJKlang::hupe:
        return stereo(hupeRoh());
    case SDJKlang::sirene:
        return stereo(sireneRoh());
    case SDJKlang::laser:
        return stereo(laserRoh());
    case SDJKlang::einschlag:
        return stereo(einschlag());
    }
    return {};
}

SDJStereo SDJKlaenge::aufbau(double sekunden, double schlag) {
    // Non-finite input is replaced before the clamp, so infinity gives 1 s, not 20.
    const double c = std::clamp(std::isfinite(sekunden) ? sekunden : 1.0, 1.0, 20.0);
    const double b = std::clamp(std::isfinite(schlag) ? schlag : 0.25, 0.25, 1.2);
    const int n = static_cast<int>(fs * c);
    std::vector<float> x(static_cast<std::size_t>(n));
    SDJRauschen rauschen(saat);
    Tiefpass wasch{0.0};
    double tonPhase = 0.0;
    SDJTrefferRaster raster;
    for (int i = 0; i < n; ++i) {
        const double t = i / fs;
        const double p = t / c;
        const double r = rauschen.naechstes();
        // The cutoff climbs from 300 towards 7300 Hz and must be set before wasch runs in the next
        // line, as the filter starts with c = 0.
        wasch.c = 1.0 - std::exp(-zweiPi * (300.0 + 7000.0 * p * p) / fs);
        const double welle = (r - wasch(r)) * 0.2 * p * p;
        const double ton = 0.1 * (2.0 * tonPhase - 1.0) * p;
        // The tone climbs from 180 towards 1260 Hz; halfway it is at about 476 Hz.
        tonPhase += 180.0 * std::pow(7.0, p) / fs;
        tonPhase -= std::floor(tonPhase);
        // Once per sample and in this order: takt, seit, weiter. With b = 0.5 s the hits come
        // every 0.5, 0.25, 0.125 and finally 0.0625 s.
        raster.takt(t, [&] {
            const double m = p < 0.4 ? 1.0 : p < 0.65 ? 0.5 : p < 0.85 ? 0.25 : 0.125;
            return m * b;
        });
        const double e = raster.seit();
        const double schlagTon =
            (0.3 * p + 0.18) * std::exp(-e / 0.035) * (0.5 * std::sin(zweiPi * 190.0 * e) + 0.7 * r);
        raster.weiter();
        x[std::size_t(i)] = float(ton + welle + schlagTon);
    }
    // A fade of about 4 ms brings the riser to 0 where the impact, which also starts at 0, is
    // joined on.
    const int m = std::min(n, 176);
    for (int j = 0; j < m; ++j)
        x[std::size_t(n - 1 - j)] *= float(j) / 176.0f;
    const auto knall = einschlag();
    x.insert(x.end(), knall.begin(), knall.end());
    return stereo(x);
}
