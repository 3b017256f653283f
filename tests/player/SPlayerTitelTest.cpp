/*
 * Checks the memory layout and derived values of a track: two float channels of equal length, each
 * with 4096 zeros on either side, so reads slightly outside the audio are valid and silent.
 * Channels are either sized at construction, grown and then moved into the track, or copied from
 * vectors. Tempo, beat length and anchor are plain fields set afterwards, and the grid queries
 * calculate from them on demand. The decimated copy is built only on request from the samples
 * present at that moment.
 */
#include "main/player/SPlayerTitel.h"

#include <gtest/gtest.h>

#include <numeric>

TEST(SPlayerTitel, KapazitaetUndNullraender) {
    struct Fall {
        int64_t frames, kapazitaet;
    };
    // A negative frame count gives an empty track. With capacity 0 both margins still exist, so
    // the sum below reads 8192 zeros.
    for (const Fall f : {Fall{0, 0}, Fall{-5, 0}, Fall{1, 1}, Fall{1000, 1000}}) {
        SCOPED_TRACE(f.frames);
        SPlayerTitel t(f.frames);
        EXPECT_EQ(t.frames, f.kapazitaet);
        EXPECT_EQ(t.kapazitaet(), f.kapazitaet);
        // Each channel has 4096 zeros before and after its capacity.
        for (const float* k : {t.l, t.r})
            EXPECT_EQ(std::accumulate(k - 4096, k + f.kapazitaet + 4096, 0.0), 0.0);
    }
}

