/*
 * Checks the look-ahead limiter and the gain stage beneath it. The limiter delays both channels by
 * its latency while the stage turns the incoming peaks into one gain for both, so the gain is
 * already down when a peak comes out. The tests cover the latency, the ceiling, the final clip and
 * the reduction meters. The closing ones compare block processing bit for bit with single steps,
 * so state must carry over between calls regardless of block size.
 */
#include "main/klang/SBegrenzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

TEST(SBegrenzer, FensterUndLatenz) {
    struct Fall {
        double fs, ms;
        int latenz;
    };
    // The latency is the window in whole samples minus one, with a window of at least 16. 44100 Hz
    // at 6 ms gives 264.6, cut to 264, so 263; 48000 Hz at 0.1 ms gives 4.8, raised to 16, so 15.
    for (const auto& c : {Fall{48000, 6, 287}, Fall{44100, 6, 263}, Fall{96000, 6, 575}, Fall{48000, 0.1, 15},
                          Fall{8000, 1, 15}}) {
        SBegrenzer b(c.fs, 0.944, c.ms);
        EXPECT_EQ(b.latenz(), c.latenz) << c.fs << " " << c.ms;
    }
}

TEST(SBegrenzer, LeiseSignaleNurVerzoegert) {
    for (double fs : {44100.0, 48000.0}) {
        SBegrenzer b(fs);
        const int n = 2000;
        std::vector<float> l(n), r(n), el(n), er(n);
        for (int i = 0; i < n; ++i) {
            el[i] = l[i] = 0.9f * std::sin(0.01f * i);
            er[i] = r[i] = -0.5f * std::cos(0.013f * i);
        }
        b.bearbeite(l.data(), r.data(), n);
        const int d = b.latenz();
        for (int i = 0; i < n; ++i) {
            // The delay line starts out empty, so the first d samples are zero. With a latency of
            // 287, output 287 is input 0. The comparison is exact because a gain of 1 must not
            // change a single bit.
            const float wl = i < d ? 0.0f : el[i - d];
            const float wr = i < d ? 0.0f : er[i - d];
            ASSERT_EQ(l[i], wl) << i;
            ASSERT_EQ(r[i], wr) << i;
        }
        EXPECT_EQ(b.holeMaxAbsenkungDB(), 0.0);
    }
}

TEST(SBegrenzer, SpitzeKommtAufDerDeckeAn) {
    for (double fs : {44100.0, 48000.0}) {
        SBegrenzer b(fs);
        const int n = 4000, stelle = 1000;
        std::vector<float> l(n, 0.5f), r(n, 0.5f);
        l[stelle] = 2.0f;
        b.bearbeite(l.data(), r.data(), n);
        const int d = b.latenz();
        // A peak of 2.0 needs a gain of 0.944 / 2 = 0.472, reached exactly when the delayed peak
        // comes out.
        EXPECT_NEAR(l[stelle + d], 0.944f, 1e-5f);
        for (int i = 0; i < n; ++i) {
            ASSERT_LE(std::fabs(l[i]), 0.944f + 1e-5f) << i;
            ASSERT_LE(std::fabs(r[i]), 0.944f + 1e-5f) << i;
        }
        // Stereo link: the right channel is lowered by the same gain.
        EXPECT_NEAR(r[stelle + d] / 0.5f, 0.944f / 2.0f, 1e-5f);
        // The gain falls smoothly before the peak: the sample just before is lowered, but less.
        EXPECT_LT(l[stelle + d - d / 2], 0.5f);
        // Half a window ahead of the peak the 0.5 signal must lie between its full level and
        // 0.236, its level at the peak; the 0.01 keeps the lower bound clear of it.
        EXPECT_GT(l[stelle + d - d / 2], 0.944f / 2.0f * 0.5f + 0.01f);
        // Before the window the gain is untouched.
        EXPECT_FLOAT_EQ(l[stelle + d - d - 1], 0.5f);
        // A gain of 0.472 is a reduction of about 6.52 dB. Reading the maximum also resets it, so
        // the second call returns 0.
        EXPECT_NEAR(b.holeMaxAbsenkungDB(), -20 * std::log10(0.944 / 2.0), 1e-3);
        EXPECT_EQ(b.holeMaxAbsenkungDB(), 0.0);
    }
}

