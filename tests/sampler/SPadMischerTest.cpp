/*
 * Checks a mixer that plays sample buffers on numbered voices. A test starts voices with starte,
 * pulls audio through rechne, which calls fuellen block by block, and compares the output with
 * sample times voice gain times volume times kVor. The mixer keeps its state between calls, so
 * successive renders continue the same stretch of sound. Buffers are passed by address, and the
 * tests keep them alive until the last render.
 */
#include "main/sampler/SPadMischer.h"
#include "tests/hilfe/AllokationsZaehler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr float kVor = 0.70794576f; // −3 dB before the limiter

SPadPuffer konstant(int frames, float l, float r) {
    SPadPuffer p;
    p.l.assign(static_cast<std::size_t>(frames), l);
    p.r.assign(static_cast<std::size_t>(frames), r);
    return p;
}

// Renders n frames in blocks of the given size; returns left and right.
std::pair<std::vector<float>, std::vector<float>> rechne(SPadMischer& m, int n, int block) {
    std::vector<float> l(static_cast<std::size_t>(n)), r(static_cast<std::size_t>(n));
    // The last block may be shorter: 8192 frames in blocks of 100 take 81 full calls and one of
    // 92.
    for (int i = 0; i < n; i += block)
        m.fuellen(l.data() + i, r.data() + i, std::min(block, n - i));
    return {l, r};
}

TEST(SPadMischer, MixesVoicesWithGainVolumeAndPreGainInAnyBlockSize) {
    const auto a = konstant(3000, 0.1f, -0.05f);
    const auto b = konstant(1000, 0.2f, 0.2f);
    std::vector<float> erstes;
    for (int block : {64, 100, 512, 4096}) {
        SPadMischer m;
        m.setzeLautstaerke(0.5f);
        m.starte(0, &a, 0.7f, false, 0);
        m.starte(5, &b, 0.35f, false, 0);
        const auto [l, r] = rechne(m, 8192, block);
        // Well below the ceiling the limiter only delays.
        int verzug = 0;
        // Measures the limiter's delay as the run of leading zeros. The bound ends the search when
        // the output stays silent, and the assertion below then fails.
        while (verzug < 1000 && l[static_cast<std::size_t>(verzug)] == 0.0f)
            ++verzug;
        ASSERT_LT(verzug, 200);
        const float beide = (0.1f * 0.7f + 0.2f * 0.35f) * 0.5f * kVor;
        const float einer = 0.1f * 0.7f * 0.5f * kVor;
        // At 500 frames both voices add 0.07 each, about 0.0496 after volume and kVor. The shorter
        // buffer is over by 2000 and the longer one by 3100, where the output must be exactly
        // zero.
        EXPECT_NEAR(l[static_cast<std::size_t>(verzug + 500)], beide, 1e-5f) << block;
        EXPECT_NEAR(r[static_cast<std::size_t>(verzug + 500)], (-0.05f * 0.7f + 0.2f * 0.35f) * 0.5f * kVor,
                    1e-5f);
        EXPECT_NEAR(l[static_cast<std::size_t>(verzug + 2000)], einer, 1e-5f) << block;
        EXPECT_EQ(l[static_cast<std::size_t>(verzug + 3100)], 0.0f) << block;
        if (erstes.empty()) {
            erstes = l;
        } else {
            EXPECT_EQ(l, erstes) << block;
        }
    }
}

TEST(SPadMischer, ReportsOneShotEndsAndLoopsRunOn) {
    SPadMischer m;
    const auto p = konstant(1000, 0.1f, 0.1f);
    m.starte(2, &p, 1.0f, false, 41);
    m.starte(3, &p, 1.0f, true, 42); // loops never report
    m.starte(4, &p, 1.0f, false, 0); // no mark, no report
    SPadMischer::Ende e;
    // The end is due with frame 1000, when the buffer has been read to its end, not when the
    // delayed sound has left the limiter.
    rechne(m, 999, 999);
    EXPECT_FALSE(m.holeEnde(e));
    rechne(m, 1, 1);
    ASSERT_TRUE(m.holeEnde(e));
    EXPECT_EQ(e.stimme, 2);
    EXPECT_EQ(e.marke, 41u);
    EXPECT_FALSE(m.holeEnde(e));
    const auto [l, r] = rechne(m, 4000, 256);
    EXPECT_GT(l[3900], 0.0f); // the loop still sounds
    EXPECT_FALSE(m.holeEnde(e));
}

