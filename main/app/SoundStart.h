#pragma once

#include <optional>
#include <string>
#include <string_view>

// The switch for launching at login. Its state lives in the desktop's
// autostart folder, not in the program. Main thread.
struct SoundStart {
    // True when the program runs from an installation (its executable lies
    // under "/usr/", "/opt/", Flatpak's "/app/" or the installer's
    // ~/.local/lib/kalvero/); a build tree or another copy is not registered.
    static bool installiert();
    static bool istInstallationsPfad(std::string_view pfad);

    // Whether the program is registered to start at login.
    static bool beiAnmeldung();
    // True registers (only when installiert), false unregisters wherever the
    // program lies. Failures are said on the error output, in the
    // interface language.
    static void setzeBeiAnmeldung(bool an);

    // The running program's executable; tests may set another.
    static std::string programmPfad();
    static void setzeProgrammPfad(std::optional<std::string> pfad);
};
