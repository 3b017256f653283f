/*
 * Synthesizes the build-up sounds sample by sample, and holds the table of their names, symbols
 * and help texts. The generators share one scheme: t is the time in seconds, p = t / d runs from 0
 * towards 1, and pitch, level and hit rate are functions of p. Wirbel, sog and rakete produce a
 * mono riser that erzeuge() fades, levels and joins to an impact sound. Hochdruck and feuer
 * instead mix their layer in place over the finished stereo sound of SDJKlaenge::aufbau().
 */
#include "main/djpult/SDJAufbauKlang.h"

#include "main/djpult/SDJPegel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double fs = SDJKlaenge::fs;
constexpr double zweiPi = 2.0 * std::numbers::pi;
// Each generator starts its noise from this fixed seed rather than from a clock, so a repeated
// call begins from the same state.
constexpr std::uint32_t saat = 0x12345678u;

struct Daten {
    SDJAufbauArt art;
    std::string_view roh, titel, symbol, hilfe;
};

// The row order must match the enumerator values, because daten() uses the value as an index. A
// new kind needs its row at the same position, and an entry in allCases().
constexpr Daten kDaten[] = {
    {SDJAufbauArt::aufbau, "aufbau", "Aufbau", "chart.line.uptrend.xyaxis",
     "Der Klang schwillt an, Schlagzeug und Bass verschwinden kurz und knallen auf der „Eins“ zurück. "
     "Nochmal drücken bricht ab."},
    {SDJAufbauArt::wirbel, "wirbel", "Wirbel", "metronome.fill",
     "Trommelwirbel, der immer schneller wird – dann der Einschlag."},
    {SDJAufbauArt::sog, "sog", "Sog", "wind",
     "Rückwärts gezogenes Becken, das alles ansaugt – dann der Einschlag."},
    {SDJAufbauArt::rakete, "rakete", "Rakete", "paperplane.fill",
     "Ein Ton schießt in die Höhe, Sirene und Rauschen dazu – dann der Einschlag."},
    {SDJAufbauArt::hochdruck, "hochdruck", "Hochdruck", "bolt.circle.fill",
     "Wie „Aufbau“, dazu breite aufsteigende Akkorde und Klatscher – dann der Einschlag."},
    {SDJAufbauArt::feuer, "feuer", "Trommelfeuer", "flame.fill",
     "Wie „Aufbau“, dazu Trommeln und Toms, die immer höher und schneller werden – dann der Einschlag."},
};

const Daten& daten(SDJAufbauArt a) {
    return kDaten[static_cast<std::size_t>(a)];
}

// One-pole low-pass: each sample moves y towards the input by the share c, where 0 holds and 1
// follows at once. For a corner frequency f the callers set c = 1 - exp(-2πf / fs); input minus
// output gives the matching high-pass.
struct Tiefpass {
    double c;
    double y = 0.0;
    double operator()(double x) noexcept { return y += (x - y) * c; }
};

// Plain sawtooth 2φ − 1 of a wrapping phase; value first, then the step.
struct Saege {
    double phase = 0.0;
    double operator()(double dt) noexcept {
        const double v = 2.0 * phase - 1.0;
        phase += dt;
        phase -= std::floor(phase);
        return v;
    }
};

// dt is in cycles per sample, that is frequency / fs. Summing it up keeps the wave continuous
// while the frequency glides; the phase is wrapped to stay within 0 to 1.
double sinusSchritt(double& phase, double dt) {
    const double v = std::sin(zweiPi * phase);
    phase += dt;
    phase -= std::floor(phase);
    return v;
}

