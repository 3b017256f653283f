/*
 * The tests exercise a filter sweep that closes after being switched on and opens again after
 * being switched off. Time passes only through processed frames, so they feed silence to move the
 * sweep and then read its position, phase and duration directly. Phase 0 is rest, 1 closing and 2
 * opening; position 0 is open and 1 closed. The sweep advances in chunks of 32 frames, which is
 * why many frame counts are multiples of 32.
 */
#include "main/klang/SFilterFahrt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Lets the given number of frames pass in silence, the last block shortened to fit. The buffers
// are cleared each time because processing works in place. block must be positive, or the loop
// never ends.
void still(SFilterFahrt& f, int frames, int block = 512) {
    std::vector<float> l(static_cast<std::size_t>(block)), r(static_cast<std::size_t>(block));
    for (int i = 0; i < frames; i += block) {
        const int m = std::min(block, frames - i);
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        f.prozess(l.data(), r.data(), m);
    }
}

} // namespace

TEST(SFilterFahrt, ReglerUndSchlaege) {
    EXPECT_FLOAT_EQ(SFilterFahrt::reglerFuerSchlaege(2), 0.0f);
    EXPECT_FLOAT_EQ(SFilterFahrt::reglerFuerSchlaege(4), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(SFilterFahrt::reglerFuerSchlaege(8), 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(SFilterFahrt::reglerFuerSchlaege(16), 1.0f);
    // 3 is not one of the offered lengths and gets the setting for 4.
    EXPECT_FLOAT_EQ(SFilterFahrt::reglerFuerSchlaege(3), 1.0f / 3.0f);
    struct Fall {
        float p0, schlaege;
    };
    // The control snaps to the nearest of 0, 1/3, 2/3 and 1: 0.16 * 3 = 0.48 goes down to 2 beats,
    // while 0.5 * 3 = 1.5 goes up to 8.
    for (const auto& c : {Fall{0.16f, 2}, Fall{1.0f / 3.0f, 4}, Fall{0.5f, 8}, Fall{1, 16}, Fall{0, 2}}) {
        SFilterFahrt f(48000);
        f.setze(std::vector<float>{c.p0, 0.25f, 1, 0});
        EXPECT_EQ(f.gewaehlteSchlaege(), c.schlaege) << c.p0;
    }
    SFilterFahrt f(48000);
    // A new object already stands at 4 beats and full depth; later tests rely on this and switch
    // on without calling setze.
    EXPECT_FLOAT_EQ(f.p()[0], 1.0f / 3.0f);
    EXPECT_EQ(f.p()[2], 1.0f);
    EXPECT_TRUE(f.immerLaufen());
}

TEST(SFilterFahrt, GrenzeBeiVollerSchliessung) {
    SFilterFahrt f(48000);
    // Setting the position by hand checks the cutoff without running a sweep.
    f.pos = 1.0;
    f.setze(std::vector<float>{0, 0, 1, 0});
    EXPECT_NEAR(f.grenzHz(), 150.0, 1e-9);
    // The third value sets how far the filter closes: 1500 Hz at 0, 150 Hz at 1. It has no say in
    // the open position, which stays at 18000 Hz.
    f.setze(std::vector<float>{0, 0, 0, 0});
    EXPECT_NEAR(f.grenzHz(), 1500.0, 1e-9);
    f.pos = 0.0;
    EXPECT_NEAR(f.grenzHz(), 18000.0, 1e-9);
}

TEST(SFilterFahrt, SchliessenUndOeffnenOhneTempo) {
    // No confident tempo: a beat is half a second; 4 beats close in 96000 samples.
    SFilterFahrt f(48000);
    f.setze(std::vector<float>{1.0f / 3.0f, 0.25f, 1, 0});
    f.setzeAn(true);
    still(f, 512);
    EXPECT_EQ(f.phase, 1);
    EXPECT_DOUBLE_EQ(f.dauer, 96000.0);
    still(f, 48000 - 512);
    EXPECT_NEAR(f.pos, 0.5, 0.01);
    still(f, 48000 + 64);
    // The 64 extra frames run past the end; the position must stop at exactly 1.
    EXPECT_DOUBLE_EQ(f.pos, 1.0);
    EXPECT_NEAR(f.grenzHz(), 150.0, 1e-6);
    // Off after it has closed: it opens again in max(4800, 12000) samples.
    f.setzeAn(false);
    // Switching off takes effect only with the next processed chunk, so one is run before the
    // phase is read.
    still(f, 32, 32);
    EXPECT_EQ(f.phase, 2);
    EXPECT_DOUBLE_EQ(f.dauer, 12000.0);
    still(f, 12000 - 32, 32);
    // 12000 frames have passed, but the last chunk began at 11968 and still counted as opening.
    // The next one begins at 12000 and ends it.
    EXPECT_TRUE(f.laeuftGerade());
    still(f, 32, 32);
    EXPECT_FALSE(f.laeuftGerade());
    EXPECT_EQ(f.pos, 0.0);
}

TEST(SFilterFahrt, WiederEinSetztAmStandFort) {
    SFilterFahrt f(48000);
    f.setzeAn(true);
    still(f, 48000);
    f.setzeAn(false);
    still(f, 3008, 32);
    const double stand = f.pos;
    EXPECT_LT(stand, 0.5);
    EXPECT_GT(stand, 0.0);
    f.setzeAn(true);
    still(f, 32, 32);
    EXPECT_EQ(f.phase, 1);
    // One chunk of closing would move the position by 32 / 96000, about 3e-4, so this tolerance
    // demands that the first chunk starts exactly where the opening stopped.
    EXPECT_NEAR(f.pos, stand, 1e-9);
}

TEST(SFilterFahrt, AusUndRuhendGenauDurch) {
    SFilterFahrt f(48000);
    f.setzeAn(false);
    std::vector<float> l(1000), r(1000);
    for (int i = 0; i < 1000; ++i) {
        l[i] = std::sin(0.3f * i);
        r[i] = std::cos(0.7f * i);
    }
    auto el = l, er = r;
    f.prozess(l.data(), r.data(), 1000);
    // Switched off and at rest, the signal must pass bit for bit, without going through even a
    // fully open filter.
    EXPECT_EQ(l, el);
    EXPECT_EQ(r, er);
}

TEST(SFilterFahrt, OeffnungEndetImBlock) {
    // The chunk in which the opening ends is still filtered (fully open), the rest passes unchanged.
    SFilterFahrt f(48000);
    f.setzeAn(true);
    // Runs beyond the 96000 frames of closing, so the opening starts from the fully closed
    // position and takes the full 12000 frames.
    still(f, 96000 + 512);
    f.setzeAn(false);
    still(f, 11968, 32); // 374 chunks: t = 11968 < 12000
    ASSERT_EQ(f.phase, 2);
    std::vector<float> l(256), r(256);
    for (int i = 0; i < 256; ++i)
        l[i] = r[i] = std::sin(1.3f * i);
    auto el = l;
    f.prozess(l.data(), r.data(), 256);
    EXPECT_EQ(f.phase, 0);
    // Chunk 0: t = 11968 < 12000, still opening; chunk 1: t = 12000, ends; both filtered.
    EXPECT_NE(std::vector<float>(l.begin() + 32, l.begin() + 64),
              std::vector<float>(el.begin() + 32, el.begin() + 64));
    // From the third chunk on the samples must be exactly the input, although the sweep ended
    // within the same call.
    EXPECT_EQ(std::vector<float>(l.begin() + 64, l.end()), std::vector<float>(el.begin() + 64, el.end()));
}
