/*
 * Switches the launch at login through Autostart and prints failures to the error output.
 * Switching on takes the path from programmPfad() and goes ahead only if istInstallationsPfad()
 * accepts it; switching off skips that check. The only state held here is the replacement path,
 * which also decides what installiert() answers.
 */
#include "main/app/SoundStart.h"

#include "main/einstellungen/SEinstellungsDatei.h"
#include "main/einstellungen/SPfade.h"
#include "main/einstellungen/SoundSprache.h"

#include "plattform/desktop/Autostart.h"

#include <QCoreApplication>

#include <cstdio>
#include <filesystem>

namespace {

std::optional<std::string>& gesetzterPfad() {
    static std::optional<std::string> p;
    return p;
}

// In the interface language, with the entry it is about.
void melde(const std::optional<std::error_code>& fehler, const std::filesystem::path& datei) {
    if (!fehler) return;
    const std::string grund = T(SEinstellungsDatei::grund(fehler->value())) + " (" + datei.string() + ")";
    std::fprintf(stderr, "%s\n", mitWert(T("Start bei Anmeldung: %@"), grund).c_str());
}

} // namespace

bool SoundStart::istInstallationsPfad(std::string_view pfad) {
    for (std::string_view p : {"/usr/", "/opt/", "/app/"})
        if (pfad.starts_with(p)) return true;
    // The installer's own place in the home folder.
    const std::string eigene = (SPfade::heim() / ".local" / "lib" / "kalvero").string() + "/";
    // The slash at the end of eigene keeps a sibling folder such as "kalvero-alt" from matching.
    return pfad.starts_with(eigene);
}

bool SoundStart::installiert() {
    return istInstallationsPfad(programmPfad());
}

bool SoundStart::beiAnmeldung() {
    return Autostart().aktiv();
}

void SoundStart::setzeBeiAnmeldung(bool an) {
    Autostart start;
    if (!an) {
        melde(start.ausschalten(), start.datei());
        return;
    }
    if (!installiert()) return;
    melde(start.einschalten(programmPfad()), start.datei());
}

std::string SoundStart::programmPfad() {
    if (gesetzterPfad()) return *gesetzterPfad();
    if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath().toStdString();
    std::error_code fehler;
    // A failed read gives an empty path, which matches no installation prefix, so installiert() is
    // then false.
    return std::filesystem::read_symlink("/proc/self/exe", fehler).string();
}

void SoundStart::setzeProgrammPfad(std::optional<std::string> pfad) {
    // An empty optional brings back the real executable's path.
    gesetzterPfad() = std::move(pfad);
}
