/*
 * Checks the sentences SDJSpruch::texte builds from a DJ name, the current title and the next
 * title, in German and in English. The returned list is grouped in blocks of four: the plain
 * sentence first, then the same sentence behind three different openers. The tests compare the
 * plain sentences through ohneAnfang and look at the openers in the first block.
 */
#include "main/autodj/SDJSpruch.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Picks entries 0, 4, 8 and so on, which are the sentences without an opener; a list of 44 gives
// 11. It relies on blocks of four, so one more opener would shift what is picked.
std::vector<std::string> ohneAnfang(const std::vector<std::string>& t) {
    std::vector<std::string> s;
    for (std::size_t i = 0; i < t.size(); i += 4)
        s.push_back(t[i]);
    return s;
}

TEST(SDJSpruch, AlleSaetzeMitNameUndBeidenTiteln) {
    // The blanks around the name and the suffix "(Radio Edit)" must not reach the sentences. The
    // spaced en dash separates the artist from the title.
    const auto t = SDJSpruch::texte("  Mia ", "Artist – Song (Radio Edit)", "Band – Next One", false);
    // 11 sentences in 4 variants: 5 about the DJ alone, 2 about the current title, 4 about the
    // next one.
    ASSERT_EQ(t.size(), 44u);
    const std::vector<std::string> erwartet{
        "Die heißen Songs von Mia!",
        "Ihr hört Mia.",
        "Mia an den Reglern – die Tanzfläche gehört euch!",
        "Hände hoch für Mia!",
        "Mia bringt euch durch die Nacht.",
        "Das ist Song von Artist.",
        "Mia spielt für euch Song von Artist.",
        "Gleich kommt Next One von Band.",
        "Bleibt dran – als Nächstes Next One von Band.",
        "Und hier kommt der nächste Interpret: Band!",
        "Mia präsentiert: Next One von Band!",
    };
    EXPECT_EQ(ohneAnfang(t), erwartet);
    EXPECT_EQ(t[1], "Hey Leute! Die heißen Songs von Mia!");
    EXPECT_EQ(t[2], "Aufgepasst! Die heißen Songs von Mia!");
    EXPECT_EQ(t[3], "Und weiter geht's! Die heißen Songs von Mia!");
}

TEST(SDJSpruch, Englisch) {
    const auto t = SDJSpruch::texte("Mia", "Artist – Song (Radio Edit)", "Band – Next One", true);
    ASSERT_EQ(t.size(), 44u);
    const std::vector<std::string> erwartet{
        "The hottest songs from Mia!",
        "You are listening to Mia.",
        "Mia on the decks – the dance floor is yours!",
        "Hands up for Mia!",
        "Mia keeps you dancing all night.",
        "This is Song by Artist.",
        "Mia plays Song by Artist for you.",
        "Coming up: Next One by Band.",
        "Stay right there – next is Next One by Band.",
        "And here comes the next artist: Band!",
        "Mia presents: Next One by Band!",
    };
    EXPECT_EQ(ohneAnfang(t), erwartet);
    EXPECT_EQ(t[1], "Hey everybody! The hottest songs from Mia!");
    EXPECT_EQ(t[2], "Listen up! The hottest songs from Mia!");
    EXPECT_EQ(t[3], "Here we go! The hottest songs from Mia!");
}

// Missing input drops the sentences that need it, and two general ones remain without a DJ name. A
// title that is nothing but brackets counts as missing, a title without an artist is named alone,
// only the first en dash splits, and a plain hyphen does not.
TEST(SDJSpruch, Faelle) {
    struct {
        const char* dj;
        std::optional<std::string> jetzt, naechster;
        std::vector<std::string> saetze;
    } faelle[] = {
        {"", std::nullopt, std::nullopt, {"Die Tanzfläche gehört euch!", "Alle Hände nach oben!"}},
        {"   ",
         "Song [Live]",
         std::nullopt,
         {"Die Tanzfläche gehört euch!", "Alle Hände nach oben!", "Das ist Song."}},
        {"",
         std::nullopt,
         "Song [Live]",
         {"Die Tanzfläche gehört euch!", "Alle Hände nach oben!", "Gleich kommt Song.",
          "Bleibt dran – als Nächstes Song."}},
        {"", "(Intro)", "[x]", {"Die Tanzfläche gehört euch!", "Alle Hände nach oben!"}},
        {"",
         "A – B – C",
         std::nullopt,
         {"Die Tanzfläche gehört euch!", "Alle Hände nach oben!", "Das ist B – C von A."}},
        {"",
         "Artist - Song",
         std::nullopt,
         {"Die Tanzfläche gehört euch!", "Alle Hände nach oben!", "Das ist Artist - Song."}},
    };
    for (const auto& f : faelle) {
        const auto t = SDJSpruch::texte(f.dj, f.jetzt, f.naechster, false);
        // The size is checked separately because ohneAnfang would hide an incomplete last block: 5
        // to 8 entries all give two sentences.
        EXPECT_EQ(t.size(), 4 * f.saetze.size());
        EXPECT_EQ(ohneAnfang(t), f.saetze) << f.dj << "|" << f.jetzt.value_or("-");
    }
}

TEST(SDJSpruch, NameOhneLeerzeichenUeberall) {
    const auto t = SDJSpruch::texte("\t DJ Lu \n", "X – Y", "Z – W", false);
    for (const auto& s : t) {
        // If only the tab and the newline were stripped, the name would keep its own blanks and
        // meet the sentence's blank, giving two in a row.
        EXPECT_EQ(s.find(" DJ Lu  "), std::string::npos) << s;
        EXPECT_EQ(s.find("\t"), std::string::npos) << s;
    }
    EXPECT_EQ(t[0], "Die heißen Songs von DJ Lu!");
}

} // namespace
