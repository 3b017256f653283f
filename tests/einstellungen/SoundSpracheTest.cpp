/*
 * Checks which interface language is chosen and how T looks up a text. The fixture puts
 * festeSprachen in place of the usual language source, so a test sets the preferred languages
 * through gBevorzugt and the setting through setzeAktuell. The environment test calls
 * bevorzugteSprachen directly and needs no fixture.
 */
#include "main/einstellungen/SoundSprache.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
std::vector<std::string> gBevorzugt;
std::vector<std::string> festeSprachen() {
    return gBevorzugt;
}

class SoundSpracheTest : public ::testing::Test {
protected:
    void SetUp() override {
        vorher = SoundSprache::sprachQuelle;
        SoundSprache::sprachQuelle = &festeSprachen;
    }
    // Source and setting are static and outlive the test, so both are set again for the tests that
    // follow.
    void TearDown() override {
        SoundSprache::sprachQuelle = vorher;
        SoundSprache::setzeAktuell("system");
    }
    SoundSprache::SprachQuelle vorher = nullptr;
};
} // namespace

TEST_F(SoundSpracheTest, DecisionFollowsSettingThenFirstPreferredLanguage) {
    // Only the first preferred language counts, so French before German gives English, while an
    // empty list gives German. A setting other than "en" or "de", even "DE", is decided like
    // "system".
    struct Fall {
        const char* einstellung;
        std::vector<std::string> bevorzugt;
        bool englisch;
    } faelle[] = {
        {"system", {"de-CH", "en-US"}, false},
        {"system", {"fr-FR", "de-DE"}, true},
        {"system", {}, false},
        {"en", {"de-DE"}, true},
        {"de", {"en-US"}, false},
        {"DE", {"en-GB"}, true},
        {"DE", {"de-AT"}, false},
        {"xx", {"en"}, true},
    };
    for (const auto& f : faelle) {
        SoundSprache::setzeAktuell(f.einstellung);
        // The list changes after setzeAktuell, so englisch() has to ask the source when it is
        // called.
        gBevorzugt = f.bevorzugt;
        EXPECT_EQ(SoundSprache::englisch(), f.englisch) << f.einstellung;
        // T and englisch() always agree.
        EXPECT_EQ(T("Abbrechen") == "Cancel", f.englisch) << f.einstellung;
    }
}

TEST_F(SoundSpracheTest, LookupIsExactOverTheWholeText) {
    SoundSprache::setzeAktuell("en");
    EXPECT_EQ(T("Abbrechen"), "Cancel");
    EXPECT_EQ(T("Abbrechen "), "Abbrechen ");
    EXPECT_EQ(T("abbrechen"), "abbrechen");
    EXPECT_EQ(T("Gibt es nicht"), "Gibt es nicht");
    const std::string format =
        T("%d von %d laufenden Programmen sichtbar. „alle zeigen“ blendet auch stille ein; "
          "Programme, die nicht laufen, holst du mit „Programm hinzufügen“.");
    EXPECT_TRUE(format.starts_with("%d of %d running apps shown.")) << format;
    SoundSprache::setzeAktuell("de");
    EXPECT_EQ(T("Abbrechen"), "Abbrechen");
}

TEST(SoundSpracheUmgebung, ReadsLanguageListFromTheEnvironment) {
    setenv("LC_ALL", "", 1);
    setenv("LC_MESSAGES", "", 1);
    setenv("LANG", "fr_FR.UTF-8", 1);
    // LANGUAGE goes before LANG. Underscores become hyphens and the charset is dropped:
    // fr_FR.UTF-8 gives fr-FR.
    setenv("LANGUAGE", "de_CH:en", 1);
    EXPECT_EQ(SoundSprache::bevorzugteSprachen(), (std::vector<std::string>{"de-CH", "en", "fr-FR"}));
    setenv("LANG", "C.UTF-8", 1); // gettext ignores LANGUAGE under C
    EXPECT_TRUE(SoundSprache::bevorzugteSprachen().empty());
}
