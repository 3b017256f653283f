/*
 * Checks the value types behind the player's display: when two list entries or two deck displays
 * count as equal, and how a fine waveform is computed from samples. The equality tests start from
 * a copy and change it step by step, so a failure points at one field. The waveform tests feed
 * small synthetic signals through one helper and compare the lower and upper envelope per block.
 */
#include "main/djplayer/SDJDeckAnzeige.h"
#include "main/djplayer/SDJEintrag.h"
#include "main/djplayer/SDJFeinwelle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST(SDJEintrag, GleichheitNurUeberIdentitaetStatusTempoLaengeTonart) {
    SDJEintrag a("/musik/Lied eins.mp3");
    EXPECT_EQ(a.name(), "Lied eins");
    EXPECT_EQ(a.status, SDJEintrag::Status::wartet);
    EXPECT_EQ(a.tonart, -1);

    SDJEintrag b("/musik/Lied eins.mp3");
    EXPECT_NE(a, b) << "separately created entries have their own identity";

    // A copy keeps the identity of its source, so only the fields changed below could make the two
    // differ.
    SDJEintrag c = a;
    c.sicher = true;
    c.geschuetzt = true;
    c.url = "/anders.wav";
    EXPECT_EQ(a, c) << "url, sicher and geschuetzt take no part";

    struct Fall {
        const char* was;
        void (*aendern)(SDJEintrag&);
    } faelle[] = {
        {"status", [](SDJEintrag& e) { e.status = SDJEintrag::Status::fehler; }},
        {"bpm", [](SDJEintrag& e) { e.bpm = 128; }},
        {"dauer", [](SDJEintrag& e) { e.dauer = 3; }},
        {"tonart", [](SDJEintrag& e) { e.tonart = 5; }},
        {"bpm NaN", [](SDJEintrag& e) { e.bpm = std::numeric_limits<double>::quiet_NaN(); }},
    };
    // Each case starts from a fresh copy, so exactly one field differs from the original.
    for (const auto& f : faelle) {
        SDJEintrag d = a;
        f.aendern(d);
        EXPECT_NE(a, d) << f.was;
    }
    SDJEintrag n = a;
    n.bpm = std::numeric_limits<double>::quiet_NaN();
    // Both sides are the same object, so an equality that stopped at a matching identity would
    // fail here; bpm has to be compared as a number.
    EXPECT_NE(n, n) << "a NaN is never equal";
}

TEST(SDJDeckAnzeige, LeerGleichUndJedesFeldZaehlt) {
    EXPECT_EQ(SDJDeckAnzeige(), SDJDeckAnzeige());
    SDJDeckAnzeige a;
    a.taktAnfaenge = {0, 2, 4};
    SDJDeckAnzeige b = a;
    EXPECT_EQ(a, b);
    b.taktAnfaenge[1] = 2.5;
    EXPECT_NE(a, b);
    // Copying again undoes the previous change; otherwise the earlier difference would hide a
    // field that is not compared.
    b = a;
    b.url = "/x.mp3";
    EXPECT_NE(a, b);
    b = a;
    b.welleMax = {0.1f};
    EXPECT_NE(a, b);
}

namespace {
// The probe gets the frame and the channel, 0 for left and 1 for right. It is a plain function
// pointer, so the lambdas passed in cannot capture anything. The 77 is an arbitrary id that the
// block test expects back.
SDJFeinwelle welle(std::size_t frames, float (*probe)(std::size_t, int)) {
    std::vector<float> l(frames), r(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        l[i] = probe(i, 0);
        r[i] = probe(i, 1);
    }
    return SDJFeinwelle::berechne(77, frames, l.data(), r.data());
}
} // namespace

TEST(SDJFeinwelle, BloeckeUndHuellkurve) {
    struct Fall {
        std::size_t frames;
        // Only full blocks of 512 frames yield a value: 5000 frames hold 9 blocks (4608 frames),
        // and the remaining 392 are dropped.
        std::size_t werte;
    } faelle[] = {{0, 0}, {511, 0}, {512, 1}, {1023, 1}, {1024, 2}, {5000, 9}};
    for (const auto& f : faelle) {
        const auto w = welle(f.frames, [](std::size_t, int) { return 0.0f; });
        EXPECT_EQ(w.kennung, 77);
        EXPECT_EQ(w.minW.size(), f.werte) << f.frames;
        EXPECT_EQ(w.maxW.size(), f.werte) << f.frames;
        for (std::size_t i = 0; i < w.minW.size(); ++i) {
            EXPECT_EQ(w.minW[i], 0.0f);
            EXPECT_EQ(w.maxW[i], 0.0f);
        }
    }
    // All positive: the lower envelope stays at exactly 0.
    const auto pos = welle(1024, [](std::size_t i, int) { return 0.1f + float(i % 7) * 0.1f; });
    // The smallest sample is 0.1, so a plain minimum would give 0.1; the envelope has to include
    // the zero line.
    EXPECT_EQ(pos.minW, (std::vector<float>{0, 0}));
    EXPECT_GT(pos.maxW[0], 0.0f);
}

TEST(SDJFeinwelle, NurJedesVierteFrameUndMonoMittel) {
    // Frame 4k of block 0 carries l = 0.8, r = 0.4 (mono 0.6); frame 5 carries
    // a spike that is not among the sampled frames.
    const auto w = welle(512, [](std::size_t i, int k) {
        if (i == 8) return k == 0 ? 0.8f : 0.4f;
        if (i == 12) return k == 0 ? -1.0f : 0.0f;
        if (i == 5) return 1.0f;
        return 0.0f;
    });
    ASSERT_EQ(w.maxW.size(), 1u);
    // Frame 8 gives (0.8 + 0.4) / 2 = 0.6 and frame 12 gives (-1 + 0) / 2 = -0.5. Had frame 5 been
    // read, the maximum would be 1.
    EXPECT_FLOAT_EQ(w.maxW[0], 0.6f);
    EXPECT_FLOAT_EQ(w.minW[0], -0.5f);
}
