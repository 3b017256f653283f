/*
 * Checks the bass, mid and high gains in decibels that griffe gives the old and the new track at
 * position s of a transition. Fixed points pin the curves, a sweep checks the bass swap's power,
 * and the last test feeds in values that aren't finite.
 */
#include "main/player/SDJHaende.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(SDJHaende, GriffeAnPunktenDesUebergangs) {
    struct Fall {
        double s, n;
        bool tausch;
        SDJHaende::Griff alt, neu;
    };
    // Worked by hand from the smoothstep S(x) = x²(3 − 2x) on x clamped to 0…1;
    // the basses cross over d around the middle as cos and sin of S · 90°.
    const Fall faelle[] = {
        {0.0, 16, true, {0, 0, 0}, {-24, -7, -12}},
        {1.0, 16, true, {-24, -9, -12}, {0, 0, 0}},
        {0.5, 16, true, {-3.0103f, 0, 0}, {-3.0103f, -1.512f, -0.0f}},
        {0.484375, 16, true, {-0.2642855f, 0, 0}, {-12.288583f, -1.795401f, -0.0f}},
        {0.275, 2, true, {0, 0, 0}, {-24, -5.90625f, -4.880859f}},
        {0.275, 2, false, {0, 0, 0}, {0, -5.90625f, -4.880859f}},
        {0.49, 100, true, {0, 0, 0}, {-24, -1.691648f, -0.0f}},
        {0.505, 100, true, {-12.288583f, -0.0033086f, 0}, {-0.2642855f, -1.424654f, -0.0f}},
    };
    for (const Fall& f : faelle) {
        const auto g = SDJHaende::griffe(f.s, f.n, f.tausch);
        EXPECT_NEAR(g.alt.bass, f.alt.bass, 1e-4) << f.s << " / " << f.n;
        EXPECT_NEAR(g.alt.mitten, f.alt.mitten, 1e-4) << f.s << " / " << f.n;
        EXPECT_NEAR(g.alt.hoehen, f.alt.hoehen, 1e-4) << f.s << " / " << f.n;
        EXPECT_NEAR(g.neu.bass, f.neu.bass, 1e-4) << f.s << " / " << f.n;
        EXPECT_NEAR(g.neu.hoehen, f.neu.hoehen, 1e-4) << f.s << " / " << f.n;
        EXPECT_NEAR(g.neu.mitten, f.neu.mitten, 1e-4) << f.s << " / " << f.n;
    }
}

// The two basses' summed power stays at one: no hole at the swap, no double bass.
TEST(SDJHaende, BassTauschMitGleicherLeistung) {
    for (double n : {2.0, 16.0, 32.0, 100.0})
        for (double s = 0; s <= 1; s += 0.001) {
            const auto g = SDJHaende::griffe(s, n, true);
            // Dividing by 10 turns decibels into power. The floor of -24 dB still adds 0.004,
            // which the 1.01 bound allows.
            const double summe = std::pow(10, g.alt.bass / 10) + std::pow(10, g.neu.bass / 10);
            EXPECT_GT(summe, 0.99) << n << " / " << s;
            EXPECT_LT(summe, 1.01) << n << " / " << s;
        }
}

TEST(SDJHaende, NichtEndlicheWerteBleibenEndlich) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN fails every ordered comparison, so a plain clamp would let it through.
    for (double s : {nan, std::numeric_limits<double>::infinity(), -1e300})
        for (double n : {nan, 0.0, 16.0}) {
            const auto g = SDJHaende::griffe(s, n, true);
            for (float v : {g.alt.bass, g.alt.mitten, g.alt.hoehen, g.neu.bass, g.neu.mitten, g.neu.hoehen})
                EXPECT_TRUE(std::isfinite(v)) << s << " / " << n;
        }
}

} // namespace
