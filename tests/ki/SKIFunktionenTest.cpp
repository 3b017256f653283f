/*
 * Checks which sound functions work for a given pair of AI modules, and the message shown when one
 * does not. Table rows are tested by their position in alle, the id rules by plain string. The
 * last part turns off the static offer switch, which other code in the process shares, so it has
 * to be turned on again.
 */
#include "main/ki/SKIFunktionen.h"
#include "main/ki/SKIKonfig.h"

#include <gtest/gtest.h>

#include <string>

TEST(SKIFunktionen, TabelleUndRegeln) {
    ASSERT_EQ(SKIFunktionen::alle.size(), 4u);
    EXPECT_EQ(SKIFunktionen::alle[2].name, "Beat-Pause (Schlagzeug weg)");
    struct Fall {
        bool standard, hochwertig;
        std::array<const char*, 4> texte; // the detail shown per row; "" = works
    };
    for (const auto& f : {
             Fall{false, true, {"", "", "Braucht die Standard-KI.", ""}},
             Fall{false,
                  false,
                  {"Ohne KI nur als einfache Näherung (eingeschränkt).",
                   "Ohne KI nur als einfache Näherung (eingeschränkt).", "Ohne KI nicht möglich.",
                   "Ohne KI nicht möglich."}},
             Fall{true, false, {"", "", "", ""}},
         }) {
        for (std::size_t i = 0; i < 4; ++i) {
            const auto& zeile = SKIFunktionen::alle[i];
            const bool geht = SKIFunktionen::geht(zeile, f.standard, f.hochwertig);
            // The expected text doubles as the flag: an empty string means the row must work, and
            // fehlText is only asked for rows that do not.
            EXPECT_EQ(geht, std::string(f.texte[i]).empty()) << zeile.name;
            if (!geht) {
                EXPECT_EQ(SKIFunktionen::fehlText(zeile, f.standard, f.hochwertig), f.texte[i]);
            }
        }
    }
    struct Id {
        const char* id;
        bool nutzt, nurMit;
    };
    for (const auto& f :
         {Id{"karaoke", true, false}, Id{"nurstimme", true, false}, Id{"nurbeat", false, true},
          Id{"beatpause", false, true}, Id{"hall", true, true}, Id{"filter", false, false}}) {
        EXPECT_EQ(SKIFunktionen::nutztKI(f.id), f.nutzt) << f.id;
        EXPECT_EQ(SKIFunktionen::nurMitKI(f.id), f.nurMit) << f.id;
    }
    // Not offered: nothing uses the AI, but what exists only with it still does.
    SKIKonfig::oeffentlich = false;
    // "hall" answers true to both questions in the table above, so it shows that the switch
    // silences nutztKI and leaves nurMitKI alone.
    EXPECT_FALSE(SKIFunktionen::nutztKI("hall"));
    EXPECT_TRUE(SKIFunktionen::nurMitKI("hall"));
    SKIKonfig::oeffentlich = true;
}
