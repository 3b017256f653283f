/*
 * Builds synthetic titles with a known level per beat and checks which beats the finder returns as
 * spots, and of which kind. A title gets its beat grid by hand, then a test sets phrase start,
 * sections, high point or music end and calls finde with or without stems and with an upper limit.
 * The expected rules are minimum distances between spots, margins at both ends, ascending order
 * and priority for the high point.
 */
#include "main/player/SPlayerStellen.h"

#include "main/ki/SPlayerStems.h"
#include "main/player/SPlayerTitel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace {

constexpr double periode = 22050;

// A tone whose level per beat comes from `pegel`; grid at 120 bpm from frame 0.
std::shared_ptr<SPlayerTitel> bau(int64_t schlaege, const std::function<float(int64_t)>& pegel) {
    // One beat is 22050 frames, half a second at 44100 Hz, which is what 120 bpm means. The grid
    // is written into the title directly, so no test depends on tempo detection.
    std::vector<float> x(static_cast<std::size_t>(schlaege * periode));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = pegel(static_cast<int64_t>(i / periode)) *
               static_cast<float>(std::sin(2 * std::numbers::pi * 330.0 * double(i) / 44100.0));
    auto t = std::make_shared<SPlayerTitel>(x, std::nullopt);
    t->bpm = 120;
    t->periode = periode;
    t->musikEnde = t->frames;
    return t;
}

std::vector<int64_t> schlaege(const std::vector<SDJStelle>& s) {
    std::vector<int64_t> v;
    for (const auto& x : s)
        v.push_back(x.schlag);
    return v;
}

} // namespace

TEST(SPlayerStellen, ArtRohwerte) {
    using A = SDJStelle::Art;
    for (auto [art, text] : {std::pair{A::hoehepunkt, "hoehepunkt"}, std::pair{A::gesang, "gesang"},
                             std::pair{A::abschnitt, "abschnitt"}}) {
        EXPECT_EQ(SDJStelle::rohwert(art), text);
        EXPECT_EQ(SDJStelle::artAus(text), art);
    }
    // Only the exact text is accepted: another case, a trailing space or an empty string gives no
    // kind.
    for (const char* fremd : {"", "Gesang", "hoehepunkt ", "drop"})
        EXPECT_FALSE(SDJStelle::artAus(fremd)) << fremd;
    EXPECT_EQ((SDJStelle{4, A::gesang}), (SDJStelle{4, A::gesang}));
    EXPECT_NE((SDJStelle{4, A::gesang}), (SDJStelle{4, A::abschnitt}));
}

TEST(SPlayerStellen, OhneRasterOderZuKurzNichts) {
    struct Fall {
        double bpm, periode;
        int64_t musikEnde, hoechstens;
    };
    const int64_t voll = static_cast<int64_t>(100 * periode);
    const Fall faelle[] = {
        {0, periode, voll, 8},                                   // no grid
        {26460, 100, voll, 8},                                   // beat too short
        {120, periode, static_cast<int64_t>(39.5 * periode), 8}, // 39 beats of music
        {120, periode, voll, 0},
        {120, periode, voll, -3},
    };
    for (const auto& f : faelle) {
        // The title offers level steps, sections and a high point, so an empty result can come
        // only from the grid, the music end or the limit. Only whole beats of music count: 39.5
        // periods are 39 and too few, while the 40.5 used below are 40 and enough.
        auto t = bau(100, [](int64_t b) { return b % 32 < 16 ? 0.1f : 0.5f; });
        t->bpm = f.bpm;
        t->periode = f.periode;
        t->musikEnde = f.musikEnde;
        t->abschnitte = {16, 48, 80};
        t->hochSchlag = 48;
        EXPECT_TRUE(SPlayerStellen::finde(*t, nullptr, f.hoechstens).empty()) << f.musikEnde;
    }
    // 40 beats are enough.
    auto t = bau(100, [](int64_t b) { return b % 32 < 16 ? 0.1f : 0.5f; });
    t->musikEnde = static_cast<int64_t>(40.5 * periode);
    EXPECT_FALSE(SPlayerStellen::finde(*t, nullptr, 8).empty());
}