TEST(SBegrenzer, KlippGrenze) {
    // Ceiling below 1: the final clip stays at ±1; above 1 it moves to the ceiling.
    SBegrenzer unten(48000, 0.5);
    SBegrenzer oben(48000, 1.5);
    const int n = 3000;
    std::vector<float> l(n, 1.4f), r(n, -1.4f);
    auto l2 = l, r2 = r;
    unten.bearbeite(l.data(), r.data(), n);
    oben.bearbeite(l2.data(), r2.data(), n);
    for (int i = 0; i < n; ++i) {
        ASSERT_LE(std::fabs(l[i]), 0.5f + 1e-5f);
        ASSERT_LE(std::fabs(l2[i]), 1.4f + 1e-5f);
    }
    // 1.4 lies below the ceiling of 1.5 and must pass unchanged, which a fixed clip at 1 would
    // prevent.
    EXPECT_NEAR(l2[n - 1], 1.4f, 1e-5f);
    oben.setzeDecke(1.2);
    std::vector<float> l3(n, 1.4f), r3(n, 1.4f);
    oben.bearbeite(l3.data(), r3.data(), n);
    // The first samples out still come from the earlier buffer, so the last one is checked, when
    // the gain has settled at 1.2 / 1.4, about 0.857.
    EXPECT_NEAR(l3[n - 1], 1.2f, 1e-4f);
}

TEST(SBegrenzer, NullFramesAendernNichts) {
    SBegrenzer b(48000);
    std::vector<float> l(100, 3.0f), r(100, 3.0f);
    b.bearbeite(l.data(), r.data(), 100);
    const double glatt = b.absenkungGlattDB();
    b.bearbeite(l.data(), r.data(), 0);
    // The smoothed meter moves with frames, not with calls, so an empty block must not let it
    // fall.
    EXPECT_EQ(b.absenkungGlattDB(), glatt);
    EXPECT_GT(b.holeMaxAbsenkungDB(), 0.0);
    EXPECT_EQ(b.holeMaxAbsenkungDB(), 0.0);
}

TEST(SBegrenzer, BlockgroesseAendertNichts) {
    const int n = 20000;
    std::vector<float> l(n), r(n);
    for (int i = 0; i < n; ++i) {
        l[i] = 1.6f * std::sin(0.003f * i) * std::sin(0.05f * i);
        r[i] = 1.2f * std::sin(0.007f * i);
    }
    SBegrenzer ganz(48000);
    auto gl = l, gr = r;
    ganz.bearbeite(gl.data(), gr.data(), n);
    // 20000 is not a multiple of 64 or 8192, so those runs end in a shorter block of 32 or 3616
    // frames.
    for (int block : {1, 64, 8192}) {
        SBegrenzer b(48000);
        auto bl = l, br = r;
        for (int i = 0; i < n; i += block) {
            const int m = std::min(block, n - i);
            b.bearbeite(bl.data() + i, br.data() + i, m);
        }
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(bl[i], gl[i]) << block << " " << i;
            ASSERT_EQ(br[i], gr[i]) << block << " " << i;
        }
    }
}

// The block form gives the per-sample gains bit for bit, also across rests
// (where it skips the steps), a peak, its release and the return to rest, in
// blocks of any size.
TEST(SBegrenzerStufe, BlockeGebenDieGleichenGainsWieEinzelneSchritte) {
    const double fs = 48000;
    const int fenster = 288;
    SBegrenzerStufe einzeln(fenster, 0.944, 0.06, 0.4, fs), bloecke(fenster, 0.944, 0.06, 0.4, fs);
    std::vector<double> spitze;
    // The phase comes from the length reached so far, so each quiet stretch carries on the same
    // sine. It peaks at 0.5, well below the ceiling.
    auto leise = [&](int n) {
        for (int i = 0; i < n; ++i)
            spitze.push_back(0.5 * std::abs(std::sin(0.003 * static_cast<double>(spitze.size()))));
    };
    leise(5000);
    for (int i = 0; i < 300; ++i)
        spitze.push_back(i % 40 == 0 ? 1.8 : 0.95); // over the ceiling
    leise(int(3 * fs));                             // long past both releases
    spitze.push_back(3.0);
    leise(2000);
    spitze.push_back(std::nan("")); // neither limits nor rests differently
    leise(1000);

    std::vector<double> g1(spitze.size()), g2(spitze.size());
    for (std::size_t i = 0; i < spitze.size(); ++i)
        g1[i] = einzeln.schritt(spitze[i]);
    const int groessen[] = {1, 256, 7, 512, 64, 4096, 3};
    std::size_t i = 0;
    for (int k = 0; i < spitze.size(); ++k) {
        // The 7 is the number of entries in groessen and has to change with it. The last block is
        // cut to what is left.
        const int n = static_cast<int>(std::min<std::size_t>(groessen[k % 7], spitze.size() - i));
        bloecke.schritte(spitze.data() + i, g2.data() + i, n);
        i += static_cast<std::size_t>(n);
    }
    int reduziert = 0;
    for (std::size_t j = 0; j < spitze.size(); ++j) {
        // NaN is not equal to itself, so this also shows that the NaN peak does not turn a gain
        // into NaN.
        ASSERT_EQ(g1[j], g2[j]) << j;
        reduziert += g1[j] < 1.0;
    }
    EXPECT_GT(reduziert, 300) << "the peaks were limited";
}

