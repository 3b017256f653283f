/*
 * Works out folders from environment variables, the password database and the /proc link. The data
 * folder is the base from which the backup and update marker paths are built, so a changed
 * variable moves them all together.
 */
#include "main/einstellungen/SPfade.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace fs = std::filesystem;

fs::path SPfade::programmOrdner() {
    std::error_code fehler;
    const auto exe = fs::read_symlink("/proc/self/exe", fehler);
    return fehler ? fs::path() : exe.parent_path();
}

fs::path SPfade::heim() {
    // A relative $HOME would put the program's files in whatever folder it
    // was started from.
    if (const char* h = std::getenv("HOME"); h && *h == '/') return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir == '/') return pw->pw_dir;
    return "/tmp";
}

fs::path SPfade::temp() {
    if (const char* t = std::getenv("TMPDIR"); t && *t) return t;
    return "/tmp";
}

fs::path SPfade::xdg(const char* variable, const char* ersatz) {
    // An unset, empty or relative value falls through to the home folder.
    if (const char* v = std::getenv(variable); v && *v == '/') return v;
    return heim() / ersatz;
}

fs::path SPfade::daten() {
    // The override gets no program subfolder: KALVERO_DATEN=/x puts backups in /x/Sicherungen,
    // whereas XDG_DATA_HOME=/x puts them in /x/Kalvero/Sicherungen.
    if (const char* v = std::getenv("KALVERO_DATEN")) return v;
    return xdg("XDG_DATA_HOME", ".local/share") / "Kalvero";
}

fs::path SPfade::sicherungen() {
    return daten() / "Sicherungen";
}

fs::path SPfade::programmSicherung() {
    return daten() / "Programm-Sicherung";
}

fs::path SPfade::updateMarker() {
    return daten() / "update_ok.txt";
}
