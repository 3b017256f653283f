#pragma once

// Builds what the release side produces, for the tests: program folders with
// a signed content list, ZIP archives (also hostile ones) and signed
// manifest replies, all with a key pair made in the test.

#include "main/einstellungen/SBase64.h"
#include "main/update/SProgrammPruefung.h"
#include "main/update/SUpdateInfo.h"
#include "plattform/krypto/SKrypto.h"

#include "tests/hilfe/ArchivBau.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace release {

namespace fs = std::filesystem;
using namespace archivbau;

inline std::string pubText(const SKrypto::Schluesselpaar& p) {
    return SBase64::kodiere(p.oeffentlich);
}

inline std::string signiere(std::string_view bereich, std::string_view text,
                            const SKrypto::Schluesselpaar& p) {
    std::vector<std::uint8_t> n(bereich.begin(), bereich.end());
    n.insert(n.end(), text.begin(), text.end());
    return SBase64::kodiere(SKrypto::ed25519Signieren(n, p));
}

// Writes the content list and its signature.
inline void signiereOrdner(const fs::path& ordner, const SKrypto::Schluesselpaar& p) {
    const auto liste = SProgrammPruefung::inhaltsListe(ordner).value_or("");
    schreibe(ordner / SProgrammPruefung::liste, liste);
    schreibe(ordner / SProgrammPruefung::signatur, signiere(SProgrammPruefung::bereich, liste, p) + "\n");
}

// A program folder: the program (a shell script that records its start in
// `startMarke` when given and answers "--version"), info.json, the helper
// (copied from `helfer` when given, with its swap step), a data file;
// signed with `p`.
inline void programmOrdner(const fs::path& ordner, std::string_view version, std::int64_t build,
                           const SKrypto::Schluesselpaar& p, const fs::path& helfer = {},
                           const fs::path& startMarke = {}, std::string_view kennung = "de.dorlek.kalvero") {
    fs::create_directories(ordner);
    std::string programm =
        "#!/bin/bash\n[ \"${1:-}\" = --version ] && { echo \"" + std::string(version) + "\"; exit 0; }\n";
    if (!startMarke.empty())
        programm += "echo \"" + std::string(version) + "\" >> '" + startMarke.string() + "'\n";
    schreibe(ordner / "kalvero", programm,
             fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    nlohmann::json info = {{"kennung", kennung}, {"version", version}, {"build", std::to_string(build)}};
    schreibe(ordner / "info.json", info.dump());
    schreibe(ordner / "daten" / "klang.txt", "Version " + std::string(version));
    if (!helfer.empty()) {
        fs::create_directories(ordner / "ressourcen");
        fs::copy_file(helfer, ordner / "ressourcen" / "update_helfer.sh",
                      fs::copy_options::overwrite_existing);
        // The helper's swap step, built beside the tests.
        if (const char* tausch = std::getenv("KALVERO_TAUSCH"))
            fs::copy_file(tausch, ordner / "ressourcen" / "kalvero-tausch",
                          fs::copy_options::overwrite_existing);
    }
    signiereOrdner(ordner, p);
}

inline nlohmann::json infoJson(std::int64_t build, std::string_view version = "2.4",
                               std::string_view sha = std::string(64, '0'), bool mitMigration = false) {
    nlohmann::json j = {{"version", version},
                        {"build", build},
                        {"notizen", {"Schneller", "Schöner"}},
                        {"migration", nlohmann::json::array()},
                        {"datei", "Kalvero-" + std::string(version) + ".zip"},
                        {"sha256", sha},
                        {"groesse", 12900000},
                        {"veroeffentlicht", "2026-12-01"}};
    if (mitMigration)
        j["migration"].push_back(
            {{"titel", "Profile"}, {"aenderung", "Neu sortiert"}, {"danach", "Alles da"}});
    return j;
}

// The reply body of "/v1/version" for a manifest text.
inline std::string antwort(std::string_view manifest, const SKrypto::Schluesselpaar& p,
                           std::string_view bereich = SUpdateManifest::bereich) {
    const std::vector<std::uint8_t> bytes(manifest.begin(), manifest.end());
    return nlohmann::json{{"daten", SBase64::kodiere(bytes)}, {"sig", signiere(bereich, manifest, p)}}.dump();
}

} // namespace release
