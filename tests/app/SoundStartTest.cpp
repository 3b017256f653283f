// Launch at login: registered only from a system installation, switched off
// from anywhere, read back from the autostart folder.
#include "main/app/SoundStart.h"
#include "main/einstellungen/SPfade.h"
#include "main/einstellungen/SoundSprache.h"
#include "plattform/desktop/Autostart.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

TEST(SoundStart, OnlyInstallationsCountAsInstalled) {
    struct Fall {
        const char* pfad;
        bool installiert;
    };
    // Whole folder names count, not just leading characters: "/usrx" is not "/usr". A program in
    // the home folder's .local/bin is not an installation either, and an empty path is refused.
    const Fall faelle[] = {{"/usr/bin/kalvero", true},
                           {"/usr/local/bin/kalvero", true},
                           {"/opt/kalvero/bin/kalvero", true},
                           {"/app/bin/kalvero", true},
                           {"/home/a/.local/bin/kalvero", false},
                           {"/home/a/bau/kalvero", false},
                           {"/usrx/kalvero", false},
                           {"", false}};
    for (const auto& f : faelle)
        EXPECT_EQ(SoundStart::istInstallationsPfad(f.pfad), f.installiert) << f.pfad;
    // The installer puts the program folder into the home folder.
    const auto heim = SPfade::heim();
    // Inside the home folder, only the installer's own program folder counts. The neighbour
    // "kalvero-alt" begins with the same letters and must still be refused.
    EXPECT_TRUE(SoundStart::istInstallationsPfad((heim / ".local/lib/kalvero/kalvero").string()));
    EXPECT_FALSE(SoundStart::istInstallationsPfad((heim / ".local/lib/kalvero-alt/kalvero").string()));
}

TEST(SoundStart, SwitchRegistersOnlyWhenInstalledAndUnregistersAnywhere) {
    // The path set here replaces the real program path for the whole process, so the test has to
    // take it back with `std::nullopt` at its end, or later tests would see it.
    SoundStart::setzeProgrammPfad("/home/a/bau/kalvero");
    SoundStart::setzeBeiAnmeldung(true);
    EXPECT_FALSE(SoundStart::beiAnmeldung());
    // Looks at the entry on disk as well, so a refused registration can't leave a file behind.
    EXPECT_FALSE(std::filesystem::exists(Autostart().datei()));

    SoundStart::setzeProgrammPfad("/usr/bin/kalvero");
    SoundStart::setzeBeiAnmeldung(true);
    EXPECT_TRUE(SoundStart::beiAnmeldung());

    // The same path that was refused for switching on must work for switching off. Otherwise an
    // entry could not be removed by a copy run from another folder.
    SoundStart::setzeProgrammPfad("/home/a/bau/kalvero");
    SoundStart::setzeBeiAnmeldung(false);
    EXPECT_FALSE(SoundStart::beiAnmeldung());
    SoundStart::setzeProgrammPfad(std::nullopt);
}

// A failure is said on the error output in the interface language, with the
// entry it is about.
TEST(SoundStart, FailuresAreSaidInTheInterfaceLanguage) {
    namespace fs = std::filesystem;
    // An ordinary file takes the place of the configuration folder. No folder can be created below
    // a file, so writing the entry fails reliably, whatever rights the user has.
    const fs::path datei = fs::path(std::getenv("TMPDIR")) / "keinOrdner";
    std::ofstream(datei) << "x";
    const char* vorher = std::getenv("XDG_CONFIG_HOME");
    // The value is copied because the pointer from `getenv` may no longer be valid after `setenv`.
    // Later, `vorher` is only asked whether the variable existed at all.
    const std::string alt = vorher ? vorher : "";
    ::setenv("XDG_CONFIG_HOME", datei.c_str(), 1); // the autostart folder would lie below a file
    // An installed path is needed here. From a build folder the registration would be refused
    // before the write that is meant to fail.
    SoundStart::setzeProgrammPfad("/usr/bin/kalvero");
    for (const char* sprache : {"de", "en"}) {
        SoundSprache::setzeAktuell(sprache);
        // Captured anew for each language, so the German message can't satisfy the check for the
        // English one.
        testing::internal::CaptureStderr();
        SoundStart::setzeBeiAnmeldung(true);
        const std::string fehler = testing::internal::GetCapturedStderr();
        const std::string anfang =
            std::string_view(sprache) == "en" ? "Start at login: " : "Start bei Anmeldung: ";
        EXPECT_TRUE(fehler.starts_with(anfang)) << fehler;
        EXPECT_NE(fehler.find((datei / "autostart" / "kalvero.desktop").string()), std::string::npos)
            << fehler;
        // The failed write must also read back as switched off, since the state comes from the
        // autostart folder and not from the last request.
        EXPECT_FALSE(SoundStart::beiAnmeldung());
    }
    SoundSprache::setzeAktuell("system");
    SoundStart::setzeProgrammPfad(std::nullopt);
    // A variable that was missing before is removed again rather than set to an empty text, so
    // later tests find the environment as it was.
    if (vorher)
        ::setenv("XDG_CONFIG_HOME", alt.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}