// The limiter gives, bit for bit, what the gain stage's single steps and a
// plain delay line give: over quiet stretches (where it only delays), a
// burst over the ceiling, the release back to rest and a lone peak, in
// blocks of any size.
TEST(SBegrenzer, RuheUndSpitzenWieEinzelneSchritte) {
    const double fs = 48000, decke = 0.944;
    std::vector<float> l, r;
    auto leise = [&](int n) {
        for (int i = 0; i < n; ++i) {
            const auto t = static_cast<float>(l.size());
            l.push_back(0.6f * std::sin(0.003f * t));
            r.push_back(-0.4f * std::cos(0.005f * t));
        }
    };
    leise(5000);
    for (int i = 0; i < 300; ++i) {
        // The channels peak at different spacings: at i = 40 the left one sets the gain, at i = 50
        // the right one, whose negative peak counts by its magnitude.
        l.push_back(i % 40 == 0 ? 1.8f : 0.95f);
        r.push_back(i % 50 == 0 ? -2.2f : 0.3f);
    }
    leise(int(3 * fs));
    l.push_back(3.0f);
    r.push_back(0.0f);
    leise(3000);

    SBegrenzer b(fs, decke);
    const int latenz = b.latenz();
    // The stage takes the window length, which is one sample more than the latency it causes.
    SBegrenzerStufe stufe(latenz + 1, decke, 0.06, 0.4, fs);
    std::vector<double> linie(2 * static_cast<std::size_t>(latenz), 0.0);
    std::vector<float> el(l.size()), er(r.size());
    const double c = std::max(decke, 1.0);
    int reduziert = 0;
    for (std::size_t i = 0, vi = 0; i < l.size(); ++i) {
        const double g = stufe.schritt(std::max(std::fabs(double(l[i])), std::fabs(double(r[i]))));
        reduziert += g < 1.0;
        // The slot is read before the current frame is stored in it, so a frame comes out exactly
        // latenz steps after it went in. The left sample sits at the even index, the right one
        // behind it.
        el[i] = static_cast<float>(std::clamp(linie[2 * vi] * g, -c, c));
        er[i] = static_cast<float>(std::clamp(linie[2 * vi + 1] * g, -c, c));
        linie[2 * vi] = l[i];
        linie[2 * vi + 1] = r[i];
        if (++vi == static_cast<std::size_t>(latenz)) vi = 0;
    }
    EXPECT_GT(reduziert, 300) << "the burst and the peak were limited";

    // The expected output had to be finished before this point, because bearbeite overwrites l and
    // r.
    const int groessen[] = {1, 256, 7, 512, 64, 4096, 3};
    std::size_t i = 0;
    for (int k = 0; i < l.size(); ++k) {
        const int n = static_cast<int>(std::min<std::size_t>(groessen[k % 7], l.size() - i));
        b.bearbeite(l.data() + i, r.data() + i, n);
        i += static_cast<std::size_t>(n);
    }
    for (std::size_t j = 0; j < l.size(); ++j) {
        ASSERT_EQ(l[j], el[j]) << j;
        ASSERT_EQ(r[j], er[j]) << j;
    }
}
