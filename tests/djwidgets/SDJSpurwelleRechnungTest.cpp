/*
 * Checks how stem samples are reduced to one peak byte per 512 frames, and how sung phrases are
 * then found in the vocal bytes. The tests on samples fill a Stems buffer and pass its zeiger() to
 * berechne(); those on phrases skip the audio and build the record's bytes directly. The expected
 * numbers fix the block length, the frame step, the singing threshold and the gap and length
 * limits, so changing one of these in the calculation shifts the cases here.
 */
#include "main/djwidgets/SDJSpurwelleRechnung.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Four stems of stereo samples, all silent unless set; held as the stem
// buffer holds them once zeiger() is asked.
struct Stems {
    // A negative count is clamped first, since as std::size_t it would become a huge size; the −5
    // case relies on this.
    explicit Stems(std::int64_t frames)
        : kanal(8, std::vector<float>(std::size_t(std::max<std::int64_t>(frames, 0)))) {}
    std::vector<std::vector<float>> kanal; // stem * 2 + channel
    std::shared_ptr<SPlayerStems> gehalten;
    SDJSpurwelleRechnung::Zeiger zeiger() {
        // The buffer is built once, on the first call. Samples written to kanal after that no
        // longer reach the calculation, so a test must set them before asking.
        if (!gehalten) {
            SPlayerStemsBau b(std::int64_t(kanal[0].size()));
            for (int j = 0; j < 8; ++j)
                std::copy(kanal[std::size_t(j)].begin(), kanal[std::size_t(j)].end(), b.zeiger(j / 2, j % 2));
            gehalten = b.fertig();
        }
        // The function captures this, so the Stems object has to outlive it.
        return [this](int s, int k) { return gehalten->zeile(s, k); };
    }
};

// A record whose vocal stem is 19 (singing) at the given indices.
SDJSpurwelle mitGesang(std::int64_t n, const std::vector<std::int64_t>& an) {
    std::vector<std::vector<std::uint8_t>> w(4, std::vector<std::uint8_t>(std::size_t(n), 0));
    for (auto i : an)
        w[3][std::size_t(i)] = 19;
    return SDJSpurwelle{7, w};
}

} // namespace

TEST(SDJSpurwelle, AnzahlDerWerte) {
    struct Fall {
        std::int64_t frames, anzahl;
    };
    // Only full blocks count: 1023 frames give 1 value, and 44100 / 512 = 86.13 gives 86.
    for (const Fall f : {Fall{-5, 0}, {0, 0}, {511, 0}, {512, 1}, {1023, 1}, {1024, 2}, {44100, 86}}) {
        Stems s(f.frames);
        int aufrufe = 0;
        const auto w = SDJSpurwelleRechnung::berechne(3, f.frames, [&](int st, int k) {
            ++aufrufe;
            return s.zeiger()(st, k);
        });
        EXPECT_EQ(w.anzahl(), f.anzahl) << f.frames;
        ASSERT_EQ(w.werte.size(), 4u);
        for (const auto& l : w.werte)
            EXPECT_EQ(std::int64_t(l.size()), f.anzahl);
        EXPECT_EQ(w.kennung, 3);
        // Every stem and channel is asked for, even without data.
        EXPECT_EQ(aufrufe, 8) << f.frames;
        if (f.anzahl == 0) {
            EXPECT_TRUE(SDJSpurwelleRechnung::gesangsAnfaenge(w).empty());
        }
    }
}

TEST(SDJSpurwelle, SpitzeJeBlock) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Fall {
        int frame; // within block 0
        int kanal;
        float wert;
        std::uint8_t byte;
    };
    // The byte is the magnitude, capped at 1, times 255 and cut off: 0.5 gives 127.5, so 127, and
    // −0.25 gives 63.75, so 63.
    for (const Fall f : {Fall{0, 0, 1.0f, 255},
                         {4, 1, -1.5f, 255},
                         {8, 0, 0.5f, 127},
                         {508, 1, -0.25f, 63},
                         // Held as 16-bit stems, neither is a sample.
                         {12, 0, inf, 0},
                         {16, 1, nan, 0},
                         // Only every fourth frame is read.
                         {1, 0, 1.0f, 0},
                         {511, 1, 1.0f, 0}}) {
        Stems s(1024);
        s.kanal[2 * 2 + std::size_t(f.kanal)][std::size_t(f.frame)] = f.wert;
        const auto w = SDJSpurwelleRechnung::berechne(1, 1024, s.zeiger());
        EXPECT_EQ(w.werte[2][0], f.byte) << f.frame << " " << f.wert;
        // The peak stays in its own block and stem.
        EXPECT_EQ(w.werte[2][1], 0);
        EXPECT_EQ(w.werte[0][0], 0);
    }
    // A NaN beside a real peak leaves the peak.
    Stems s(512);
    // The NaN is on the left channel and the peak on the right, so this also shows that both
    // channels feed one value.
    s.kanal[0][0] = std::numeric_limits<float>::quiet_NaN();
    s.kanal[1][4] = 0.5f;
    EXPECT_EQ(SDJSpurwelleRechnung::berechne(1, 512, s.zeiger()).werte[0][0], 127);
}

