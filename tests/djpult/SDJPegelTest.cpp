/*
 * Checks the levelling chain, in which lautheit measures a channel, verstaerkung derives a gain
 * from it and laut applies that gain through begrenze. The measurement skips samples up to 0.01,
 * so silence does not pull the loudness down.
 */
#include "main/djpult/SDJPegel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(SDJPegel, BegrenzerKnie) {
    // Up to 0.7 the curve is the identity. Above it a tanh fills the remaining 0.27, so 1.0
    // becomes about 0.917 and even 100 stays at 0.97.
    struct {
        float ein, aus;
    } faelle[] = {{0.0f, 0.0f},
                  {0.5f, 0.5f},
                  {0.7f, 0.7f},
                  {-0.7f, -0.7f},
                  {1.0f, float(0.7 + 0.27 * std::tanh(0.3 / 0.27))},
                  {-1.0f, -float(0.7 + 0.27 * std::tanh(0.3 / 0.27))},
                  {100.0f, 0.97f}};
    for (const auto& f : faelle)
        EXPECT_NEAR(SDJPegel::begrenze(f.ein), f.aus, 1e-5) << f.ein;
}

TEST(SDJPegel, LautheitZaehltNurHoerbareSamples) {
    EXPECT_DOUBLE_EQ(SDJPegel::lautheit({0.005f, -0.01f, 0.0f}), 0.0);
    // The two quiet samples are left out of the average; counting them would give about 0.354.
    EXPECT_NEAR(SDJPegel::lautheit({0.5f, -0.5f, 0.001f, 0.0f}), 0.5, 1e-9);
}

TEST(SDJPegel, VerstaerkungFaelle) {
    // With nothing audible there is no loudness to divide by, so the gain stays at 1.
    EXPECT_EQ(SDJPegel::verstaerkung({}, 0.26), 1.0);
    EXPECT_EQ(SDJPegel::verstaerkung({0.005f, 0.002f}, 0.26), 1.0);
    // Quiet: capped at 8.
    EXPECT_EQ(SDJPegel::verstaerkung(std::vector<float>(100, 0.02f), 0.26), 8.0);
    // Below the limiter's knee the target is met at once.
    EXPECT_NEAR(SDJPegel::verstaerkung(std::vector<float>(100, 0.1f), 0.26), 2.6, 1e-6);
    // The last argument replaces the cap of 8, cutting the 2.6 that would be needed to 2.0.
    EXPECT_NEAR(SDJPegel::verstaerkung(std::vector<float>(100, 0.1f), 0.26, 2.0), 2.0, 1e-12);
}

TEST(SDJPegel, LautBringtBeideKanaeleMitEinerVerstaerkung) {
    std::vector<float> l(1000), r(500);
    for (std::size_t i = 0; i < l.size(); ++i)
        l[i] = 0.05f * float(std::sin(i * 0.1));
    for (std::size_t i = 0; i < r.size(); ++i)
        r[i] = 0.02f;
    const SDJStereo s = SDJPegel::laut(l, r, 0.26);
    ASSERT_EQ(s.links.size(), 1000u);
    ASSERT_EQ(s.rechts.size(), 500u);
    // The gain comes from the left channel alone and is used for both, which keeps their balance.
    // The channels may differ in length.
    const double g = SDJPegel::verstaerkung(l, 0.26);
    EXPECT_NEAR(s.rechts[0], SDJPegel::begrenze(float(g * 0.02)), 1e-7);
    EXPECT_NEAR(SDJPegel::lautheit(s.links), 0.26, 0.01);
    EXPECT_TRUE(SDJPegel::laut({}, {}, 0.26).links.empty());
}

} // namespace
