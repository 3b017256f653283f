#include "tests/hilfe/MixAuswertung.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

namespace mx = mixauswertung;

constexpr double fs = 44100;

// 20 s of steady noise at about -15 dB RMS; the gate chops 6-10 s in eighths
// at 128 bpm: half of each pulse down to 0.1 (its depth), with 2 ms ramps.
struct Aufnahme {
    struct Welle {
        double start, laenge, faktor;
    };
    bool gate = true;
    std::vector<std::pair<double, double>> loecher; // start, length: digital silence
    std::vector<std::pair<double, double>> dips;    // start, length: 33 dB down
    std::vector<Welle> wellen;                      // the music swelling for a moment

    std::vector<float> machen() const {
        std::vector<float> x(static_cast<std::size_t>(20 * fs) * 2);
        std::uint32_t z = 12345;
        const double puls = 60.0 / 128 / 2;
        for (std::size_t i = 0; i < x.size() / 2; ++i) {
            const double t = double(i) / fs;
            double g = 1;
            if (gate && t >= 6 && t < 10) {
                const double p = std::fmod(t - 6, puls) / puls;
                const double r = 0.002 / puls;
                const double e = p < r ? p / r : p < 0.5 ? 1 : p < 0.5 + r ? 1 - (p - 0.5) / r : 0;
                g = 1 - (1 - e) * 0.9;
            }
            for (const auto& [a, l] : loecher)
                if (t >= a && t < a + l) g = 0;
            for (const auto& [a, l] : dips)
                if (t >= a && t < a + l) g *= 0.0224;
            for (const auto& w : wellen)
                if (t >= w.start && t < w.start + w.laenge) g *= w.faktor;
            for (int k = 0; k < 2; ++k) {
                z = z * 1664525u + 1013904223u;
                const double v = (double(z >> 8) / double(1u << 24) * 2 - 1) * 0.3;
                x[2 * i + std::size_t(k)] = static_cast<float>(v * g);
            }
        }
        return x;
    }
};

struct Fall {
    const char* name;
    Aufnahme aufnahme;
    bool mitMuster;               // the evaluation knows where the gate ran
    std::vector<double> echteBei; // starts of the real dropouts expected
    std::size_t gewollteMindestens;
};

// The gate's chops are told from real dropouts: one inside the pattern that
// swallows an open part, a short one between two chops, a dip of the music
// as a filter could leave, and chops where no gate ran are all real. A chop
// whose closed part swells for 10 ms (4 dB, as loud music under the gate
// does) so that the level touches the threshold is still one chop, not a
// chop and a dropout off the pattern's phase.
TEST(MixAuswertung, GateChopsSindGewolltAussetzerNicht) {
    const std::vector<Fall> faelle = {
        {"gate allein", {}, true, {}, 12},
        {"aufwallen im geschlossenen teil", {true, {}, {}, {{8.040, 0.010, 1.6}}}, true, {}, 12},
        {"loch im gate", {true, {{7.90, 0.3}}, {}, {}}, true, {7.90}, 12},
        {"kurzes loch im offenen teil", {true, {{6.96, 0.06}}, {}, {}}, true, {6.96}, 12},
        {"ohne bekanntes gate", {}, false, {6.12}, 0},
        {"filterloch ohne gate", {false, {}, {{14.0, 0.4}}, {}}, true, {14.0}, 0},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const auto x = f.aufnahme.machen();
        std::vector<mx::Muster> muster;
        if (f.mitMuster) muster.push_back({6, 10});
        const auto bild = mx::auswerten(x, fs, {}, muster);
        std::vector<mx::Aussetzer> echte;
        std::size_t gewollte = 0;
        for (const auto& a : bild.aussetzer) {
            if (a.gewollt)
                ++gewollte;
            else
                echte.push_back(a);
        }
        EXPECT_GE(gewollte, f.gewollteMindestens);
        if (f.echteBei.empty()) {
            EXPECT_TRUE(echte.empty()) << echte.front().start << " s";
            continue;
        }
        ASSERT_FALSE(echte.empty());
        // Without a known gate every chop is real; the first one is where it starts.
        if (f.mitMuster) {
            EXPECT_EQ(echte.size(), f.echteBei.size());
        }
        for (std::size_t i = 0; i < f.echteBei.size(); ++i) {
            EXPECT_NEAR(echte[i].start, f.echteBei[i], 0.03);
            EXPECT_LT(echte[i].tiefe, -15);
        }
    }
}

} // namespace
