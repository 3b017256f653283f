/*
 * Checks how the data folder, the folders below it and the settings file are derived from
 * environment variables. Each case builds guard objects that change a variable and put its old
 * state back at the end of the block, so the path functions must be called while the guards live.
 * KALVERO_DATEN is taken as it stands; without it an absolute XDG_DATA_HOME counts, and after that
 * a folder below HOME.
 */
#include "main/einstellungen/SPfade.h"
#include "main/einstellungen/SEinstellungsDatei.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {
// Sets an environment variable for one scope and restores it afterwards.
class Umgebung {
public:
    Umgebung(const char* name, const char* wert) : name_(name) {
        // The value is copied because a later setenv or unsetenv may invalidate the pointer from
        // getenv. An empty optional means the variable was not set, which differs from set but
        // empty.
        if (const char* alt = std::getenv(name)) alt_ = alt;
        if (wert)
            setenv(name, wert, 1);
        else
            unsetenv(name);
    }
    ~Umgebung() {
        if (alt_)
            setenv(name_, alt_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> alt_;
};
} // namespace

TEST(SPfade, DataFolderFollowsXdgUnlessOverridden) {
    Umgebung heim("HOME", "/heim/nutzer");
    {
        Umgebung xdg("XDG_DATA_HOME", nullptr);
        Umgebung daten("KALVERO_DATEN", nullptr);
        EXPECT_EQ(SPfade::daten(), fs::path("/heim/nutzer/.local/share/Kalvero"));
    }
    {
        // A relative XDG value counts as not set, so the path below HOME is expected again.
        Umgebung xdg("XDG_DATA_HOME", "relativ/ignoriert");
        Umgebung daten("KALVERO_DATEN", nullptr);
        EXPECT_EQ(SPfade::daten(), fs::path("/heim/nutzer/.local/share/Kalvero"));
    }
    {
        Umgebung xdg("XDG_DATA_HOME", "/xdg");
        Umgebung daten("KALVERO_DATEN", nullptr);
        EXPECT_EQ(SPfade::daten(), fs::path("/xdg/Kalvero"));
        EXPECT_EQ(SPfade::sicherungen(), fs::path("/xdg/Kalvero/Sicherungen"));
        EXPECT_EQ(SPfade::programmSicherung(), fs::path("/xdg/Kalvero/Programm-Sicherung"));
        EXPECT_EQ(SPfade::updateMarker(), fs::path("/xdg/Kalvero/update_ok.txt"));
        EXPECT_EQ(SEinstellungsDatei::fruehereDatei(), fs::path("/xdg/Pelinklang/einstellungen.json"));
    }
    {
        // The override replaces the whole data folder: no "Kalvero" is appended, only the
        // subfolder name.
        Umgebung daten("KALVERO_DATEN", "/woanders/daten");
        EXPECT_EQ(SPfade::sicherungen(), fs::path("/woanders/daten/Sicherungen"));
    }
}

TEST(SPfade, SettingsFileIsInTheDataFolderWithoutEitherVariable) {
    // The test runner clears PELINKLANG_DATEI and KALVERO_DATEN.
    if (std::getenv("PELINKLANG_DATEI")) GTEST_SKIP();
    EXPECT_EQ(SEinstellungsDatei::einstellungsDatei(), SPfade::daten() / "einstellungen.json");
}

// A relative or empty $HOME never makes the folders relative to wherever the
// program was started: the password database's home counts then.
TEST(SPfade, HomeIsAlwaysAnAbsolutePath) {
    for (const char* wert : {"relativ", "", "./nutzer"}) {
        // For "" the guard sets HOME to an empty value; only a null pointer would unset it.
        Umgebung heim("HOME", wert);
        Umgebung xdg("XDG_STATE_HOME", nullptr);
        EXPECT_TRUE(SPfade::heim().is_absolute()) << wert;
        EXPECT_TRUE(SPfade::xdg("XDG_STATE_HOME", ".local/state").is_absolute()) << wert;
    }
}
