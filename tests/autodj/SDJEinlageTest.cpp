#include "main/autodj/SDJEinlage.h"

#include "main/djpult/SDJPegel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

TEST(SDJEinlage, Ziel) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct {
        float musik, duck, vorn, minimum, ziel;
    } faelle[] = {
        {0, 0.35f, 3, 0.22f, 0.22f},                                    // jingle without music: its floor
        {0, 0.22f, 3.2f, 0.2f, 0.2f},                                   // speech without music
        {0.3f, 0.35f, 3, 0.22f, 0.315f},                                // follows the music
        {10, 0.35f, 3, 0.22f, 0.34f},                                   // the ceiling for every caller
        {10, 0.22f, 3.2f, 0.2f, 0.34f},  {nan, 0.28f, 3, 0.22f, 0.22f}, // non-finite music counts as silence
        {inf, 0.28f, 3, 0.22f, 0.22f},   {-inf, 0.75f, 1.6f, 0.18f, 0.18f},
    };
    for (const auto& f : faelle)
        EXPECT_NEAR(SDJEinlage::ziel(f.musik, f.duck, f.vorn, f.minimum), f.ziel, 1e-6) << f.musik;
}

std::vector<float> ton(std::size_t n, double amp) {
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = static_cast<float>(amp * std::sin(2 * std::numbers::pi * 330 * double(i) / 44100));
    return x;
}

TEST(SDJEinlage, SpracheAufZielpegel) {
    const auto sprache = ton(44100, 0.1);
    struct {
        float musik, ziel;
    } faelle[] = {{0, 0.2f}, {0.2f, 0.2f}, {0.4f, 0.2816f}, {5, 0.34f}};
    for (const auto& f : faelle) {
        const auto s = SDJEinlage::sprache(sprache, f.musik);
        EXPECT_EQ(s.links, s.rechts);
        EXPECT_NEAR(SDJPegel::lautheit(s.links), f.ziel, 0.01) << f.musik;
    }
    EXPECT_TRUE(SDJEinlage::sprache({}, 0.3f).links.empty());
    // A very quiet clip is raised by 8 at most.
    const auto quelle = ton(4410, 0.02);
    const auto leise = SDJEinlage::sprache(quelle, 5);
    for (std::size_t i = 0; i < quelle.size(); ++i)
        ASSERT_FLOAT_EQ(leise.links[i], 8 * quelle[i]);
}

TEST(SDJEinlage, EineVerstaerkungAusDemLinkenKanal) {
    const auto l = ton(22050, 0.05);
    const auto r = ton(22050, 0.1);
    const auto s = SDJEinlage::vorbereiten(l, r, 0, 0.35f, 3, 0.22f);
    EXPECT_NEAR(SDJPegel::lautheit(s.links), 0.22, 0.01);
    // The right channel, twice as loud, keeps the ratio (below the knee).
    EXPECT_NEAR(SDJPegel::lautheit(s.rechts), 0.44, 0.03);
    // Everything at or below the gate stays as it is.
    const std::vector<float> leise(1000, 0.01f);
    EXPECT_EQ(SDJEinlage::vorbereiten(leise, leise, 0.3f, 0.35f, 3, 0.22f).links, leise);
}

} // namespace