// Channels filled piece by piece grow in place: what was written stays, the
// new room and both margins are zero, and shortening gives back the rest.
TEST(SPlayerTitel, KanaeleWachsenUndSchrumpfen) {
    struct Fall {
        int64_t anfang, hoechstens;
    };
    // Growing within the reservation, past it (the samples are copied), and
    // from nothing.
    for (const Fall f : {Fall{1000, 3'000'000}, Fall{1000, 0}, Fall{0, 3'000'000}}) {
        SCOPED_TRACE(f.hoechstens);
        SPlayerTitel::Kanaele k(f.anfang, f.hoechstens);
        EXPECT_EQ(k.kapazitaet(), f.anfang);
        int64_t n = 0;
        // With 1000 frames at the start, 700 already fits and the later two steps force growth.
        for (const int64_t bis : {int64_t{700}, int64_t{90'000}, int64_t{2'500'000}}) {
            k.reserviere(bis);
            ASSERT_GE(k.kapazitaet(), bis);
            // n carries on across the steps, so earlier samples are written once and must survive
            // each growth. The pointers are fetched anew for each write because growing may move
            // the samples.
            for (; n < bis; ++n) {
                // The added 1 keeps each sample nonzero, so a lost one cannot pass as silence; the
                // opposite signs reveal swapped channels.
                k.l()[n] = static_cast<float>(n % 1000) + 1;
                k.r()[n] = -static_cast<float>(n % 777) - 1;
            }
        }
        // Growth may leave more room than was filled. Shortening before the move makes the track's
        // length equal n, with its rear margin starting there.
        k.kuerze(n);
        SPlayerTitel t(std::move(k));
        ASSERT_EQ(t.frames, n);
        EXPECT_EQ(t.kapazitaet(), n);
        for (int64_t i = 0; i < n; ++i) {
            ASSERT_EQ(t.l[i], static_cast<float>(i % 1000) + 1) << i;
            ASSERT_EQ(t.r[i], -static_cast<float>(i % 777) - 1) << i;
        }
        for (const float* c : {t.l, t.r}) {
            EXPECT_EQ(std::accumulate(c - 4096, c, 0.0), 0.0);
            EXPECT_EQ(std::accumulate(c + n, c + n + 4096, 0.0), 0.0);
        }
    }
}

TEST(SPlayerTitel, StartwerteEinesFrischenTitels) {
    SPlayerTitel t(100);
    // -1 marks an unknown key because 0 is a valid one; the beat fields below use it likewise,
    // since beat 0 exists.
    EXPECT_EQ(t.tonart, -1);
    EXPECT_FALSE(t.tonartSicher);
    EXPECT_EQ(t.hochSchlag, -1);
    EXPECT_EQ(t.ausSchlag, -1);
    EXPECT_FLOAT_EQ(t.pegelFaktor, 1.0f);
    EXPECT_FALSE(t.hatRaster());
    EXPECT_EQ(t.schlagAnzahl(), 0);
    EXPECT_FALSE(t.analysiert);
    EXPECT_FALSE(t.url);
    EXPECT_EQ(t.name, "");
    EXPECT_EQ(t.musikEnde, 0);
    EXPECT_EQ(t.dezimiert, nullptr);
}

TEST(SPlayerTitel, RasterWerte) {
    struct Fall {
        double bpm, periode, anker;
        int64_t frames;
        int64_t anzahl;
        bool raster;
        int64_t schlag;
        double lage;
    };
    // Expected counts equal (frames - anker) / periode cut toward zero, plus one: 440000 / 22050 =
    // 19.95 gives 20, while anchor 0 gives exactly 20 and so 21 beats. An anchor behind the end
    // gives -2.68, hence -1: the count is not clamped at zero. Positions are anker + schlag *
    // periode, also for negative beats: 1000 + 3 * 22050 = 67150.
    const Fall faelle[] = {
        {120, 22050, 1000, 441000, 20, true, 3, 67150},    {120, 22050, 0, 441000, 21, true, -2, -44100},
        {0, 22050, 0, 441000, 21, false, 1, 22050},        // a length without tempo is no grid
        {120, 0, 500, 441000, 0, false, 4, 500},           // no beat length: no beats
        {120, 22050, 500000, 441000, -1, true, 0, 500000}, // anchor behind the end
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.anker);
        SPlayerTitel t(f.frames);
        t.bpm = f.bpm;
        t.periode = f.periode;
        t.anker = f.anker;
        EXPECT_EQ(t.schlagAnzahl(), f.anzahl);
        EXPECT_EQ(t.hatRaster(), f.raster);
        EXPECT_DOUBLE_EQ(t.schlagLage(f.schlag), f.lage);
    }
    SPlayerTitel t(441000);
    EXPECT_DOUBLE_EQ(t.dauer(), 10.0);
}

TEST(SPlayerTitel, AusErzeugtenProben) {
    struct Fall {
        std::vector<float> l;
        std::optional<std::vector<float>> r;
        std::vector<float> erwartetR;
    };
    // A short right channel is extended with its last value, a long one is cut to the left's
    // length, and a missing one repeats the left.
    const Fall faelle[] = {
        {{1, 2, 3}, std::vector<float>{5}, {5, 5, 5}},
        {{1, 2}, std::nullopt, {1, 2}},
        {{1, 2, 3}, std::vector<float>{7, 8}, {7, 8, 8}},
        {{1, 2, 3}, std::vector<float>{7, 8, 9, 10}, {7, 8, 9}},
        {{4, 5}, std::vector<float>{}, {4, 5}}, // an empty right channel counts as none
    };
    for (const auto& f : faelle) {
        SPlayerTitel t(f.l, f.r);
        ASSERT_EQ(t.frames, static_cast<int64_t>(f.l.size()));
        EXPECT_EQ(std::vector<float>(t.l, t.l + t.frames), f.l);
        EXPECT_EQ(std::vector<float>(t.r, t.r + t.frames), f.erwartetR);
        EXPECT_EQ(t.l[-1], 0.0f);
        EXPECT_EQ(t.r[t.frames], 0.0f);
        EXPECT_EQ(t.tonart, -1);
        EXPECT_EQ(t.bpm, 0.0);
    }
}

TEST(SPlayerTitel, DezimierteKopie) {
    {
        // Seven frames: one value, the mean of the first four frames of both channels.
        SPlayerTitel t({1, 2, 3, 4, 100, 100, 100}, std::vector<float>{5, 6, 7, 8, 100, 100, 100});
        t.bereiteDezimiertVor();
        ASSERT_NE(t.dezimiert, nullptr);
        // The front margin is 1024 values, the 4096 frames of the full-rate margin divided by
        // four.
        EXPECT_EQ(t.dezimiert - t.dezimiertBasis.get(), 1024);
        EXPECT_FLOAT_EQ(t.dezimiert[0], (1 + 2 + 3 + 4 + 5 + 6 + 7 + 8) * 0.125f);
        EXPECT_EQ(t.dezimiert[1], 0.0f);
        EXPECT_EQ(t.dezimiert[-1], 0.0f);
        EXPECT_EQ(t.dezimiert[1031], 0.0f);
        // A second call keeps the copy.
        float* vorher = t.dezimiert;
        // A rebuilt copy would now start with (36 + 49) * 0.125 = 10.625. Samples changed after
        // the first call therefore do not reach the copy.
        t.l[0] = 50;
        t.bereiteDezimiertVor();
        EXPECT_EQ(t.dezimiert, vorher);
        EXPECT_FLOAT_EQ(t.dezimiert[0], 4.5f);
    }
    {
        SPlayerTitel t({1, 2, 3}, std::nullopt);
        t.bereiteDezimiertVor();
        // Three frames fill no group of four, yet the buffer exists and holds only zeros.
        ASSERT_NE(t.dezimiert, nullptr);
        const float* b = t.dezimiertBasis.get();
        EXPECT_EQ(std::accumulate(b, b + 2056, 0.0), 0.0);
    }
    {
        // Each value is the mean of its four frames of both channels.
        std::vector<float> l(4000), r(4000);
        // Periods of 7 and 5 do not divide the group length of 4, so neighbouring groups differ
        // and a shifted group would show.
        for (std::size_t i = 0; i < l.size(); ++i) {
            l[i] = static_cast<float>(i % 7) * 0.1f;
            r[i] = -static_cast<float>(i % 5) * 0.05f;
        }
        SPlayerTitel t(l, r);
        t.bereiteDezimiertVor();
        for (int i = 0; i < 1000; ++i) {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += l[4 * i + k] + r[4 * i + k];
            ASSERT_NEAR(t.dezimiert[i], s / 8, 1e-6f) << i;
        }
        // 4000 frames give values 0 to 999; index 1000 is already in the rear margin.
        EXPECT_EQ(t.dezimiert[1000], 0.0f);
    }
}
