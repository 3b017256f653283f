#include "main/player/SPlayerTonart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// A progression of triads (root-position chords as MIDI notes) played with
// a few soft overtones, each chord for `sekunden`, the whole repeated to fill
// the length.
std::vector<float> akkorde(const std::vector<std::vector<int>>& folge, double sekunden, double gesamt) {
    const double rate = 44100;
    const auto n = static_cast<std::size_t>(gesamt * rate);
    const auto proAkkord = static_cast<std::size_t>(sekunden * rate);
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& akkord = folge[(i / proAkkord) % folge.size()];
        double s = 0;
        for (int note : akkord) {
            const double f = 440.0 * std::pow(2.0, (note - 69) / 12.0);
            for (int h = 1; h <= 3; ++h)
                s += std::sin(2 * std::numbers::pi * f * h * static_cast<double>(i) / rate) / (h * h);
        }
        x[i] = static_cast<float>(0.08 * s);
    }
    return x;
}

// I-IV-V-I in major, i-iv-V-i in minor (harmonic minor's dominant), on a tonic.
std::vector<std::vector<int>> kadenz(int tonika, bool dur) {
    const int t = 60 + tonika;
    if (dur) return {{t, t + 4, t + 7}, {t + 5, t + 9, t + 12}, {t + 7, t + 11, t + 14}, {t, t + 4, t + 7}};
    return {{t, t + 3, t + 7}, {t + 5, t + 8, t + 12}, {t + 7, t + 11, t + 14}, {t, t + 3, t + 7}};
}

} // namespace

TEST(SPlayerTonart, KlartextUndCamelot) {
    struct Fall {
        int64_t tonart;
        const char* klartext;
        const char* camelot;
    };
    const Fall faelle[] = {
        {0, "C-Dur", "8B"},    {1, "C#-Dur", "3B"},    {2, "D-Dur", "10B"},    {3, "D#-Dur", "5B"},
        {4, "E-Dur", "12B"},   {5, "F-Dur", "7B"},     {6, "F#-Dur", "2B"},    {7, "G-Dur", "9B"},
        {8, "G#-Dur", "4B"},   {9, "A-Dur", "11B"},    {10, "A#-Dur", "6B"},   {11, "H-Dur", "1B"},
        {12, "c-Moll", "5A"},  {13, "c#-Moll", "12A"}, {14, "d-Moll", "7A"},   {15, "d#-Moll", "2A"},
        {16, "e-Moll", "9A"},  {17, "f-Moll", "4A"},   {18, "f#-Moll", "11A"}, {19, "g-Moll", "6A"},
        {20, "g#-Moll", "1A"}, {21, "a-Moll", "8A"},   {22, "a#-Moll", "3A"},  {23, "h-Moll", "10A"},
        {-1, "–", "–"},        {24, "–", "–"},         {-100, "–", "–"},       {1000, "–", "–"},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(SPlayerTonart::klartext(f.tonart), f.klartext) << f.tonart;
        EXPECT_EQ(SPlayerTonart::camelot(f.tonart), f.camelot) << f.tonart;
    }
}

TEST(SPlayerTonart, Passt) {
    struct Fall {
        int64_t a, b;
        bool passt;
    };
    const Fall faelle[] = {
        {0, 21, true},  // C-Dur and a-Moll, both 8
        {0, 7, true},   // 8B, 9B
        {0, 5, true},   // 8B, 7B
        {0, 16, false}, // 8B, 9A
        {11, 4, true},  // 1B, 12B: the circle closes
        {20, 13, true}, // 1A, 12A
        {0, 2, false},  // 8B, 10B
        {0, 0, true},    {0, -1, false}, {-1, -1, false},
        {24, 24, false}, {3, 12, true}, // D#-Dur and c-Moll, both 5
        {12, 17, true},                 // 5A, 4A
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(SPlayerTonart::passt(f.a, f.b), f.passt) << f.a << " " << f.b;
        EXPECT_EQ(SPlayerTonart::passt(f.b, f.a), f.passt) << f.b << " " << f.a;
    }
}

