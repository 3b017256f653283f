#pragma once

// Whether a time stretcher keeps the beats on their places: a click on every
// beat over a held pad, and an onset detector that hears the click alone. The
// pad's partials stay below 2 kHz and the click rings at 5 kHz, so a fourth
// difference (which lifts 5 kHz some 40 dB above 2 kHz and 70 dB above the
// pad's body) leaves the click. Shared by the stretchers' tests and the
// stretching bench.

#include "tests/hilfe/TeiltonArtefakt.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <vector>

namespace schlagzeit {

struct Spur {
    std::vector<float> l, r;
    std::vector<float> pad;       // the pad alone, left, from padAb on
    std::vector<double> schlaege; // where each click starts, in samples
    double padAb = 0.0;           // where the pad comes in, in samples
};

// A 5 kHz burst that dies within a few ms.
inline void klickAuf(std::vector<float>& x, double lage, float pegel, double fs) {
    const auto a = static_cast<std::ptrdiff_t>(std::ceil(lage));
    const auto n = static_cast<std::ptrdiff_t>(0.008 * fs);
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        const std::ptrdiff_t k = a + i;
        if (k < 0 || k >= static_cast<std::ptrdiff_t>(x.size())) continue;
        const double t = (static_cast<double>(k) - lage) / fs;
        x[static_cast<std::size_t>(k)] +=
            pegel * static_cast<float>(std::sin(2.0 * std::numbers::pi * 5000.0 * t) * std::exp(-t / 0.0012));
    }
}

// `allein` beats of clicks alone, then `mitPad` beats with a held A minor
// seventh (eight harmonics each, all below 2 kHz) under them; the first beat
// after a quarter beat.
inline Spur spur(double fs, double bpm, int allein, int mitPad, float padPegel = 1.0f) {
    const double periode = fs * 60.0 / bpm;
    const int schlaege = allein + mitPad;
    const double laenge = (schlaege + 1) * periode;
    Spur s;
    s.padAb = (0.25 + allein - 0.5) * periode;
    const auto padLaenge = static_cast<double>(laenge - s.padAb) / fs;
    const auto pad = teilton::akkord(
        {{110.0, 0.12}, {130.81, 0.08}, {164.81, 0.08}, {196.0, 0.08}, {220.0, 0.06}}, 8, fs, padLaenge);
    s.pad = pad.l;
    s.l.assign(static_cast<std::size_t>(laenge), 0.0f);
    s.r = s.l;
    const auto ab = static_cast<std::size_t>(s.padAb);
    // The pad swells in and dies away over 50 ms, so neither end is an onset.
    const auto ein = static_cast<std::size_t>(0.05 * fs);
    const std::size_t padN = std::min(pad.l.size(), s.l.size() - std::min(ab, s.l.size()));
    for (std::size_t i = 0; i < padN; ++i) {
        const std::size_t rest = padN - i;
        const float g = padPegel * static_cast<float>(std::min({i, rest, ein})) / static_cast<float>(ein);
        s.l[ab + i] += g * pad.l[i];
        s.r[ab + i] += g * pad.r[i];
    }
    for (int k = 0; k < schlaege; ++k) {
        const double lage = (0.25 + k) * periode;
        s.schlaege.push_back(lage);
        klickAuf(s.l, lage, 0.5f, fs);
        klickAuf(s.r, lage, 0.45f, fs);
    }
    return s;
}