TEST(SDJSpurwelle, FehlenderKanalIstStille) {
    const auto w = SDJSpurwelleRechnung::berechne(1, 2048, [](int, int) { return SStemZeile{}; });
    EXPECT_EQ(w.anzahl(), 4);
    for (const auto& l : w.werte)
        for (auto b : l)
            EXPECT_EQ(b, 0);
}

TEST(SDJSpurwelle, SingtAbNeunzehn) {
    // Indices 3 and −1 below lie just outside these three values and count as not singing.
    std::vector<std::vector<std::uint8_t>> w(4, std::vector<std::uint8_t>{18, 19, 255});
    const SDJSpurwelle s{1, w};
    EXPECT_FALSE(SDJSpurwelleRechnung::singt(s, 0));
    EXPECT_TRUE(SDJSpurwelleRechnung::singt(s, 1));
    EXPECT_TRUE(SDJSpurwelleRechnung::singt(s, 2));
    EXPECT_FALSE(SDJSpurwelleRechnung::singt(s, 3));
    EXPECT_FALSE(SDJSpurwelleRechnung::singt(s, -1));
    // Other than four lists: no data anywhere.
    const SDJSpurwelle drei{1, {{19}, {19}, {19}}};
    EXPECT_FALSE(SDJSpurwelleRechnung::singt(drei, 0));
    EXPECT_TRUE(SDJSpurwelleRechnung::gesangsAnfaenge(drei).empty());
}

TEST(SDJSpurwelle, GesangsAnfaenge) {
    struct Fall {
        const char* was;
        std::int64_t n;
        std::vector<std::int64_t> an;
        std::vector<std::int64_t> anfaenge; // value indices
    };
    // Sung values up to 86 apart join into one phrase, and it counts once its first and last are
    // at least 129 apart. In the fourth case 96 to 183 is 87, so 10 to 96 is dropped as too short,
    // while 183 to 312 is exactly 129 and stays.
    const std::vector<Fall> faelle{
        {"128 apart: too short", 400, {0, 64, 128}, {}},
        {"129 apart: one phrase from 0", 400, {0, 64, 129}, {0}},
        {"86 apart: one phrase", 400, {10, 96, 182}, {10}},
        {"87 apart: the phrase breaks", 400, {10, 96, 183, 269, 312}, {183}},
        {"open at the end counts by the same rule", 300, {100, 150, 229}, {100}},
        {"18 is silence", 300, {}, {}},
        {"two phrases", 1000, {5, 60, 140, 400, 480, 560}, {5, 400}},
    };
    for (const auto& f : faelle) {
        const auto a = SDJSpurwelleRechnung::gesangsAnfaenge(mitGesang(f.n, f.an));
        ASSERT_EQ(a.size(), f.anfaenge.size()) << f.was;
        // Starts are returned in seconds: index 183 / 86.1328125 is about 2.12 s.
        for (std::size_t i = 0; i < a.size(); ++i)
            EXPECT_DOUBLE_EQ(a[i], double(f.anfaenge[i]) / 86.1328125) << f.was;
    }
}

TEST(SDJSpurwelle, GleichheitNachKennungUndLaenge) {
    const SDJSpurwelle a{5, {{1, 2}, {1, 2}, {1, 2}, {1, 2}}};
    const SDJSpurwelle b{5, {{9, 9}, {9, 9}, {9, 9}, {9, 9}}};
    const SDJSpurwelle c{6, {{1, 2}, {1, 2}, {1, 2}, {1, 2}}};
    const SDJSpurwelle d{5, {{1}, {1}, {1}, {1}}};
    // All values differ here, yet the records are equal: only the id and the length are compared.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(a, d);
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(SDJSpurwelle{}, (SDJSpurwelle{0, {}}));
    // This is 44100 / 512, the values per second at that sample rate.
    EXPECT_DOUBLE_EQ(SDJSpurwelleRechnung::proSekunde, 86.1328125);
}
