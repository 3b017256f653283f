// Launch at login: registered only from a system installation, switched off
// from anywhere, read back from the autostart folder.
#include "main/app/SoundStart.h"
#include "main/einstellungen/SPfade.h"
#include "plattform/desktop/Autostart.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(SoundStart, OnlyInstallationsCountAsInstalled) {
    struct Fall {
        const char* pfad;
        bool installiert;
    };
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
    EXPECT_TRUE(SoundStart::istInstallationsPfad((heim / ".local/lib/kalvero/kalvero").string()));
    EXPECT_FALSE(SoundStart::istInstallationsPfad((heim / ".local/lib/kalvero-alt/kalvero").string()));
}

TEST(SoundStart, SwitchRegistersOnlyWhenInstalledAndUnregistersAnywhere) {
    SoundStart::setzeProgrammPfad("/home/a/bau/kalvero");
    SoundStart::setzeBeiAnmeldung(true);
    EXPECT_FALSE(SoundStart::beiAnmeldung());
    EXPECT_FALSE(std::filesystem::exists(Autostart().datei()));

    SoundStart::setzeProgrammPfad("/usr/bin/kalvero");
    SoundStart::setzeBeiAnmeldung(true);
    EXPECT_TRUE(SoundStart::beiAnmeldung());

    SoundStart::setzeProgrammPfad("/home/a/bau/kalvero");
    SoundStart::setzeBeiAnmeldung(false);
    EXPECT_FALSE(SoundStart::beiAnmeldung());
    SoundStart::setzeProgrammPfad(std::nullopt);
}
