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

// A stretch where an effect chops the sound on purpose (a beat gate).
struct Muster {
    double start = 0, ende = 0; // seconds in the recording
};

// A stretch whose 20 ms level stays more than 15 dB under the 3 s around it.
struct Aussetzer {
    double start = 0, dauer = 0; // seconds
    double tiefe = 0;            // dB under the surroundings at its quietest
    bool gewollt = false;        // one of the regular chops of a gate pattern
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
    std::vector<Aussetzer> aussetzer; // at least 40 ms, 15 dB under the surroundings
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

// Stretches of at least 40 ms whose 20 ms level stays more than 15 dB under
// the 3 s around them (digital silence included; the silence before the
// music starts, under -80 dB around, is none).
inline std::vector<Aussetzer> aussetzerFinden(const std::vector<float>& x, double rate) {
    const auto h = static_cast<std::size_t>(std::max(1.0, 0.005 * rate)); // hop: 5 ms
    const std::size_t n = x.size() / 2 / h;
    std::vector<double> summe(n + 1, 0.0); // prefix sums of the power per hop
    for (std::size_t k = 0; k < n; ++k) {
        double q = 0;
        for (std::size_t i = 2 * k * h; i < 2 * (k + 1) * h; ++i)
            q += double(x[i]) * x[i];
        summe[k + 1] = summe[k] + q / double(2 * h);
    }
    const auto mittel = [&](std::size_t a, std::size_t b) {
        b = std::min(b, n);
        return b > a ? (summe[b] - summe[a]) / double(b - a) : 0.0;
    };
    constexpr std::size_t kurz = 4, umfeld = 300; // 20 ms; ±1.5 s
    const double grenze = std::pow(10.0, -15.0 / 10);
    // Runs of quiet windows, each as the stretch its windows cover. Stretches
    // less than a window apart are one: a level wobbling about the threshold
    // for a moment inside one quiet stretch (a gate's closed part over loud
    // music) does not bring the sound back.
    struct Stueck {
        std::size_t von, bis; // hops
        double tiefste;
    };
    std::vector<Stueck> stuecke;
    std::size_t lauf = 0;
    double tiefste = 1;
    for (std::size_t k = 0; k <= n; ++k) {
        bool leise = false;
        if (k + kurz <= n) {
            const double u = mittel(k > umfeld ? k - umfeld : 0, k + umfeld);
            const double v = mittel(k, k + kurz);
            leise = u > 1e-8 && v < grenze * u;
            if (leise) tiefste = std::min(tiefste, std::max(v, 1e-20) / u);
        }
        if (leise) {
            ++lauf;
            continue;
        }
        if (lauf > 0) {
            const Stueck s{k - lauf, k - 1 + kurz, tiefste};
            if (!stuecke.empty() && s.von < stuecke.back().bis + kurz) {
                stuecke.back().bis = s.bis;
                stuecke.back().tiefste = std::min(stuecke.back().tiefste, s.tiefste);
            } else {
                stuecke.push_back(s);
            }
        }
        lauf = 0;
        tiefste = 1;
    }
    std::vector<Aussetzer> r;
    for (const auto& s : stuecke) {
        const double dauer = double((s.bis - s.von) * h) / rate;
        if (dauer >= 0.04 - 1e-9)
            r.push_back({double(s.von * h) / rate, dauer, 10 * std::log10(s.tiefste), false});
    }
    return r;
}

// Marks the dropouts that are a gate's own chops: inside one of `muster`,
// at least three of them, recurring on one period (the median gap between
// them, 60-600 ms), each on the pattern's phase and no longer than the
// pattern's chops. A dropout that swallows an open part of the pattern or
// falls between its chops stays a real one.
inline void gewollteMarkieren(std::vector<Aussetzer>& aussetzer, const std::vector<Muster>& muster) {
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    for (const auto& m : muster) {
        std::vector<Aussetzer*> drin;
        for (auto& a : aussetzer)
            if (a.start >= m.start - 0.02 && a.start < m.ende + 0.02) drin.push_back(&a);
        if (drin.size() < 3) continue;
        std::vector<double> abstaende, dauern;
        for (std::size_t i = 0; i < drin.size(); ++i) {
            dauern.push_back(drin[i]->dauer);
            if (i > 0) {
                const double d = drin[i]->start - drin[i - 1]->start;
                if (d >= 0.06 && d <= 0.6) abstaende.push_back(d);
            }
        }
        const double periode = median(abstaende);
        if (!(periode > 0)) continue;
        const double hoechstens = 1.25 * median(dauern) + 0.02;
        const auto lage = [&](const Aussetzer* a) {
            const double f = std::fmod(a->start - m.start, periode) / periode;
            return f < 0 ? f + 1 : f;
        };
        const auto abstand = [](double p, double q) {
            const double d = std::fabs(p - q);
            return std::min(d, 1 - d);
        };
        // The pattern's phase: the one most chops share.
        double phase = 0;
        std::size_t beste = 0;
        for (const auto* a : drin) {
            std::size_t z = 0;
            for (const auto* b : drin)
                z += abstand(lage(a), lage(b)) <= 0.1;
            if (z > beste) {
                beste = z;
                phase = lage(a);
            }
        }
        if (beste < 3) continue;
        for (auto* a : drin)
            a->gewollt = a->dauer <= hoechstens && abstand(lage(a), phase) <= 0.1;
    }
}

// `x` interleaved stereo at `rate`.
// `muster`: where a gate chops on purpose.
inline Bild auswerten(const std::vector<float>& x, double rate, const std::vector<Uebergang>& uebergaenge,
                      const std::vector<Muster>& muster = {}) {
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
    b.aussetzer = aussetzerFinden(x, rate);
    gewollteMarkieren(b.aussetzer, muster);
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
