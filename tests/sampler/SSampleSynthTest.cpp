#include "main/sampler/SSampleSynth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

const SSample& zeile(int nr) {
    return SSampleKatalog::alle()[static_cast<std::size_t>(nr)];
}

SSample mit(int nr, SSynthArt art, std::vector<float> p) {
    SSample s;
    s.nr = nr;
    s.art = art;
    s.p = std::move(p);
    return s;
}

float spitze(const std::vector<float>& x) {
    float m = 0.0f;
    for (float v : x)
        m = std::max(m, std::fabs(v));
    return m;
}

TEST(SSampleSynth, EverySynthesisedRowIsFadedAndNormalised) {
    for (int nr = 750; nr < 825; ++nr) {
        const auto x = SSampleSynth::render(zeile(nr));
        ASSERT_GE(x.size(), 8u) << nr;
        EXPECT_EQ(x.front(), 0.0f) << nr;
        EXPECT_EQ(x.back(), 0.0f) << nr;
        EXPECT_NEAR(spitze(x), 0.89f, 1e-6f) << nr;
        EXPECT_TRUE(std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); })) << nr;
    }
}

TEST(SSampleSynth, LengthsAt48k) {
    struct Fall {
        int nr;
        std::size_t laenge;
    };
    for (const Fall f : {Fall{775, 26400}, Fall{790, 72000}, Fall{770, 115200}, Fall{808, 39360},
                         Fall{750, 124800}, Fall{762, 62399}, Fall{768, 244800}, Fall{764, 38400}})
        EXPECT_EQ(SSampleSynth::render(zeile(f.nr)).size(), f.laenge) << f.nr;
    // The effect variant no row uses, and a sound shorter than 8 samples.
    EXPECT_EQ(SSampleSynth::render(mit(1, SSynthArt::effekt, {5})).size(), 43200u);
    EXPECT_EQ(SSampleSynth::render(mit(1, SSynthArt::impact, {-1, 40, 0.5f})).size(), 8u);
}

TEST(SSampleSynth, SpokenRowsAndShortParameterListsRenderNothing) {
    EXPECT_TRUE(SSampleSynth::render(zeile(0)).empty());
    EXPECT_TRUE(SSampleSynth::render(mit(800, SSynthArt::kick, {150, 48, 0.4f})).empty());
    EXPECT_TRUE(SSampleSynth::render(mit(800, SSynthArt::effekt, {NAN})).empty());
}

TEST(SSampleSynth, SameRowSameSamples) {
    for (int nr : {775, 783, 795, 768, 770, 773})
        EXPECT_EQ(SSampleSynth::render(zeile(nr)), SSampleSynth::render(zeile(nr))) << nr;
}

TEST(SSampleSynth, RowNumberOnlySeedsTheNoise) {
    // Without noise the row number changes nothing.
    for (int nr : {794, 797, 753, 808, 761}) {
        SSample anders = zeile(nr);
        anders.nr = 4711;
        EXPECT_EQ(SSampleSynth::render(zeile(nr)), SSampleSynth::render(anders)) << nr;
    }
    // With noise it does.
    SSample snare = zeile(779);
    snare.nr = 4711;
    EXPECT_NE(SSampleSynth::render(zeile(779)), SSampleSynth::render(snare));
}

TEST(SSampleSynth, KickDrawsNoiseOnlyInItsFirstFourMilliseconds) {
    SSample b = zeile(775);
    b.nr = 12345;
    const auto x = SSampleSynth::render(zeile(775));
    const auto y = SSampleSynth::render(b);
    ASSERT_EQ(x.size(), y.size());
    // After 4 ms the two differ only by their normalisation.
    const std::size_t ab = 48000 * 4 / 1000 + 1;
    const float verhaeltnis = x[1000] / y[1000];
    for (std::size_t i = ab; i + 200 < x.size(); i += 97) {
        if (std::fabs(y[i]) > 1e-3f) {
            EXPECT_NEAR(x[i] / y[i], verhaeltnis, 1e-3f) << i;
        }
    }
    EXPECT_NE(x[20], y[20] * verhaeltnis);
}