TEST(SPlayerTonart, ErkenntDieTonartEinerKadenz) {
    struct Fall {
        int tonika;
        bool dur;
        int64_t tonart;
        const char* camelot;
    };
    const Fall faelle[] = {
        {0, true, 0, "8B"},   {7, true, 7, "9B"},   {2, true, 2, "10B"},  {10, true, 10, "6B"},
        {9, false, 21, "8A"}, {4, false, 16, "9A"}, {0, false, 12, "5A"}, {6, false, 18, "11A"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(SPlayerTonart::klartext(f.tonart));
        const auto x = akkorde(kadenz(f.tonika, f.dur), 0.5, 8.0);
        const auto e = SPlayerTonart::erkenne(x.data(), x.data(), static_cast<int64_t>(x.size()));
        EXPECT_EQ(e.tonart, f.tonart);
        EXPECT_EQ(SPlayerTonart::camelot(e.tonart), f.camelot);
    }
}

TEST(SPlayerTonart, ZuKurzStillOderOhneTonart) {
    const std::vector<float> stille(44100 * 30, 0.0f);
    const auto kadenzC = akkorde(kadenz(0, true), 0.5, 2.0);
    std::vector<float> rauschen(44100 * 4);
    uint32_t z = 12345;
    for (auto& v : rauschen) {
        z = z * 1664525u + 1013904223u;
        v = static_cast<float>(z >> 8) / static_cast<float>(1u << 24) - 0.5f;
    }
    struct Fall {
        const std::vector<float>* x;
        int64_t frames;
        int64_t tonart;
    };
    const Fall faelle[] = {
        {&kadenzC, 65536, -1},      // one frame short of the minimum
        {&stille, 44100 * 30, -1},  // every window skipped
        {&rauschen, 44100 * 4, -1}, // no profile stands out
    };
    for (const auto& f : faelle) {
        const auto e = SPlayerTonart::erkenne(f.x->data(), f.x->data(), f.frames);
        EXPECT_EQ(e.tonart, f.tonart);
        EXPECT_FALSE(e.sicher);
    }
    // Just long enough: detected.
    EXPECT_EQ(SPlayerTonart::erkenne(kadenzC.data(), kadenzC.data(), 65537).tonart, 0);
}

TEST(SPlayerTonart, SicherNurMitKlaremVorsprung) {
    // A plain C-major cadence is clearly ahead; the bare C-major and A-minor
    // notes together (C E G A) sit between both keys.
    const auto klar = akkorde(kadenz(0, true), 0.5, 8.0);
    const auto e = SPlayerTonart::erkenne(klar.data(), klar.data(), static_cast<int64_t>(klar.size()));
    EXPECT_EQ(e.tonart, 0);
    EXPECT_TRUE(e.sicher);
    const auto zweideutig = akkorde({{60, 64, 67, 69}, {57, 60, 64, 67}}, 0.5, 8.0);
    const auto z =
        SPlayerTonart::erkenne(zweideutig.data(), zweideutig.data(), static_cast<int64_t>(zweideutig.size()));
    EXPECT_FALSE(z.sicher) << SPlayerTonart::klartext(z.tonart);
}

// The silence limit applies to the normalised window, whose mean square is 1:
// quiet music just above the limit still has its key.
TEST(SPlayerTonart, LeiseMusikBehaeltIhreTonart) {
    for (const double pegel : {1.0, 1e-3}) {
        SCOPED_TRACE(pegel);
        auto x = akkorde(kadenz(9, false), 0.5, 8.0);
        for (auto& v : x)
            v = static_cast<float>(v * pegel);
        const auto e = SPlayerTonart::erkenne(x.data(), x.data(), static_cast<int64_t>(x.size()));
        EXPECT_EQ(e.tonart, 21);
    }
}

// A distorted rock guitar: minor-key triads in the guitar's register, each
// note with falling overtones, driven hard into saturation, over kicks,
// snares and hi-hats (noise). Saturation and cymbals spread energy over every
// bin; the key still comes through.
TEST(SPlayerTonart, VerzerrteGitarreBehaeltIhreTonart) {
    struct Fall {
        int tonika;
        int64_t tonart;
    };
    for (const Fall f : {Fall{2, 14}, Fall{4, 16}, Fall{9, 21}}) {
        SCOPED_TRACE(SPlayerTonart::klartext(f.tonart));
        const int t = 48 + f.tonika;
        // i iv V i VI iv V i, two seconds each
        const std::vector<std::vector<int>> folge = {
            {t, t + 3, t + 7},       {t + 5, t + 8, t + 12}, {t + 7, t + 11, t + 14}, {t, t + 3, t + 7},
            {t + 8, t + 12, t + 15}, {t + 5, t + 8, t + 12}, {t + 7, t + 11, t + 14}, {t, t + 3, t + 7}};
        const double rate = 44100;
        std::vector<float> x(static_cast<std::size_t>(32 * rate));
        uint32_t z = 1;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double zeit = static_cast<double>(i) / rate;
            double gitarre = 0;
            for (int note : folge[static_cast<std::size_t>(zeit / 2) % folge.size()]) {
                const double frequenz = 440.0 * std::pow(2.0, (note - 69) / 12.0);
                for (int h = 1; h <= 4; ++h)
                    gitarre += std::sin(2 * std::numbers::pi * frequenz * h * zeit) / h;
            }
            const double schlag = std::fmod(zeit, 0.5);
            const double achtel = std::fmod(zeit, 0.125);
            z = z * 1664525u + 1013904223u;
            const double rauschen = static_cast<double>(z >> 8) / static_cast<double>(1u << 24) * 2 - 1;
            const double schlagzeug =
                0.4 * std::exp(-achtel * 40) * rauschen + 0.6 * std::exp(-schlag * 30) * rauschen +
                0.5 * std::exp(-schlag * 20) * std::sin(2 * std::numbers::pi * 55 * schlag);
            x[i] = static_cast<float>(0.5 * std::tanh(5 * gitarre) + schlagzeug);
        }
        const auto e = SPlayerTonart::erkenne(x.data(), x.data(), static_cast<int64_t>(x.size()));
        EXPECT_EQ(e.tonart, f.tonart) << SPlayerTonart::klartext(e.tonart);
    }
}
