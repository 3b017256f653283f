#pragma once

// What a recording of a DJ set at a device's monitor shows: samples at full
// scale, clicks, stretches of digital silence and the loudness curve, and per
// transition the loudness around it against the dip inside it. Pure; any thread.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace mixauswertung {

struct Stille {
    double start = 0; // seconds
    double dauer = 0;
};

struct Uebergang {
    std::string name;
    double start = 0, ende = 0; // seconds in the recording
};

struct UebergangsBild {
    std::string name;
    double start = 0, ende = 0;
    double vorher = -200, nachher = -200; // dB RMS of the tracks around it
    double tiefste = -200;                // quietest second from its start to 2 s after its end, dB RMS
    double tiefsteBei = 0;
    double unterDrei = 0; // seconds more than 3 dB below the quieter neighbour
};

struct Bild {
    double sekunden = 0;
    std::size_t vollAusschlag = 0; // samples at or above 0.999
    std::size_t knackser = 0;      // neighbour jumps above 1.2
    std::size_t spruenge = 0;      // second differences far above the local level
    std::vector<Stille> stillen;   // digital silence of at least 50 ms
    std::vector<double> kurve;     // dB RMS per half second
    std::vector<UebergangsBild> uebergaenge;
};

inline double db(double rms) {
    return rms > 1e-10 ? 20 * std::log10(rms) : -200;
}

// dB RMS of both channels of interleaved stereo over [von, bis) seconds.
inline double pegel(const std::vector<float>& x, double rate, double von, double bis) {
    const auto a = static_cast<std::size_t>(std::max(0.0, von) * rate) * 2;
    const auto b = std::min(x.size(), static_cast<std::size_t>(std::max(0.0, bis) * rate) * 2);
    if (b <= a) return -200;
    double q = 0;
    for (std::size_t i = a; i < b; ++i)
        q += double(x[i]) * x[i];
    return db(std::sqrt(q / double(b - a)));
}

// `x` interleaved stereo at `rate`.
inline Bild auswerten(const std::vector<float>& x, double rate, const std::vector<Uebergang>& uebergaenge) {
    Bild b;
    const std::size_t n = x.size() / 2;
    b.sekunden = double(n) / rate;
    for (int k = 0; k < 2; ++k) {
        // A click: a jump between neighbours, or a second difference far
        // above what the last 10 ms held.
        double huelle = 0;
        const double abfall = std::exp(-1.0 / (0.01 * rate));
        for (std::size_t i = 2; i < n; ++i) {
            const double v = x[2 * i + std::size_t(k)], v1 = x[2 * (i - 1) + std::size_t(k)],
                         v2 = x[2 * (i - 2) + std::size_t(k)];
            if (std::fabs(v) >= 0.999) ++b.vollAusschlag;
            if (std::fabs(v - v1) > 1.2) ++b.knackser;
            const double d2 = std::fabs(v - 2 * v1 + v2);
            if (d2 > 0.25 && d2 > 8 * huelle) ++b.spruenge;
            huelle = std::max(d2, huelle * abfall);
        }
    }
    // Digital silence: both channels below 1e-4 for 50 ms or more.
    std::size_t lauf = 0;
    for (std::size_t i = 0; i <= n; ++i) {
        const bool still = i < n && std::fabs(x[2 * i]) < 1e-4f && std::fabs(x[2 * i + 1]) < 1e-4f;
        if (still) {
            ++lauf;
            continue;
        }
        if (double(lauf) >= 0.05 * rate) b.stillen.push_back({double(i - lauf) / rate, double(lauf) / rate});
        lauf = 0;
    }
    for (double t = 0; t + 0.5 <= b.sekunden; t += 0.5)
        b.kurve.push_back(pegel(x, rate, t, t + 0.5));
    for (const auto& u : uebergaenge) {
        UebergangsBild ub;
        ub.name = u.name;
        ub.start = u.start;
        ub.ende = u.ende;
        ub.vorher = pegel(x, rate, u.start - 12, u.start - 2);
        ub.nachher = pegel(x, rate, u.ende + 2, u.ende + 12);
        const double bezug = std::min(ub.vorher, ub.nachher);
        // Up to the loudness after it: what the hand-over leaves behind counts too.
        const double bis = u.ende + 2;
        ub.tiefste = 0;
        for (double t = u.start; t + 1 <= bis + 1e-9; t += 0.1) {
            const double p = pegel(x, rate, t, t + 1);
            if (p < ub.tiefste || t == u.start) {
                ub.tiefste = p;
                ub.tiefsteBei = t;
            }
        }
        for (double t = u.start; t + 0.5 <= bis + 1e-9; t += 0.5)
            if (pegel(x, rate, t, t + 0.5) < bezug - 3) ub.unterDrei += 0.5;
        b.uebergaenge.push_back(ub);
    }
    return b;
}

} // namespace mixauswertung