std::vector<float> wirbel(int n, double d, double b) {
    std::vector<float> x(static_cast<std::size_t>(n));
    SDJRauschen rauschen(saat);
    SDJTrefferRaster raster;
    double bassPhase = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = i / fs;
        const double p = t / d;
        // Gap between hits, halved at each quarter of the length. With b = 0.5 s it goes 0.25,
        // 0.125, 0.0625 and 0.03125 s.
        raster.takt(t, [&] { return (p < 0.25 ? 0.5 : p < 0.5 ? 0.25 : p < 0.75 ? 0.125 : 0.0625) * b; });
        const double l = raster.seit();
        // The tone's phase comes from the time since the hit, so each stroke starts at a zero
        // crossing. Its pitch climbs from 180 to 340 Hz and its level from 0.2 to 0.75 over the
        // riser.
        const double treffer =
            (0.6 * std::sin(zweiPi * (180.0 + 160.0 * p) * l) + 0.8 * rauschen.naechstes()) *
            std::exp(-l / 0.03) * (0.55 * p + 0.2);
        raster.weiter();
        const double bass = sinusSchritt(bassPhase, (60.0 + 90.0 * p) / fs) * 0.12 * p * p;
        x[std::size_t(i)] = float(bass + treffer);
    }
    return x;
}

std::vector<float> sog(int n, double d) {
    std::vector<float> x(static_cast<std::size_t>(n));
    SDJRauschen rauschen(saat);
    Tiefpass erst{0.0}, zweit{0.02};
    double tonPhase = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = i / fs;
        const double p = t / d;
        // Overwrites the 0.0 given at construction before the filter is first used. The corner
        // opens from 500 to 9500 Hz, mostly near the end because of the cube.
        erst.c = 1.0 - std::exp(-zweiPi * (500.0 + 9000.0 * p * p * p) / fs);
        const double a = erst(rauschen.naechstes());
        // Subtracting the slower low-pass takes the bottom out of the already filtered noise and
        // leaves a band.
        const double band = a - zweit(a);
        const double ton = sinusSchritt(tonPhase, 220.0 * std::pow(3.0, p) / fs) * 0.18 * std::pow(p, 2.5) *
                           (0.6 + 0.4 * std::sin(zweiPi * t * (3.0 + 14.0 * p)));
        // The steep power holds the noise back until late: halfway its factor is about 0.09, at
        // the end 0.85.
        x[std::size_t(i)] = float(ton + 0.85 * std::pow(p, 3.2) * band);
    }
    return x;
}

std::vector<float> rakete(int n, double d) {
    std::vector<float> x(static_cast<std::size_t>(n));
    SDJRauschen rauschen(saat);
    Tiefpass zisch{0.0};
    Saege a, b;
    for (int i = 0; i < n; ++i) {
        const double t = i / fs;
        const double p = t / d;
        // The swinging factor multiplies t itself instead of feeding a summed phase, so the pitch
        // sweeps also widen as t grows.
        const double sirene =
            std::sin(zweiPi * t * (700.0 + 500.0 * std::sin(zweiPi * t * (1.0 + 5.0 * p)))) * 0.07 * p;
        // Rises exponentially from 140 to 2520 Hz. The second saw runs 0.7 % higher, so the
        // beating between the two speeds up from about 1 to 18 per second.
        const double f = 140.0 * std::pow(18.0, p);
        const double saegen = (a(f / fs) + b(1.007 * f / fs)) * 0.13 * (p + 0.25);
        zisch.c = 1.0 - std::exp(-zweiPi * (400.0 + 6000.0 * p) / fs);
        const double r = rauschen.naechstes();
        const double hiss = (r - zisch(r)) * 0.16 * p * p;
        x[std::size_t(i)] = float(sirene + saegen + hiss);
    }
    return x;
}

