#include "main/autodj/SDJEinblendung.h"

#include "main/ki/SPlayerStems.h"
#include "main/player/SPlayerTitel.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

constexpr double fs = 44100.0;

// One period of a 4,410 Hz sine (10 samples), well above the preview's
// high-pass, and quick to make for long tracks.
float welle(int64_t i) {
    static const auto tabelle = [] {
        std::array<float, 10> t{};
        for (int k = 0; k < 10; ++k)
            t[std::size_t(k)] = static_cast<float>(std::sin(2 * std::numbers::pi * (k + 0.5) / 10.0));
        return t;
    }();
    return tabelle[std::size_t(i % 10)];
}

// A track of `sekunden` with a quiet tone and one loud stretch; its overview
// has ten points per second, as min and max of the samples.
std::unique_ptr<SPlayerTitel> titelMitStelle(double sekunden, double von, double bis, double leise = 0.05,
                                             double laut = 0.5) {
    const auto n = static_cast<int64_t>(sekunden * fs);
    auto t = std::make_unique<SPlayerTitel>(n);
    for (int64_t i = 0; i < n; ++i) {
        const double s = double(i) / fs;
        const double amp = (s >= von && s < bis) ? laut : leise;
        t->l[i] = static_cast<float>(amp) * welle(i);
        t->r[i] = t->l[i];
    }
    const int64_t schritt = static_cast<int64_t>(fs / 10);
    for (int64_t a = 0; a + schritt <= n; a += schritt) {
        float lo = 0, hi = 0;
        for (int64_t i = a; i < a + schritt; ++i) {
            lo = std::min(lo, t->l[i]);
            hi = std::max(hi, t->l[i]);
        }
        t->welleMin.push_back(lo);
        t->welleMax.push_back(hi);
    }
    return t;
}

void raster(SPlayerTitel& t, double bpm, double anker) {
    t.bpm = bpm;
    t.periode = fs * 60.0 / bpm;
    t.anker = anker;
}

double rms(const std::vector<float>& x, std::size_t von, std::size_t bis) {
    double q = 0;
    for (std::size_t i = von; i < bis; ++i)
        q += double(x[i]) * x[i];
    return std::sqrt(q / double(bis - von));
}

TEST(SDJRefrain, FindetDieLauteStelle) {
    auto t = titelMitStelle(60, 30, 40);
    const auto r = SDJEinblendung::refrain(*t);
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->startSek, 30.0, 1e-9);
    ASSERT_EQ(r->links.size(), 352800u);
    EXPECT_EQ(r->rechts.size(), r->links.size());
    // Levelled to 0.13 in the middle, faded at both ends.
    EXPECT_NEAR(rms(r->links, 100000, 200000), 0.13, 0.01);
    EXPECT_EQ(r->links[0], 0.0f);
    EXPECT_LT(std::fabs(r->links.back()), 0.001f);
}

TEST(SDJRefrain, LaengeNachTakten) {
    struct {
        double bpm, anker;
        std::size_t frames;
        double startFrame;
    } faelle[] = {
        {120, 1000, 352800, 15 * 88200.0 + 1000}, // 4 bars of 2 s
        {128, 0, 330750, 16 * 82687.5},           // 4 bars of 1.875 s = 7.5 s
        {50, 0, 423360, 6 * 211680.0},            // 2 bars of 4.8 s = 9.6 s
    };
    for (const auto& f : faelle) {
        auto t = titelMitStelle(60, 30, 40);
        raster(*t, f.bpm, f.anker);
        const auto r = SDJEinblendung::refrain(*t);
        ASSERT_TRUE(r) << f.bpm;
        EXPECT_EQ(r->links.size(), f.frames) << f.bpm;
        EXPECT_NEAR(r->startSek * fs, std::floor(f.startFrame), 1e-6) << f.bpm;
    }
}

