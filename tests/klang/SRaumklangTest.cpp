/*
 * Tests a stereo effect that feeds each channel, delayed, low-passed and attenuated, into the
 * other. Test signals come from the takttest helpers or are built by hand, run through the effect
 * in place, block by block, and are then compared with levels derived from the effect's own
 * getters. The cases cover default and maximum settings, a left-only signal, identical channels,
 * exact pass-through, NaN input, allocation, the decay into silence and independence from block
 * size.
 */
#include "main/klang/SRaumklang.h"
#include "tests/klang/TaktTestHilfe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using takttest::Stereo;

namespace {

void durch(SEffekt& e, Stereo& s, int block) {
    // The last block is shortened to the frames left, so any block size covers the signal exactly
    // once.
    for (int i = 0; i < s.frames(); i += block)
        e.prozess(s.l.data() + i, s.r.data() + i, std::min(block, s.frames() - i));
}

Stereo nurLinks(Stereo s) {
    std::fill(s.r.begin(), s.r.end(), 0.0f);
    return s;
}

TEST(SRaumklang, StandardWerte) {
    SRaumklang r(48000.0f);
    EXPECT_EQ(r.laenge(), 104);
    EXPECT_NEAR(20 * std::log10(r.gegen()), -8.5f, 1e-3f);
    EXPECT_NEAR(r.direkt(), 1.0f / (1.0f + r.gegen()), 1e-7f);
    EXPECT_NEAR(r.verz(), 48000.0f * 0.00045f, 1e-3f);
    const float gross[] = {1.0f, 1.0f, 1.0f, 1.0f};
    r.setze(gross);
    EXPECT_LE(r.verz(), static_cast<float>(r.laenge() - 3));
    EXPECT_NEAR(20 * std::log10(r.gegen()), -3.0f, 1e-3f);
}

TEST(SRaumklang, LinksKommtRechtsSpaeterDunklerUndLeiserAn) {
    SRaumklang r(48000.0f);
    Stereo impuls{std::vector<float>(2000), std::vector<float>(2000)};
    impuls.l[0] = 1.0f;
    durch(r, impuls, 2000);
    // The left itself is only scaled.
    EXPECT_FLOAT_EQ(impuls.l[0], r.direkt());
    // 0.45 ms = 21.6 samples: nothing arrives on the right before sample 21.
    for (int i = 0; i < 21; ++i)
        EXPECT_LT(std::abs(impuls.r[static_cast<size_t>(i)]), 1e-12f) << i;
    EXPECT_GT(std::abs(impuls.r[21]), 1e-6f);

    // Low notes cross at -8.5 dB (before normalisation), high notes hardly.
    for (const auto& [hz, soll] : {std::pair{60.0, 1.0}, std::pair{5000.0, 0.0}}) {
        SRaumklang q(48000.0f);
        auto s = nurLinks(takttest::sinus(48000.0, hz, 1.0, 0.5f));
        durch(q, s, 512);
        // The first half second is skipped so the settling of delay and filter stays out of the
        // measurement. A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354.
        const double verhaeltnis = takttest::rms(s.r.data() + 24000, 24000) / (0.5 / std::sqrt(2.0));
        // At -8.5 dB gegen is about 0.376 and direkt 1 / 1.376 = 0.727, so low notes cross at
        // about 0.273.
        const double kreuz = q.gegen() * q.direkt();
        if (soll > 0)
            EXPECT_NEAR(verhaeltnis / kreuz, 1.0, 0.03) << hz;
        else
            EXPECT_LT(verhaeltnis / kreuz, 0.05) << hz;
    }
}

TEST(SRaumklang, MonoBehaeltBalanceTiefeBleibenHoeheSinken) {
    for (const auto& [hz, soll] : {std::pair{50.0, 1.0}, std::pair{15000.0, 0.0}}) {
        SRaumklang r(48000.0f);
        auto s = takttest::sinus(48000.0, hz, 1.0, 0.5f);
        durch(r, s, 256);
        const double l = takttest::rms(s.l.data() + 24000, 24000);
        EXPECT_NEAR(l, takttest::rms(s.r.data() + 24000, 24000), 1e-6);
        // With equal channels, lows add up to direkt x (1 + gegen) = 1, while highs keep only the
        // direct share, about 0.727.
        const double erwartet = soll > 0 ? 1.0 : r.direkt();
        EXPECT_NEAR(l / (0.5 / std::sqrt(2.0)), erwartet, 0.02) << hz;
    }
}

TEST(SRaumklang, MischungNullLaesstDurch) {
    SRaumklang r(44100.0f);
    const float p[] = {1.0f, 0.0f, 1.0f, 0.0f};
    r.setze(p);
    const auto ein = takttest::rauschen(44100.0, 0.5, 0.2f);
    auto aus = ein;
    durch(r, aus, 100);
    // Compared without tolerance: the samples must come out unchanged, not merely close.
    EXPECT_EQ(aus.l, ein.l);
    EXPECT_EQ(aus.r, ein.r);
}

TEST(SRaumklang, Effekteigenschaften) {
    for (float wert : {0.0f, 1.0f}) {
        SRaumklang r(48000.0f);
        const float p[] = {wert, wert, wert, wert};
        r.setze(p);
        auto s = takttest::rauschen(48000.0, 0.5, 4.0f);
        for (size_t i = 0; i < s.l.size(); i += 31)
            s.l[i] = std::numeric_limits<float>::quiet_NaN();
        durch(r, s, 128);
        for (size_t i = 0; i < s.l.size(); ++i)
            ASSERT_TRUE(std::isfinite(s.l[i]) && std::isfinite(s.r[i]));
        // After the tail, silence stays silent.
        Stereo still{std::vector<float>(48000), std::vector<float>(48000)};
        // Counted only after the buffers exist, since building the vectors allocates too.
        const auto vorher = takttest::allokationen();
        durch(r, still, 512);
        EXPECT_EQ(takttest::allokationen(), vorher);
        for (size_t i = 24000; i < still.l.size(); ++i)
            ASSERT_LT(std::abs(still.l[i]) + std::abs(still.r[i]), 1e-15f);
    }
    SRaumklang a(48000.0f), b(48000.0f);
    const auto ein = takttest::rauschen(48000.0, 0.5, 0.3f);
    auto x = ein, y = ein;
    durch(a, x, 64);
    // 64 divides the 24000 frames evenly, while 4096 leaves a last block of 3520.
    durch(b, y, 4096);
    EXPECT_EQ(x.l, y.l);
    EXPECT_EQ(x.r, y.r);
}

} // namespace