TEST(SSampleSynth, EqualVariantsAndPatterns) {
    struct Fall {
        SSample a;
        SSample b;
    };
    const Fall faelle[] = {
        // chord 7 plays chord 4
        {mit(807, SSynthArt::stab, {55, 7, 0.3f, 0.35f}), zeile(807)},
        // sweep shape 0.5 is the triangle
        {mit(750, SSynthArt::sirene, {700, 1500, 2, 2.4f, 0.5f}), zeile(750)},
        // effect 16.9 is the triangle, −1 and 17 the bell
        {mit(798, SSynthArt::effekt, {16.9f}), zeile(798)},
        {mit(799, SSynthArt::effekt, {-1}), zeile(799)},
        // percussion 6 and above, or negative, is the finger snap
        {mit(786, SSynthArt::perc, {-3}), zeile(786)},
        {mit(786, SSynthArt::perc, {99}), zeile(786)},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(SSampleSynth::render(f.a), SSampleSynth::render(f.b)) << f.b.name;
}

TEST(SSampleSynth, SilentStretches) {
    struct Fall {
        int nr;
        double von;
        double bis;
    };
    // Double horn blast pause; radio beeper gap; glitch steps 0 and 3.
    for (const Fall f : {Fall{754, 0.55, 0.75}, Fall{822, 0.13, 0.18}, Fall{773, 0.0, 1.0 / 24},
                         Fall{773, 3.0 / 24, 4.0 / 24}, Fall{773, 8.0 / 24, 9.0 / 24}}) {
        const auto x = SSampleSynth::render(zeile(f.nr));
        const auto a = static_cast<std::size_t>(std::ceil(f.von * 48000)) + 1;
        const auto b = static_cast<std::size_t>(f.bis * 48000) - 1;
        for (std::size_t i = a; i < b; ++i)
            ASSERT_EQ(x[i], 0.0f) << f.nr << " @" << i;
        // Sound on either side of the gap.
        EXPECT_GT(spitze({x.begin() + static_cast<long>(b) + 2, x.begin() + static_cast<long>(b) + 600}),
                  0.0f)
            << f.nr;
    }
}

TEST(SSampleSynth, FadeLengthFollowsTheRate) {
    // The claves are a plain decaying sine; dividing the render by the raw
    // recipe leaves the normalisation, times i / m inside the fade-in.
    struct Fall {
        float fs;
        int m;
    };
    for (const Fall f : {Fall{48000, 96}, Fall{44100, 88}, Fall{1000, 4}}) {
        const auto x = SSampleSynth::render(zeile(797), f.fs);
        std::vector<float> roh(x.size());
        float phi = 0.0f;
        for (std::size_t i = 0; i < roh.size(); ++i) {
            phi += 2500.0f / f.fs;
            roh[i] = std::sin(6.2831850f * phi) * std::exp(-(static_cast<float>(i) / f.fs) / 0.018f);
        }
        auto anteil = [&](int i) {
            return x[static_cast<std::size_t>(i)] / roh[static_cast<std::size_t>(i)];
        };
        const float c = anteil(f.m + 1);
        EXPECT_NEAR(anteil(f.m), c, 1e-3f * c) << f.fs;
        EXPECT_NEAR(anteil(f.m - 1), c * (f.m - 1) / f.m, 1e-3f * c) << f.fs;
        EXPECT_NEAR(anteil(1), c / f.m, 1e-3f * c) << f.fs;
    }
}

TEST(SSampleSynth, PitchOfTonalRows) {
    // Frequency from the sign changes in a window where the pitch has settled.
    struct Fall {
        int nr;
        double von, bis, hz;
    };
    const Fall faelle[] = {
        {791, 0.2, 0.3, 221.0},    // Tom Hoch: 220 Hz after its drop
        {792, 0.25, 0.45, 100.3},  // Tom Tief
        {797, 0.01, 0.05, 2500.0}, // Claves
        {800, 0.5, 0.9, 41.0},     // 808 Tief after its glide
        {822, 0.02, 0.12, 1400.0}, // Funk-Piepser, first beep
        {822, 0.19, 0.33, 1050.0}, // and the second
        {774, 0.1, 0.3, 440.0},    // Stotter
    };
    for (const auto& f : faelle) {
        const auto x = SSampleSynth::render(zeile(f.nr));
        const auto a = static_cast<std::size_t>(f.von * 48000);
        const auto b = static_cast<std::size_t>(f.bis * 48000);
        ASSERT_LT(b, x.size()) << f.nr;
        int wechsel = 0;
        for (std::size_t i = a + 1; i < b; ++i)
            if ((x[i - 1] < 0.0f) != (x[i] < 0.0f)) ++wechsel;
        EXPECT_NEAR(wechsel / (2.0 * (f.bis - f.von)), f.hz, 0.02 * f.hz) << f.nr << " @" << f.von;
    }
}

} // namespace
