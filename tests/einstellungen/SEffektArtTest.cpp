/*
 * Holds the table of effect kinds to fixed expectations: the raw names used in the settings JSON,
 * the order, the start values and the labels. The tests walk the full list for rules that hold for
 * each kind and pick single kinds for exact values.
 */
#include "main/einstellungen/SEffektArt.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(SEffektArt, RawValuesMatchExactlyAndRoundTrip) {
    EXPECT_EQ(SEffektArten::ausRawValue("kompressor"), SEffektArt::kompressor);
    EXPECT_FALSE(SEffektArten::ausRawValue("Kompressor"));
    EXPECT_FALSE(SEffektArten::ausRawValue("kompressor "));
    EXPECT_FALSE(SEffektArten::ausRawValue(""));
    std::set<std::string> gesehen;
    for (SEffektArt art : SEffektArten::allCases()) {
        EXPECT_EQ(SEffektArten::ausRawValue(SEffektArten::rawValue(art)), art);
        // insert reports false for a name already seen, so two kinds sharing one raw value fail
        // here.
        EXPECT_TRUE(gesehen.insert(std::string(SEffektArten::rawValue(art))).second);
    }
}

TEST(SEffektArt, FortyKindsInOrder) {
    const auto& alle = SEffektArten::allCases();
    ASSERT_EQ(alle.size(), 40u);
    EXPECT_EQ(alle.front(), SEffektArt::kompressor);
    EXPECT_EQ(alle.back(), SEffektArt::bassWeg);
    // Pins a place in the middle, where a swap would leave first, last and count unchanged.
    EXPECT_EQ(SEffektArten::rawValue(alle[31]), "filterFahrt");
}

TEST(SEffektArt, DefaultsAndLabels) {
    EXPECT_EQ(SEffektArten::standard(SEffektArt::filterFahrt)[0], 1.0f / 3.0f);
    for (SEffektArt art : {SEffektArt::audioUnit, SEffektArt::tempoDehner})
        EXPECT_EQ(SEffektArten::standard(art), (std::array<float, 4>{0, 0, 0, 0}));
    using R = std::array<std::string_view, 4>;
    EXPECT_EQ(SEffektArten::regler(SEffektArt::beatPause), (R{"Stärke", "–", "–", "–"}));
    // The unused places hold a longer dash here than for beatPause above; the comparison is exact,
    // so the two are not interchangeable.
    EXPECT_EQ(SEffektArten::regler(SEffektArt::mono), (R{"Stärke", "—", "—", "—"}));
    EXPECT_EQ(SEffektArten::symbol(SEffektArt::tremolo), "waveform.path");
    EXPECT_EQ(SEffektArten::symbol(SEffektArt::taktGate), "waveform.path");
    EXPECT_EQ(SEffektArten::name(SEffektArt::bassPlus), "Bass+ (kräftiger Bass auch auf kleinen Boxen)");
    EXPECT_EQ(SEffektArten::kurzname(SEffektArt::stimmenHall), "Stimme im Hall");
    for (SEffektArt art : SEffektArten::allCases())
        for (float p : SEffektArten::standard(art)) {
            EXPECT_GE(p, 0.0f);
            EXPECT_LE(p, 1.0f);
        }
}
