/*
 * Pins down the fixed table of stem effects: their order, stored names, titles, symbols, stem
 * levels and help texts. One test walks the table and also converts each stored name back to its
 * effect, the next feeds in names that must not convert, and the last fixes which effects get a
 * button.
 */
#include "main/djplayer/SDJStemEffekt.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

TEST(SDJStemEffekt, TafelDerVierEffekteInIhrerReihenfolge) {
    struct Fall {
        SDJStemEffekt e;
        const char* roh;
        const char* titel;
        const char* symbol;
        // One level per stem. Drums come first, bass second and vocals last, as the effects show:
        // the beat pause zeroes the first, the drop the first two, and removing the vocals the
        // last. Vocals alone are raised to 1.4, above their normal level.
        std::array<float, 4> spuren;
        const char* hilfe;
    } faelle[] = {
        {SDJStemEffekt::nurGesang,
         "nurGesang",
         "Nur Gesang",
         "mic.fill",
         {0, 0, 0, 1.4f},
         "Vom laufenden Lied ist nur die Stimme zu hören. Nochmal drücken: alles wie vorher."},
        {SDJStemEffekt::ohneGesang,
         "ohneGesang",
         "Ohne Gesang",
         "mic.slash.fill",
         {1, 1, 1, 0},
         "Das laufende Lied ohne Stimme. Nochmal drücken: alles wie vorher."},
        {SDJStemEffekt::drop,
         "drop",
         "Drop",
         "bolt.fill",
         {0, 0, 0.9f, 1},
         "Schlagzeug und Bass verschwinden und knallen auf der nächsten „Eins“ zurück."},
        {SDJStemEffekt::ohneSchlagzeug,
         "ohneSchlagzeug",
         "Beat-Pause",
         "pause.circle.fill",
         {0, 1, 1, 1},
         "Das laufende Lied ohne Schlagzeug. Nochmal drücken: alles wie vorher."},
    };
    // Must hold before the loop, which indexes the program's list with the positions of this
    // table.
    ASSERT_EQ(SDJStemEffekte::alle().size(), std::size(faelle));
    for (std::size_t i = 0; i < std::size(faelle); ++i) {
        const auto& f = faelle[i];
        SCOPED_TRACE(f.roh);
        EXPECT_EQ(SDJStemEffekte::alle()[i], f.e) << "order of the cases";
        EXPECT_EQ(SDJStemEffekte::rohwert(f.e), f.roh);
        EXPECT_EQ(SDJStemEffekte::aus(f.roh), f.e);
        EXPECT_EQ(SDJStemEffekte::titelText(f.e), f.titel);
        EXPECT_EQ(SDJStemEffekte::symbol(f.e), f.symbol);
        EXPECT_EQ(SDJStemEffekte::spuren(f.e), f.spuren);
        EXPECT_EQ(SDJStemEffekte::hilfeText(f.e), f.hilfe);
    }
}

// The lookup is exact: another case, a stray space or a displayed title such as "Beat-Pause" gives
// no effect instead of the nearest match.
TEST(SDJStemEffekt, NurDieVierGespeichertenNamenErgebenEinenEffekt) {
    for (const char* roh :
         {"", "Drop", "nurgesang", "drop ", " drop", "ohne Gesang", "beatPause", "Beat-Pause"})
        EXPECT_EQ(SDJStemEffekte::aus(roh), std::nullopt) << '"' << roh << '"';
}

// The beat pause is part of the full list but has no button here. The comparison covers the order
// too.
TEST(SDJStemEffekt, KnoepfeSindNurGesangOhneGesangUndDrop) {
    const std::array<SDJStemEffekt, 3> erwartet{SDJStemEffekt::nurGesang, SDJStemEffekt::ohneGesang,
                                                SDJStemEffekt::drop};
    EXPECT_EQ(SDJStemEffekte::knoepfe(), erwartet);
}