TEST(SDJRefrain, Grenzen) {
    // 24 s or less: never.
    EXPECT_FALSE(SDJEinblendung::refrain(*titelMitStelle(24, 10, 15)));
    EXPECT_TRUE(SDJEinblendung::refrain(*titelMitStelle(25, 10, 15)));
    // A clip of 2 s or less is refused.
    EXPECT_FALSE(SDJEinblendung::refrain(*titelMitStelle(30, 10, 15), 2));
    // Silence.
    EXPECT_FALSE(SDJEinblendung::refrain(*titelMitStelle(60, 30, 40, 0, 0)));
    // Too few overview points.
    auto kurz = titelMitStelle(60, 30, 40);
    kurz->welleMin.resize(60);
    EXPECT_FALSE(SDJEinblendung::refrain(*kurz));
}

TEST(SDJRefrain, BleibtImErlaubtenBereich) {
    // Loudest right at the start or the end: the window stays within 18 %…92 %.
    for (auto [von, bis] : {std::pair{0.0, 12.0}, std::pair{50.0, 60.0}}) {
        auto t = titelMitStelle(60, von, bis);
        const auto r = SDJEinblendung::refrain(*t);
        ASSERT_TRUE(r);
        // One overview point (0.1 s) of rounding in the lower bound.
        EXPECT_GT(r->startSek, 0.18 * 60 - 0.11);
        EXPECT_LE(r->startSek + 8, 0.92 * 60 + 1e-9);
    }
}

TEST(SDJRefrain, LeiserRefrainHoechstensSechsfach) {
    auto t = titelMitStelle(60, 30, 40, 0.001, 0.005);
    const auto r = SDJEinblendung::refrain(*t);
    ASSERT_TRUE(r);
    const double r0 = 0.005 / std::sqrt(2.0);
    EXPECT_NEAR(rms(r->links, 100000, 200000), 6 * r0, 0.1 * 6 * r0);
}

// A loud stretch drives the old soft clipper into square waves; the preview
// now stays clean: its peak is bounded and no two neighbours jump far.
TEST(SDJRefrain, LauteStelleBleibtSauber) {
    auto t = titelMitStelle(60, 30, 40, 0.05, 0.99);
    const auto r = SDJEinblendung::refrain(*t);
    ASSERT_TRUE(r);
    float spitze = 0, sprung = 0;
    for (std::size_t k = 1; k < r->links.size(); ++k) {
        spitze = std::max(spitze, std::fabs(r->links[k]));
        sprung = std::max(sprung, std::fabs(r->links[k] - r->links[k - 1]));
    }
    EXPECT_LE(spitze, 0.5f);
    EXPECT_LE(sprung, 0.5f);
}

// Music × duck + preview × gain never passes the ceiling, whatever the music does.
TEST(SDJRefrain, EinpassenUnterDieDecke) {
    constexpr std::size_t n = 44100;
    struct Fall {
        const char* was;
        float musik, clip;
        float duck, gain;
    } faelle[] = {
        {"quiet music: as designed", 0.3f, 0.46f, 0.62f, 1.0f},
        {"loud music gives way first", 0.98f, 0.46f, (0.89f - 0.46f) / 0.98f, 1.0f},
        {"at its floor the preview follows", 0.98f, 0.7f, 0.4f, (0.89f - 0.98f * 0.4f) / 0.7f},
        {"silent music", 0.0f, 0.5f, 0.62f, 1.0f},
    };
    for (const auto& f : faelle) {
        std::vector<float> l(n), r(n);
        for (std::size_t k = 0; k < n; ++k)
            l[k] = r[k] = f.clip * welle(int64_t(k));
        const std::vector<float> musik((n + 440) / 441, f.musik);
        const auto e = SDJEinblendung::einpassen(l, r, musik);
        EXPECT_NEAR(e.duck, f.duck, 1e-4) << f.was;
        EXPECT_NEAR(e.gain, f.gain, 1e-3) << f.was;
        EXPECT_LE(f.musik * e.duck + f.clip * e.gain, SDJEinblendung::einDecke + 1e-5) << f.was;
    }
    // A single loud block of music a block before or after a loud clip block still counts.
    std::vector<float> l(44100, 0.1f), r(44100, 0.1f);
    std::fill(l.begin() + 441 * 10, l.begin() + 441 * 11, 0.6f);
    std::vector<float> musik(100, 0.2f);
    musik[11] = 0.95f;
    const auto e = SDJEinblendung::einpassen(l, r, musik);
    EXPECT_LE(0.95f * e.duck + 0.6f * e.gain, SDJEinblendung::einDecke + 1e-5);
}

