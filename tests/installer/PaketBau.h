/*
 * Builds small program folders on disk, signs them and describes a home for an installer to put
 * them in. programmBaum writes the files, signiere then lists and signs what it finds, and orte
 * names wurzel/paket as the source. Signing has to come last, because the list covers only what
 * was in the tree at that moment.
 */
#pragma once

// Program trees as the release side packs them for the installer: signed
// content list with a key pair made in the test, and places in a temp home.

#include "installer/main/InstallerKopie.h"
#include "main/einstellungen/SBase64.h"
#include "main/update/SProgrammPruefung.h"
#include "plattform/krypto/SKrypto.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace paketbau {

namespace fs = std::filesystem;

// Creates missing parent folders, so callers can name nested paths directly; earlier content is
// truncated.
inline void schreibe(const fs::path& datei, std::string_view inhalt) {
    fs::create_directories(datei.parent_path());
    std::ofstream aus(datei, std::ios::binary | std::ios::trunc);
    aus << inhalt;
}

inline std::string lies(const fs::path& datei) {
    std::ifstream ein(datei, std::ios::binary);
    std::ostringstream s;
    s << ein.rdbuf();
    return s.str();
}

inline std::string pub(const SKrypto::Schluesselpaar& p) {
    return SBase64::kodiere(p.oeffentlich);
}

// The signature covers the bytes of `bereich` followed directly by the list, so a checker has to
// join them the same way. If inhaltsListe gives no value, an empty list is written and signed.
inline void signiere(const fs::path& baum, const SKrypto::Schluesselpaar& p) {
    const auto liste = SProgrammPruefung::inhaltsListe(baum).value_or("");
    schreibe(baum / SProgrammPruefung::liste, liste);
    std::vector<std::uint8_t> n(SProgrammPruefung::bereich.begin(), SProgrammPruefung::bereich.end());
    n.insert(n.end(), liste.begin(), liste.end());
    schreibe(baum / SProgrammPruefung::signatur, SBase64::kodiere(SKrypto::ed25519Signieren(n, p)) + "\n");
}

// A program folder as the install rules lay it out.
inline void programmBaum(const fs::path& baum, std::string_view version, int build = 0) {
    schreibe(baum / "kalvero", "#!/bin/sh\necho " + std::string(version) + "\n");
    // Replaces the mode with 0750; a file written through ofstream has no execute bit.
    fs::permissions(baum / "kalvero", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // The version goes in unescaped, so it must not contain quotes or backslashes. The build is
    // written as a string: 0 becomes "0".
    schreibe(baum / "info.json", R"({"kennung": "de.dorlek.kalvero", "version": ")" + std::string(version) +
                                     R"(", "build": ")" + std::to_string(build) + R"("})");
    schreibe(baum / "ressourcen" / "update_helfer.sh", "#!/bin/bash\n");
    schreibe(baum / "Sprueche" / "001_m.ogg", std::string(3000, 'x'));
    schreibe(baum / "Sprueche" / "002_w.ogg", std::string(1000, 'y'));
}

inline const char* desktopVorlage =
    "[Desktop Entry]\nType=Application\nName=Kalvero\nExec=kalvero %u\nIcon=kalvero\n";

// Places below `wurzel`, the carried tree in wurzel/paket.
inline InstallerKopie::Orte orte(const fs::path& wurzel, const SKrypto::Schluesselpaar& p) {
    InstallerKopie::Orte o;
    o.quelle = wurzel / "paket";
    o.zielOrdner = wurzel / "home" / ".local" / "lib";
    o.befehlOrdner = wurzel / "home" / ".local" / "bin";
    o.datenHeim = wurzel / "home" / ".local" / "share";
    o.kiOrdner = o.datenHeim / "Kalvero";
    o.schluessel = pub(p);
    o.desktopVorlage = desktopVorlage;
    o.pid = long(::getpid());
    return o;
}

// The process id keeps parallel test processes apart: "x" in process 4711 gives x-4711. Asking for
// the same name again in one process empties the earlier folder.
inline fs::path frischerOrdner(const std::string& name) {
    const auto o = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    fs::remove_all(o);
    fs::create_directories(o);
    return o;
}

} // namespace paketbau
