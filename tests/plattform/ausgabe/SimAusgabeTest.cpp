/*
 * Drives the simulated audio output with a source that numbers its frames, checking that one
 * render call is split into blocks for the source, that rendering works only between opening and
 * stopping, and that a start error can be scripted and cleared again.
 */
#include "plattform/ausgabe/SimAusgabe.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Counts up, so the output shows which frames came from which call.
struct Zaehler final : AudioAusgabe::Quelle {
    int naechster = 0;
    std::vector<int> bloecke;
    void fuellen(float* l, float* r, int n) noexcept override {
        bloecke.push_back(n);
        for (int i = 0; i < n; ++i) {
            // Right is the negated left, so swapped channels would show; the counter moves on once
            // per frame, after both writes.
            l[i] = static_cast<float>(naechster);
            r[i] = -static_cast<float>(naechster++);
        }
    }
};

TEST(SimAusgabe, PullsInBlocksOfAtMostTheLargestSize) {
    SimAusgabe a;
    Zaehler z;
    std::vector<float> l(1000), r(1000);
    EXPECT_FALSE(a.rechnen(l.data(), r.data(), 10));
    ASSERT_TRUE(a.oeffnen(std::string("test_lautsprecher"), z, {48000, 256}));
    EXPECT_TRUE(a.laeuft());
    EXPECT_EQ(a.geraet(), "test_lautsprecher");
    ASSERT_TRUE(a.rechnen(l.data(), r.data(), 1000));
    // With a block size of 256, 1000 frames give 3 × 256 = 768 and a rest of 232.
    EXPECT_EQ(z.bloecke, (std::vector<int>{256, 256, 256, 232}));
    EXPECT_EQ(l[999], 999.0f);
    EXPECT_EQ(r[999], -999.0f);
    a.stoppen();
    EXPECT_FALSE(a.laeuft());
    EXPECT_FALSE(a.rechnen(l.data(), r.data(), 10));
    EXPECT_EQ(z.naechster, 1000);
}

TEST(SimAusgabe, ScriptedStartFailure) {
    SimAusgabe a;
    Zaehler z;
    a.setzeStartFehler("Kein Gerät");
    std::string fehler;
    EXPECT_FALSE(a.oeffnen(std::nullopt, z, {}, &fehler));
    EXPECT_EQ(fehler, "Kein Gerät");
    EXPECT_FALSE(a.laeuft());
    a.setzeStartFehler(std::nullopt);
    EXPECT_TRUE(a.oeffnen(std::nullopt, z, {}));
    // The scripted failure is not counted, only the open that succeeded.
    EXPECT_EQ(a.oeffnungen(), 1);
}

} // namespace
