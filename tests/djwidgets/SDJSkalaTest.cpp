/*
 * Pins a linear map between a 0 to 1 position and a shown value, v = 10p − 5, in both directions:
 * 0.8 gives 3, and 3 gives 0.8.
 */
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
    // NaN ends at the lower edge, like −7.
    EXPECT_DOUBLE_EQ(SDJSkala::lage(std::numeric_limits<double>::quiet_NaN()), 0);
}
