/*
 * Checks the helpers behind announcements: the sentence built from track names and a variant
 * number, the rating and choice of a voice, and the finishing of raw speech samples into a clip at
 * 44100 samples per second. Texts and voices run over tables with one row per case. The finishing
 * checks feed tones from sinus into nachbereiten and judge length, peak, fades and finiteness
 * instead of exact samples.
 */
#include "main/autodj/SDJEinblendung.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

TEST(SDJEinblendung, AnsageSaetze) {
    // The variant counts by its magnitude: −7 gives 7 mod 6 = 1, where a floored modulo would give
    // 5. The smallest long long has no positive counterpart, so plain negation would overflow; its
    // magnitude 2^63 leaves 2 modulo 6, the third sentence. Names split at the first spaced en
    // dash, so a hyphen leaves them whole.
    struct {
        const char* naechster;
        std::optional<std::string> vorher;
        const char* dj;
        long long variante;
        bool englisch;
        const char* satz;
    } faelle[] = {
        {"Artist – Title (Live) [Remastered]", std::nullopt, "", 0, false, "Als Nächstes: Title von Artist."},
        {"A – B – C", std::nullopt, "", 1, false, "Weiter geht's mit B – C von A!"},
        {"Artist - Title", std::nullopt, "", 2, false, "Aufgepasst – gleich kommt Artist - Title."},
        {"X", std::nullopt, "", 3, false, "Jetzt kommt X."},
        {"X", std::nullopt, "", 3, true, "Now playing X."},
        {"X", std::string("Old – Song"), "", 3, false, "Das war Song von Old. Jetzt kommt X."},
        {"X", std::string("Old – Song"), "", 3, true, "That was Song by Old. Now X."},
        // Without a DJ name four candidates: 4 selects the first.
        {"X", std::nullopt, "", 4, false, "Als Nächstes: X."},
        // Blanks only count as no name.
        {"X", std::nullopt, "   ", 5, false, "Weiter geht's mit X!"},
        // With a name six: 7 and −7 select the second.
        {"X", std::nullopt, "Mia", 7, false, "Weiter geht's mit X!"},
        {"X", std::nullopt, "Mia", -7, false, "Weiter geht's mit X!"},
        {"X", std::nullopt, " Mia ", 4, false, "Hier sind die heißen Songs von Mia. Gleich: X."},
        {"X", std::nullopt, "Mia", 5, false, "Mia präsentiert: X!"},
        {"X", std::nullopt, "Mia", 4, true, "Here are the hot tracks from Mia. Next: X."},
        {"X", std::nullopt, "Mia", 5, true, "Mia presents: X!"},
        {"X", std::nullopt, "", 0, true, "Up next: X."},
        {"X", std::nullopt, "", 1, true, "Here comes X!"},
        {"X", std::nullopt, "", 2, true, "Get ready – X."},
        {"X", std::nullopt, "Mia", std::numeric_limits<long long>::min(), false,
         "Aufgepasst – gleich kommt X."},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(SDJEinblendung::ansageText(f.naechster, f.vorher, f.dj, f.variante, f.englisch), f.satz)
            << f.naechster << " " << f.variante;
}

TEST(SDJEinblendung, StimmenWert) {
    // The score is ten times the quality, plus 5 for a preferred name and minus 5 for a novelty
    // one: Anna at 3 gives 35, bad news at 2 gives 15, and Xaver at 1 stays at 10.
    struct {
        const char* name;
        int q, wert;
    } faelle[] = {{"Anna", 3, 35},     {"Anna (Premium)", 2, 25}, {"Grandma", 3, 25},
                  {"Florian", 1, 5},   {"Xaver", 1, 10},          {"TOM", 1, 15},
                  {"bad news", 2, 15}, {"Alexander", 1, 15}};
    for (const auto& f : faelle)
        EXPECT_EQ(SDJEinblendung::stimmenWert(f.name, f.q), f.wert) << f.name;
}

TEST(SDJEinblendung, BesteStimme) {
    using S = SDJEinblendung::Stimme;
    const std::vector<S> stimmen{{"Anna", "de-DE", 2},
                                 {"Samantha", "en-US", 3},
                                 {"Anna", "de-DE", 3},
                                 {"Zarvox", "de-DE", 3},
                                 {"Markus", "de-DE", 2}};
    // The better Anna scores 35 against 25 for the other German voices. The result is her index in
    // the full list, not among the matching voices.
    EXPECT_EQ(SDJEinblendung::besteStimme(stimmen, "de"), 2u);
    EXPECT_EQ(SDJEinblendung::besteStimme(stimmen, "en"), 1u);
    EXPECT_EQ(SDJEinblendung::besteStimme(stimmen, "fr"), std::nullopt);
    // A novelty voice of quality 3 ties with a preferred one of quality 2:
    // the one listed first wins.
    const std::vector<S> gleich{{"Zarvox", "de-DE", 3}, {"Markus", "de-DE", 2}};
    EXPECT_EQ(SDJEinblendung::besteStimme(gleich, "de"), 0u);
    // The same tie in the other order shows that the place in the list decides, not the name.
    const std::vector<S> umgekehrt{{"Markus", "de-DE", 2}, {"Zarvox", "de-DE", 3}};
    EXPECT_EQ(SDJEinblendung::besteStimme(umgekehrt, "de"), 0u);
}

std::vector<float> sinus(std::size_t n, double rate, double hz, double amp) {
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = static_cast<float>(amp * std::sin(2 * std::numbers::pi * hz * double(i) / rate));
    return x;
}

TEST(SDJEinblendung, NachbereitenLaengeUndGrenzen) {
    // The length is n · 44100 / rate: 51 samples at 22050 become 102. With 50 samples the clip is
    // already empty, as it is for a rate that is zero, negative or not finite.
    struct {
        std::size_t n;
        double rate;
        std::size_t laenge;
    } faelle[] = {{50, 22050, 0},           {51, 22050, 102},   {22050, 22050, 44100}, {24000, 24000, 44100},
                  {1000, 44100, 1000},      {100, 0, 0},        {0, 22050, 0},         {24000, 0, 0},
                  {24000, std::nan(""), 0}, {24000, -24000, 0}, {24000, HUGE_VAL, 0}};
    for (const auto& f : faelle) {
        const auto y = SDJEinblendung::nachbereiten(
            sinus(f.n, f.rate > 0 && std::isfinite(f.rate) ? f.rate : 1, 440, 0.3), f.rate);
        EXPECT_EQ(y.size(), f.laenge) << f.n << " @ " << f.rate;
    }
    // Silence gives an empty clip.
    EXPECT_TRUE(SDJEinblendung::nachbereiten(std::vector<float>(24000, 0.0f), 24000).empty());
    // Scaling this level to the peak of 0.9 would amplify it 18000 times, so it has to count as
    // silence.
    EXPECT_TRUE(SDJEinblendung::nachbereiten(std::vector<float>(24000, 0.00005f), 24000).empty());
}

TEST(SDJEinblendung, NachbereitenSpitzeUndRampen) {
    // The loudest part lies in the middle, away from the fades.
    auto x = sinus(22050, 22050, 440, 0.1);
    // Going from 22050 to 44100 doubles the indices, so this part ends up at 20000 to 24000 in the
    // result.
    for (std::size_t i = 10000; i < 12000; ++i)
        x[i] *= 2;
    auto y = SDJEinblendung::nachbereiten(x, 22050);
    ASSERT_EQ(y.size(), 44100u);
    float spitze = 0;
    for (float v : y)
        spitze = std::max(spitze, std::fabs(v));
    EXPECT_NEAR(spitze, 0.9f, 1e-5f);
    EXPECT_EQ(y[0], 0.0f);
    // Inside the 882-sample fades the level grows linearly.
    float anfang = 0, mitte = 0;
    for (std::size_t i = 0; i < 100; ++i)
        anfang = std::max(anfang, std::fabs(y[i]));
    for (std::size_t i = 30000; i < 31000; ++i)
        mitte = std::max(mitte, std::fabs(y[i]));
    // After 100 of 882 fade samples the gain is about 0.11, just under the limit of 0.15. The
    // middle is measured behind the doubled part, at the plain level.
    EXPECT_LT(anfang, mitte * 0.15f);
    EXPECT_LT(std::fabs(y.back()), 0.01f);
    // A constant offset goes away through the high-pass.
    auto dc = SDJEinblendung::nachbereiten(std::vector<float>(44100, 0.5f), 44100);
    ASSERT_FALSE(dc.empty());
    // Sample 30000 is 0.68 s in, long after the jump at the clip's start has died away.
    EXPECT_LT(std::fabs(dc[30000]), 0.001f);
    // Non-finite samples count as silence.
    auto z = sinus(24000, 24000, 300, 0.2);
    z[100] = std::numeric_limits<float>::quiet_NaN();
    for (float v : SDJEinblendung::nachbereiten(z, 24000))
        ASSERT_TRUE(std::isfinite(v));
}

} // namespace