// Rising chord with a pump on every beat, and claps.
void hochdruck(SDJStereo& s, int n, double d, double b) {
    constexpr double basis[] = {220.0, 221.7, 261.6, 263.5, 329.6, 332.0};
    std::array<Saege, 6> saegen;
    SDJRauschen rauschen(saat);
    Tiefpass klatschTief{0.25};
    SDJTrefferRaster raster;
    for (int i = 0; i < n; ++i) {
        const double t = i / fs;
        const double p = t / d;
        // Bends the chord up by two octaves, slowly at first: 1.41 times the base pitch halfway, 4
        // times at the end.
        const double faktor = std::pow(2.0, 2.0 * p * p);
        double links = 0.0, rechts = 0.0;
        for (std::size_t k = 0; k < 6; ++k) {
            const double v = 0.055 * saegen[k](basis[k] * faktor / fs);
            // 220, 261.6, 329.6 lean left; their detuned twins lean right.
            if (k % 2 == 0) {
                links += v;
                rechts += 0.4 * v;
            } else {
                links += 0.4 * v;
                rechts += v;
            }
        }
        // The second factor is the pump: on each beat it drops to 0.35, climbs to 1 over 60 % of
        // the beat and stays there. With b = 0.5 s full level is back after 0.3 s.
        const double gain = (0.25 + 0.75 * p) * (0.35 + 0.65 * std::min(std::fmod(t, b) / (0.6 * b), 1.0));
        raster.takt(t, [&] { return (p < 0.5 ? 1.0 : p < 0.75 ? 0.5 : 0.25) * b; });
        const double o = raster.seit();
        // Clap envelope: three 10 ms bursts, each 5 ms loud and 5 ms quiet, then a decaying tail.
        // At o = 0.012 s the remainder is 0.002 s, so the second burst is in its loud half.
        const double J =
            o < 0.03 ? (std::fmod(o, 0.01) < 0.005 ? 0.6 : 0.2) : 0.5 * std::exp(-(o - 0.03) / 0.06);
        raster.weiter();
        const double r = rauschen.naechstes();
        const double klatsch = (r - klatschTief(r)) * J * 0.5;
        const std::size_t j = std::size_t(i);
        s.links[j] = std::clamp(float(double(s.links[j]) + links * gain + klatsch), -0.8f, 0.8f);
        s.rechts[j] = std::clamp(float(double(s.rechts[j]) + rechts * gain + klatsch), -0.8f, 0.8f);
    }
}

// Drums and toms rising higher and faster, panned by quarter beat.
void feuer(SDJStereo& s, int n, double d, double b) {
    SDJRauschen rauschen(saat);
    SDJTrefferRaster raster;
    double tonhoehe = 0.0;
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = i / fs;
        const double p = t / d;
        if (raster.takt(t, [&] {
                return (p < 0.3 ? 0.5 : p < 0.6 ? 0.25 : p < 0.85 ? 0.125 : 0.0833) * b;
            })) {
            // Set only when a hit falls due, so a drum keeps its base pitch while it sounds. Every
            // third eighth of a beat adds 60 Hz: with b = 0.5 s, t = 0.1875 s gives index 3 and
            // the higher tom.
            tonhoehe = 90.0 + 260.0 * p;
            if (static_cast<long long>(8.0 * t / b) % 3 == 0) tonhoehe += 60.0;
        }
        const double o = raster.seit();
        raster.weiter();
        // Each hit starts at 1.5 times its pitch and drops within milliseconds, which gives the
        // drum its attack; tanh flattens the peaks.
        const double tom =
            std::tanh(2.0 * sinusSchritt(phase, (1.0 + 0.5 * std::exp(-o / 0.012)) * tonhoehe / fs));
        const double u = (0.32 * p + 0.18) * (0.5 * rauschen.naechstes() * std::exp(-o / 0.015) +
                                              0.7 * tom * std::exp(-o / 0.06));
        // Alternates the louder side: with b = 0.5 s the left leads for 0.125 s, then the right,
        // the other side getting 0.55 of the level.
        const bool gerade = static_cast<long long>(4.0 * t / b) % 2 == 0;
        const std::size_t j = std::size_t(i);
        s.links[j] = std::clamp(float(double(s.links[j]) + (gerade ? u : 0.55 * u)), -0.8f, 0.8f);
        s.rechts[j] = std::clamp(float(double(s.rechts[j]) + (gerade ? 0.55 * u : u)), -0.8f, 0.8f);
    }
}

} // namespace