TEST(SPadMischer, StopSilencesAndCountsBlocks) {
    SPadMischer m;
    const auto p = konstant(48000, 0.3f, 0.3f);
    EXPECT_TRUE(m.starte(0, &p, 1.0f, true, 0));
    EXPECT_EQ(m.bloecke(), 0u);
    rechne(m, 1024, 512);
    EXPECT_EQ(m.bloecke(), 2u);
    m.stoppe(0);
    m.stoppe(99); // no such voice: nothing happens
    EXPECT_FALSE(m.starte(1, nullptr, 1.0f, false, 0));
    EXPECT_FALSE(m.starte(24, &p, 1.0f, false, 0));
    // Only the last frame is checked, which leaves the stopped voice time to die away.
    const auto [l, r] = rechne(m, 2048, 512);
    EXPECT_EQ(l[2047], 0.0f);
}

TEST(SPadMischer, AStopTakesEffectEvenWithAFullQueueAndStaleStartsAreIgnored) {
    SPadMischer m;
    const auto p = konstant(48000, 0.3f, 0.3f);
    // Fill the queue without rendering: later starts fail.
    int angenommen = 0;
    // Starts leave the queue only when rendering, so 1024 of the 2000 attempts fit. The stops that
    // follow must work although no slot is free.
    for (int i = 0; i < 2000; ++i)
        angenommen += m.starte(i % SPadMischer::stimmen, &p, 1.0f, true, 0) ? 1 : 0;
    EXPECT_EQ(angenommen, 1024);
    for (int v = 0; v < SPadMischer::stimmen; ++v)
        m.stoppe(v);
    // Every queued start is stale now: nothing sounds.
    const auto [l, r] = rechne(m, 4096, 512);
    for (float x : l)
        ASSERT_EQ(x, 0.0f);
    // A start after a stop of the same voice plays; one followed by a stop does not.
    EXPECT_TRUE(m.starte(3, &p, 1.0f, true, 0));
    EXPECT_TRUE(m.starte(4, &p, 1.0f, true, 0));
    m.stoppe(4);
    const auto [l2, r2] = rechne(m, 2048, 512);
    // No volume was set, so 0.8 is the mixer's initial one. Voice 3 alone gives about 0.17; with
    // voice 4 it would be twice that.
    EXPECT_NEAR(l2[2000], 0.3f * 0.8f * kVor, 1e-4f);
}

TEST(SPadMischer, TwentyFourLoudVoicesStayUnderFullScale) {
    SPadMischer m;
    m.setzeLautstaerke(1.0f);
    SPadPuffer p;
    for (int i = 0; i < 48000; ++i) {
        p.l.push_back(std::sin(i * 0.05f) > 0 ? 0.95f : -0.95f);
        p.r.push_back(p.l.back());
    }
    // All voices play the same square wave in phase: 24 times 0.95 * 0.7 is about 16, or 11 after
    // kVor. The limiter must bring that to at most 1.0 without pushing the peak down to 0.9.
    for (int v = 0; v < SPadMischer::stimmen; ++v)
        m.starte(v, &p, 0.7f, false, 0);
    const auto [l, r] = rechne(m, 48000, 480);
    float spitze = 0.0f;
    for (std::size_t i = 0; i < l.size(); ++i)
        spitze = std::max({spitze, std::fabs(l[i]), std::fabs(r[i])});
    EXPECT_LE(spitze, 1.0f);
    EXPECT_GT(spitze, 0.9f);
}

TEST(SPadMischer, NonFiniteSamplesBecomeSilence) {
    SPadMischer m;
    auto p = konstant(256, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity());
    m.starte(0, &p, 1.0f, false, 0);
    // Renders well past the 256 bad frames, since a NaN kept in the limiter's state would also
    // spoil later output.
    const auto [l, r] = rechne(m, 1024, 256);
    for (std::size_t i = 0; i < l.size(); ++i) {
        ASSERT_EQ(l[i], 0.0f);
        ASSERT_EQ(r[i], 0.0f);
    }
}

TEST(SPadMischer, RenderingAllocatesNothing) {
    SPadMischer m;
    const auto p = konstant(5000, 0.5f, 0.5f);
    std::vector<float> l(8192), r(8192);
    // The starts lie outside the counted stretch. Odd voices are marked one-shots of 5000 frames;
    // 796 frames are rendered before the 4096 round, so they run out in its second call and their
    // end reports are counted too.
    for (int v = 0; v < SPadMischer::stimmen; ++v)
        m.starte(v, &p, 0.7f, v % 2 == 0, static_cast<std::uint32_t>(v + 1));
    for (int block : {1, 64, 333, 4096, 8192}) {
        const auto vorher = testhilfe::allokationen();
        m.fuellen(l.data(), r.data(), block);
        m.stoppe(block % SPadMischer::stimmen);
        m.fuellen(l.data(), r.data(), block);
        EXPECT_EQ(testhilfe::allokationen(), vorher) << block;
    }
}

} // namespace