// Where clicks begin in x: the fourth difference's energy, averaged over
// 0.7 ms, rises through a tenth of its largest value (interpolated between
// samples); each click counts once within 0.1 s.
inline std::vector<double> einsaetze(const float* x, std::size_t n, double fs) {
    std::vector<double> e(n, 0.0);
    for (std::size_t i = 4; i < n; ++i) {
        const double d =
            static_cast<double>(x[i]) - 4.0 * x[i - 1] + 6.0 * x[i - 2] - 4.0 * x[i - 3] + x[i - 4];
        e[i] = d * d;
    }
    const auto m = static_cast<std::size_t>(std::max(1.0, 0.0007 * fs));
    std::vector<double> h(n, 0.0);
    double summe = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        summe += e[i];
        if (i >= m) summe -= e[i - m];
        h[i] = summe / static_cast<double>(m);
    }
    const double schwelle = 0.1 * *std::max_element(h.begin(), h.end());
    std::vector<double> t;
    if (!(schwelle > 0.0)) return t;
    const auto sperre = static_cast<std::size_t>(0.1 * fs);
    for (std::size_t i = 1; i < n; ++i) {
        if (h[i - 1] < schwelle && h[i] >= schwelle) {
            const double f = (schwelle - h[i - 1]) / (h[i] - h[i - 1]);
            t.push_back(static_cast<double>(i - 1) + f);
            i += sperre;
        }
    }
    return t;
}

// The median of how far the output's clicks lie from `soll` (each matched to
// the nearest within 0.2 s): a stretcher's constant latency beyond what it
// declares.
inline double versatz(const std::vector<double>& soll, const std::vector<double>& ist) {
    std::vector<double> d;
    for (double s : soll) {
        double beste = std::numeric_limits<double>::infinity();
        for (double x : ist)
            if (std::abs(x - s) < std::abs(beste)) beste = x - s;
        if (std::isfinite(beste)) d.push_back(beste);
    }
    if (d.empty()) return 0.0;
    std::nth_element(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(d.size() / 2), d.end());
    return d[d.size() / 2];
}

// The errors of the output's clicks against where they belong.
struct Abweichung {
    std::vector<double> ms; // per expected click (NaN where none came)
    int fehlend = 0;        // expected clicks with none within 30 ms
    int ueberzaehlig = 0;   // clicks in the output that belong to none
};

// `soll` are the expected output positions (samples); the output's clicks
// are matched to the nearest one.
inline Abweichung vergleiche(const std::vector<double>& soll, const std::vector<double>& ist, double fs) {
    Abweichung a;
    std::vector<char> benutzt(ist.size(), 0);
    for (double s : soll) {
        std::size_t beste = ist.size();
        for (std::size_t j = 0; j < ist.size(); ++j)
            if (std::abs(ist[j] - s) <= 0.03 * fs &&
                (beste == ist.size() || std::abs(ist[j] - s) < std::abs(ist[beste] - s)))
                beste = j;
        if (beste == ist.size()) {
            a.ms.push_back(std::numeric_limits<double>::quiet_NaN());
            ++a.fehlend;
        } else {
            benutzt[beste] = 1;
            a.ms.push_back(1000.0 * (ist[beste] - s) / fs);
        }
    }
    for (char b : benutzt)
        if (!b) ++a.ueberzaehlig;
    return a;
}

struct Statistik {
    double groesste = 0.0; // largest |error|, ms
    double mittel = 0.0;   // mean error, ms
    double sd = 0.0;       // standard deviation, ms
    double ueber5 = 0.0;   // share of clicks more than 5 ms off, %
    int zahl = 0;
};

inline Statistik statistik(const std::vector<double>& ms) {
    Statistik s;
    double summe = 0.0, quadrat = 0.0;
    int ueber = 0;
    for (double x : ms) {
        if (!std::isfinite(x)) continue;
        ++s.zahl;
        summe += x;
        quadrat += x * x;
        s.groesste = std::max(s.groesste, std::abs(x));
        if (std::abs(x) > 5.0) ++ueber;
    }
    if (s.zahl == 0) return s;
    s.mittel = summe / s.zahl;
    s.sd = std::sqrt(std::max(quadrat / s.zahl - s.mittel * s.mittel, 0.0));
    s.ueber5 = 100.0 * ueber / s.zahl;
    return s;
}

} // namespace schlagzeit