const std::array<SDJAufbauArt, 6>& SDJAufbauArten::allCases() {
    static constexpr std::array<SDJAufbauArt, 6> alle{SDJAufbauArt::aufbau,    SDJAufbauArt::wirbel,
                                                      SDJAufbauArt::sog,       SDJAufbauArt::rakete,
                                                      SDJAufbauArt::hochdruck, SDJAufbauArt::feuer};
    return alle;
}

std::string_view SDJAufbauArten::rawValue(SDJAufbauArt a) {
    return daten(a).roh;
}

std::optional<SDJAufbauArt> SDJAufbauArten::ausRawValue(std::string_view text) {
    // Compares the stored key exactly, not the title: "feuer" is found, "Trommelfeuer" gives
    // nullopt.
    for (const auto& d : kDaten)
        if (d.roh == text) return d.art;
    return std::nullopt;
}

std::string_view SDJAufbauArten::titel(SDJAufbauArt a) {
    return daten(a).titel;
}

std::string_view SDJAufbauArten::symbol(SDJAufbauArt a) {
    return daten(a).symbol;
}

std::string_view SDJAufbauArten::hilfe(SDJAufbauArt a) {
    return daten(a).hilfe;
}

SDJStereo SDJAufbauKlang::erzeuge(SDJAufbauArt art, double sekunden, double schlag) {
    // std::clamp passes NaN through, so non-finite input is replaced by the lower bound first.
    // This keeps n positive and the divisions by d and b defined.
    const double d = std::clamp(std::isfinite(sekunden) ? sekunden : 1.0, 1.0, 20.0);
    const double b = std::clamp(std::isfinite(schlag) ? schlag : 0.25, 0.25, 1.2);
    const int n = static_cast<int>(d * fs);
    switch (art) {
    case SDJAufbauArt::aufbau:
        return SDJKlaenge::aufbau(sekunden, schlag);
    case SDJAufbauArt::hochdruck:
    case SDJAufbauArt::feuer: {
        SDJStereo s = SDJKlaenge::aufbau(sekunden, schlag);
        // The base sound sets its own length, so the layer stops at whichever ends first.
        const int m = std::min(n, int(s.links.size()));
        if (art == SDJAufbauArt::hochdruck)
            hochdruck(s, m, d, b);
        else
            feuer(s, m, d, b);
        return s;
    }
    case SDJAufbauArt::wirbel:
    case SDJAufbauArt::sog:
    case SDJAufbauArt::rakete:
        break;
    }
    std::vector<float> steiger = art == SDJAufbauArt::wirbel ? wirbel(n, d, b)
                                 : art == SDJAufbauArt::sog  ? sog(n, d)
                                                             : rakete(n, d);
    // Fades the last 176 samples linearly to exactly 0 (j = 88 gives one half), so the riser
    // doesn't click where the impact is attached.
    const int m = std::min(n, 176);
    for (int j = 0; j < m; ++j)
        steiger[std::size_t(n - 1 - j)] *= float(j) / 176.0f;
    // The riser is still mono, so it goes in as both channels and one is taken back. Only the
    // riser is levelled here; the impact is appended as it comes.
    steiger = SDJPegel::laut(steiger, steiger, 0.17).links;
    const SDJStereo knall = SDJKlaenge::erzeuge(SDJKlang::einschlag);
    SDJStereo s;
    s.links = steiger;
    s.rechts = steiger;
    s.links.insert(s.links.end(), knall.links.begin(), knall.links.end());
    s.rechts.insert(s.rechts.end(), knall.rechts.begin(), knall.rechts.end());
    // Runs after joining, so the ±0.8 limit covers riser and impact alike.
    for (auto* kanal : {&s.links, &s.rechts})
        for (float& v : *kanal)
            v = std::clamp(v, -0.8f, 0.8f);
    return s;
}
