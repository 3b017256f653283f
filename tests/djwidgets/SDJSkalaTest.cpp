#include "main/djwidgets/SDJSkala.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(SDJSkala, PositionUndAnzeige) {
    struct Fall {
        double p, v;
    };
    for (const Fall f : {Fall{0, -5}, {0.5, 0}, {1, 5}, {0.25, -2.5}, {0.8, 3}}) {
        EXPECT_DOUBLE_EQ(SDJSkala::skala(f.p), f.v) << f.p;
        EXPECT_DOUBLE_EQ(SDJSkala::lage(f.v), f.p) << f.v;
    }
    // The shown value is not clamped; the position is.
    EXPECT_DOUBLE_EQ(SDJSkala::skala(1.2), 7);
    EXPECT_DOUBLE_EQ(SDJSkala::lage(7), 1);
    EXPECT_DOUBLE_EQ(SDJSkala::lage(-7), 0);
    EXPECT_DOUBLE_EQ(SDJSkala::lage(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(SDJSkala, LageAusDezibel) {
    struct Fall {
        float db;
        double lage;
    };
    for (const Fall f :
         {Fall{-30, 0}, {-24, 0}, {-12, 0.25}, {-6, 0.375}, {0, 0.5}, {3, 0.75}, {6, 1}, {9, 1}})
        EXPECT_DOUBLE_EQ(SDJSkala::lageAusDB(f.db), f.lage) << f.db;
    EXPECT_DOUBLE_EQ(SDJSkala::lageAusDB(std::numeric_limits<float>::quiet_NaN()), 0.5);
}

TEST(SDJSkala, UmkehrDerVerstaerkungsregel) {
    // The model applies 48·p − 24 below neutral and 12·(p − 0.5) above;
    // the scale takes every such gain back to its position.
    for (int i = 0; i <= 200; ++i) {
        const double p = i / 200.0;
        const double db = p < 0.5 ? 48 * p - 24 : 12 * (p - 0.5);
        EXPECT_NEAR(SDJSkala::lageAusDB(float(db)), p, 1e-6) << p;
    }
}
