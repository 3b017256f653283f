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

namespace {

// A hit: 0.3 s of a 200 Hz tone at 0.5, then a tail decaying by 20 dB a second.
SDJStereo schlag(double sekunden) {
    SDJStereo s;
    const auto n = static_cast<std::size_t>(sekunden * 44100);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = double(i) / 44100;
        const double huelle = t < 0.3 ? 0.5 : 0.5 * std::pow(10.0, -(t - 0.3));
        s.links.push_back(float(huelle * std::sin(2 * std::numbers::pi * 200 * t)));
    }
    s.rechts = s.links;
    return s;
}

double rmsVon(const std::vector<float>& x, std::size_t von, std::size_t bis) {
    double q = 0;
    for (std::size_t i = von; i < bis; ++i)
        q += double(x[i]) * x[i];
    return std::sqrt(q / double(std::max<std::size_t>(bis - von, 1)));
}

} // namespace

// The music stays ducked as long as an insert lasts: a sound's tail that
// sinks under the music's level ends it (with a short fade), so the music
// comes back instead of sitting 11 dB down for seconds under a fading tail.
TEST(SDJEinlage, AusklangUnterDerGeducktenMusikEndet) {
    const SDJStereo roh = schlag(3.0);
    SDJStereo s = roh;
    SDJEinlage::ausklangKuerzen(s, 0.2f, 0.28f);
    // 0.65 × the music: 0.13 RMS, reached 0.44 s into the tail (the hit's
    // loudest 10 ms are 0.354, half of that lies higher).
    ASSERT_LT(s.links.size(), roh.links.size());
    ASSERT_EQ(s.links.size(), s.rechts.size());
    const std::size_t n = s.links.size();
    EXPECT_GT(double(n) / 44100, 0.7);
    EXPECT_LT(double(n) / 44100, 0.85);
    EXPECT_EQ(s.links.back(), 0.0f);
    // Unchanged up to the fade, and what was cut lay below the threshold.
    EXPECT_TRUE(std::equal(s.links.begin(), s.links.end() - 2205, roh.links.begin()));
    for (std::size_t i = n - 2205; i + 441 <= roh.links.size(); i += 441)
        EXPECT_LT(rmsVon(roh.links, i, i + 441), 0.13 * 1.03) << i;

    // Without music nothing masks the tail, and a sound loud to its end keeps all of it.
    SDJStereo still = roh;
    SDJEinlage::ausklangKuerzen(still, 0.0f, 0.28f);
    EXPECT_EQ(still, roh);
    SDJStereo laut = schlag(0.25);
    const SDJStereo lautVorher = laut;
    SDJEinlage::ausklangKuerzen(laut, 0.2f, 0.28f);
    EXPECT_EQ(laut, lautVorher);
}
