#include "main/sampler/SDropper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Speech stand-in: a 220 Hz tone between two indices, silence elsewhere.
std::vector<float> ton(std::size_t laenge, std::size_t von, std::size_t bis, double rate) {
    std::vector<float> x(laenge, 0.0f);
    for (std::size_t i = von; i <= bis && i < laenge; ++i)
        x[i] = static_cast<float>(0.6 * std::sin(2 * M_PI * 220.0 * static_cast<double>(i) / rate));
    x[von] = 0.6f; // the first and last loud samples sit exactly at von and bis
    x[bis] = -0.6f;
    return x;
}

TEST(SDropper, UnusableInputGivesNothing) {
    EXPECT_FALSE(SDropper::veredeln(std::vector<float>(64, 0.5f), 48000, 0, true));
    EXPECT_FALSE(SDropper::veredeln(ton(8000, 0, 7999, 4000), 4000, 0, true));
    EXPECT_FALSE(SDropper::veredeln(std::vector<float>(48000, 0.0f), 48000, 0, true));
    EXPECT_FALSE(SDropper::veredeln(std::vector<float>(48000, 0.00005f), 48000, 0, true));
    // A spoken part of 100 samples or less after the margins.
    EXPECT_FALSE(SDropper::veredeln(ton(101, 0, 100, 48000), 48000, 0, true));
}

TEST(SDropper, LengthIsTheSpokenPartWithMarginsPlusTheTail) {
    struct Fall {
        std::size_t laenge, von, bis;
        double rate;
        std::size_t erwartet;
    };
    const Fall faelle[] = {
        // margins of 960 before and 2400 after
        {96000, 24000, 72000, 48000, 118561},
        // loud from the first to the last sample: nothing is cut
        {4800, 0, 4799, 48000, 4800 + 67200},
        // 24 kHz doubles the length before the cut
        {2400, 0, 2399, 24000, 4800 + 67200},
    };
    for (const auto& f : faelle) {
        const auto d = SDropper::veredeln(ton(f.laenge, f.von, f.bis, f.rate), f.rate, 0, true);
        ASSERT_TRUE(d) << f.laenge;
        EXPECT_EQ(d->first.size(), f.erwartet) << f.laenge;
        EXPECT_EQ(d->second.size(), f.erwartet);
        EXPECT_EQ(d->first.front(), 0.0f);
        EXPECT_EQ(d->first.back(), 0.0f);
        EXPECT_EQ(d->second.back(), 0.0f);
        float spitze = 0.0f;
        for (std::size_t i = 0; i < d->first.size(); ++i)
            spitze = std::max({spitze, std::fabs(d->first[i]), std::fabs(d->second[i])});
        // Normalised before the 4 ms fade-in, so a peak inside it ends lower.
        if (f.von > 0) {
            EXPECT_NEAR(spitze, 0.89f, 1e-5f);
        } else {
            EXPECT_LE(spitze, 0.89f);
        }
    }
}

TEST(SDropper, StyleRepeatsEveryFiveAndVoiceChoosesTheShelf) {
    const auto x = ton(24000, 2000, 20000, 48000);
    const auto s0 = SDropper::veredeln(x, 48000, 0, true);
    EXPECT_EQ(s0, SDropper::veredeln(x, 48000, 5, true));
    EXPECT_EQ(SDropper::veredeln(x, 48000, 2, true), SDropper::veredeln(x, 48000, 7, true));
    EXPECT_NE(s0, SDropper::veredeln(x, 48000, 1, true));
    EXPECT_NE(s0, SDropper::veredeln(x, 48000, 0, false));
}

TEST(SDropper, EchoArrivesAfterTheStylesDelay) {
    // A short click; its first echo on the left comes after the style's
    // delay (0.02 + 0.98 × p seconds), which differs between styles.
    for (auto [stil, sekunden] : {std::pair{0, 0.314}, std::pair{1, 0.2356}}) {
        std::vector<float> x(48000, 0.0f);
        for (int i = 10000; i < 10480; ++i)
            x[static_cast<std::size_t>(i)] =
                static_cast<float>(0.8 * std::sin(2 * M_PI * 1000.0 * i / 48000));
        const auto d = SDropper::veredeln(x, 48000, stil, false);
        ASSERT_TRUE(d);
        const auto& l = d->first;
        // Start of the kept part is 960 samples before the click.
        const std::size_t klick = 960;
        const auto echo = klick + static_cast<std::size_t>(sekunden * 48000);
        float vorher = 0.0f, danach = 0.0f;
        for (std::size_t i = echo - 2000; i < echo - 200; ++i)
            vorher = std::max(vorher, std::fabs(l[i]));
        for (std::size_t i = echo; i < echo + 480; ++i)
            danach = std::max(danach, std::fabs(l[i]));
        EXPECT_GT(danach, 1.5f * vorher) << stil;
    }
}

} // namespace