TEST(SDJRefrain, MusikSpitzenFolgenTempoUndPegel) {
    auto t = titelMitStelle(60, 30, 40, 0.05, 0.5);
    t->pegelFaktor = 2.0f;
    // From 29.9 s at double tempo: 0.1 s of the quiet part, then the loud one.
    const auto s = SDJEinblendung::musikSpitzen(*t, 29.9 * fs, 2.0, 44100);
    ASSERT_EQ(s.size(), 100u);
    EXPECT_NEAR(s[0], 2 * 0.05f, 0.01f);
    EXPECT_NEAR(s[4], 2 * 0.05f, 0.01f);
    EXPECT_NEAR(s[6], 2 * 0.5f, 0.01f);
    EXPECT_NEAR(s[99], 2 * 0.5f, 0.01f);
    // Past the end: nothing plays.
    EXPECT_EQ(SDJEinblendung::musikSpitzen(*t, 61 * fs, 1.0, 882), (std::vector<float>{0, 0}));
}

std::shared_ptr<SPlayerStems> stemsMitGesang(const SPlayerTitel& t, double von, double bis,
                                             bool luecken = false) {
    auto s = std::make_unique<SPlayerStemsBau>(t.frames);
    float* g = s->zeiger(3, 0);
    for (int64_t i = 0; i < t.frames; ++i) {
        const double sek = double(i) / fs;
        const bool an = sek >= von && sek < bis && (!luecken || (i / 11025) % 2 == 0);
        g[i] = an ? 0.2f * welle(i) : 0.0f;
    }
    return s->fertig();
}

TEST(SDJGesangStelle, Faelle) {
    struct {
        double dauer, von, bis, bpm;
        bool gefunden;
        double start, laenge;
    } faelle[] = {
        {60, 20, 35, 0, true, 20, 8},
        {60, 20, 35, 120, true, 20, 8},
        {60, 20, 35, 90, true, 8 * (8.0 / 3), 8},
        {60, 20, 35, 50, true, 4 * 4.8, 9.6},
        {60, 20, 35, 20, true, 24, 10}, // a bar of 12 s: capped at 10 s
        {24, 8, 20, 0, false, 0, 0},    // 96 blocks are not enough
        {30, 3, 12, 20, false, 0, 0},   // snapped to 0 s: too close to the start
        {100, 0, 0, 0, false, 0, 0},    // no vocals
    };
    for (const auto& f : faelle) {
        auto t = std::make_unique<SPlayerTitel>(static_cast<int64_t>(f.dauer * fs));
        if (f.bpm > 0) raster(*t, f.bpm, 0);
        auto s = stemsMitGesang(*t, f.von, f.bis);
        const auto g = SDJEinblendung::gesangStelle(*t, *s);
        ASSERT_EQ(g.has_value(), f.gefunden) << f.dauer << " " << f.bpm;
        if (!g) continue;
        EXPECT_NEAR(g->start, f.start, 1e-9) << f.bpm;
        EXPECT_NEAR(g->laenge, f.laenge, 1e-9) << f.bpm;
        EXPECT_NEAR(g->pegel, 0.2 / std::sqrt(2.0), 0.002);
    }
}

TEST(SDJGesangStelle, LueckenhafterGesangReichtNicht) {
    auto t = std::make_unique<SPlayerTitel>(static_cast<int64_t>(60 * fs));
    auto s = stemsMitGesang(*t, 10, 50, true);
    EXPECT_FALSE(SDJEinblendung::gesangStelle(*t, *s));
}

} // namespace