TEST(SPlayerStellen, HoehepunktZuerstUndAbstand) {
    // Quiet, loud from 40 to 51, quiet, loud again from 60: 60 rises into
    // more level than 40 and scores higher.
    auto pegel = [](int64_t b) { return (b >= 40 && b < 52) || (b >= 60 && b < 76) ? 0.6f : 0.05f; };
    struct Fall {
        int64_t schlaege;
        bool mit40;
    };
    const Fall faelle[] = {
        {150, true},  // 16 beats apart is enough
        {300, false}, // 24 are needed: the weaker one goes
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.schlaege);
        auto t = bau(f.schlaege, pegel);
        // With the phrase start at 2, neither 40 nor 60 is a phrase candidate, so both can come
        // only from the sections. They lie 20 beats apart, which satisfies the distance of 16 in
        // the short title but not the 24 in the long one.
        t->eins = 2; // phrase candidates 2, 18, 34, …
        t->abschnitte = {40, 60};
        const auto s = SPlayerStellen::finde(*t, nullptr, 2);
        const auto b = schlaege(s);
        ASSERT_EQ(b.size(), 2u);
        EXPECT_NE(std::find(b.begin(), b.end(), 60), b.end());
        EXPECT_EQ(std::find(b.begin(), b.end(), 40) != b.end(), f.mit40);
        for (const auto& x : s)
            EXPECT_EQ(x.art, SDJStelle::Art::abschnitt);

        // A quiet high point still comes first and carries its kind.
        t->hochSchlag = 114;
        const auto h = SPlayerStellen::finde(*t, nullptr, 1);
        ASSERT_EQ(h.size(), 1u);
        EXPECT_EQ(h[0], (SDJStelle{114, SDJStelle::Art::hoehepunkt}));
    }
}

TEST(SPlayerStellen, RaenderUndReihenfolge) {
    auto t = bau(120, [](int64_t b) { return 0.1f + 0.4f * static_cast<float>(b % 16 == 0); });
    t->eins = 0;
    // The entries sit on both sides of the margins: 4 and 7 lie before beat 8, 105 lies behind 120
    // - 16 = 104, while 8 and 104 are just allowed. The high point at 110 is outside too, so its
    // kind must not appear even with room for 100 spots.
    t->abschnitte = {4, 7, 8, 50, 104, 105};
    t->hochSchlag = 110; // too close to the end
    const auto s = SPlayerStellen::finde(*t, nullptr, 100);
    ASSERT_FALSE(s.empty());
    for (std::size_t i = 0; i < s.size(); ++i) {
        EXPECT_GE(s[i].schlag, 8);
        EXPECT_LE(s[i].schlag, 120 - 16);
        EXPECT_NE(s[i].art, SDJStelle::Art::hoehepunkt);
        if (i > 0) {
            EXPECT_GT(s[i].schlag, s[i - 1].schlag);
            EXPECT_GE(s[i].schlag - s[i - 1].schlag, 16);
        }
    }
    EXPECT_LE(SPlayerStellen::finde(*t, nullptr, 2).size(), 2u);
}

TEST(SPlayerStellen, GesangsEinsatzAusDenStems) {
    // Music throughout; the vocal stem is silent until beat 72.
    auto t = bau(160, [](int64_t) { return 0.3f; });
    t->eins = 8; // phrase candidates 8, 24, 40, 56, 72, 88, …
    // From here on bau names the stem builder and hides the function of that name, so the title
    // has to be built first. The entry at 72 = 8 + 4 * 16 falls on a phrase candidate.
    SPlayerStemsBau bau(t->frames);
    float* v = bau.zeiger(3, 0);
    for (int64_t i = static_cast<int64_t>(72 * periode); i < t->frames; ++i)
        v[i] = 0.2f * static_cast<float>(std::sin(2 * std::numbers::pi * 220.0 * double(i) / 44100.0));
    const auto stems = bau.fertig();

    const auto mit = SPlayerStellen::finde(*t, stems.get(), 8);
    ASSERT_FALSE(mit.empty());
    std::vector<SDJStelle> gesang;
    for (const auto& s : mit)
        if (s.art == SDJStelle::Art::gesang) gesang.push_back(s);
    EXPECT_EQ(gesang, (std::vector<SDJStelle>{{72, SDJStelle::Art::gesang}}));

    // Without stems, or with stems of another length, no spot is a vocal entry.
    SPlayerStems fremd(t->frames - 1);
    // Stems that are one frame shorter than the title must be ignored just like missing ones, and
    // spots are still found from the music alone.
    for (const SPlayerStems* s :
         {static_cast<const SPlayerStems*>(nullptr), static_cast<const SPlayerStems*>(&fremd)}) {
        const auto ohne = SPlayerStellen::finde(*t, s, 8);
        ASSERT_FALSE(ohne.empty());
        for (const auto& x : ohne)
            EXPECT_EQ(x.art, SDJStelle::Art::abschnitt);
    }
}
