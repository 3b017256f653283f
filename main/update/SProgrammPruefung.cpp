#include "main/update/SProgrammPruefung.h"

#include "main/einstellungen/SBase64.h"
#include "main/einstellungen/SPfade.h"
#include "main/update/SDienst.h"
#include "main/update/SUpdateInfo.h"
#include "plattform/krypto/SKrypto.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::optional<std::string> lies(const fs::path& datei) {
    std::ifstream ein(datei, std::ios::binary);
    if (!ein) return std::nullopt;
    std::ostringstream s;
    s << ein.rdbuf();
    return s.str();
}

bool signaturDatei(const fs::path& p) {
    const auto n = p.generic_string();
    return n == SProgrammPruefung::liste || n == SProgrammPruefung::signatur;
}

// Relative path → hash of every regular file but the list and its signature;
// none when anything else (link, device, pipe) is present.
std::optional<std::map<std::string, std::string>> dateien(const fs::path& ordner) {
    std::map<std::string, std::string> ergebnis;
    std::error_code fehler;
    fs::recursive_directory_iterator it(ordner, fs::directory_options::none, fehler);
    if (fehler) return std::nullopt;
    for (const fs::recursive_directory_iterator ende; it != ende; it.increment(fehler)) {
        if (fehler) return std::nullopt;
        const auto status = it->symlink_status(fehler);
        if (fehler) return std::nullopt;
        if (fs::is_directory(status)) continue;
        if (!fs::is_regular_file(status)) return std::nullopt;
        const auto relativ = it->path().lexically_relative(ordner);
        if (signaturDatei(relativ)) continue;
        const auto h = SKrypto::sha256Datei(it->path());
        if (!h) return std::nullopt;
        ergebnis[relativ.generic_string()] = SKrypto::hex(*h);
    }
    return ergebnis;
}

} // namespace

std::optional<SProgrammPruefung::Info> SProgrammPruefung::info(const fs::path& ordner) {
    const auto text = lies(ordner / "info.json");
    if (!text) return std::nullopt;
    const auto o = nlohmann::json::parse(*text, nullptr, false);
    if (o.is_discarded() || !o.is_object()) return std::nullopt;
    Info i;
    for (auto [k, ziel] : {std::pair{"kennung", &i.kennung}, {"version", &i.version}, {"build", &i.build}}) {
        auto it = o.find(k);
        if (it == o.end() || !it->is_string()) return std::nullopt;
        *ziel = it->get<std::string>();
    }
    return i;
}

std::optional<std::string> SProgrammPruefung::inhaltsListe(const fs::path& ordner) {
    const auto d = dateien(ordner);
    if (!d) return std::nullopt;
    std::string text;
    for (const auto& [pfad, hash] : *d)
        text += hash + "  " + pfad + "\n";
    return text;
}

bool SProgrammPruefung::pruefen(const fs::path& ordner, std::string_view pub, std::int64_t build,
                                std::string_view kennung) {
    const auto listeText = lies(ordner / liste);
    auto sigText = lies(ordner / signatur);
    if (!listeText || !sigText) return false;
    if (!sigText->empty() && sigText->back() == '\n') sigText->pop_back();
    const auto sig = SBase64::dekodiere(*sigText);
    if (!sig) return false;
    const std::vector<std::uint8_t> bytes(listeText->begin(), listeText->end());
    if (!SDienst::signaturOK(bytes, *sig, bereich, pub)) return false;
    // The signed list must be exactly what the folder holds now.
    const auto jetzt = inhaltsListe(ordner);
    if (!jetzt || *jetzt != *listeText) return false;
    const auto i = info(ordner);
    if (!i || i->kennung != kennung) return false;
    const auto b = SUpdateManifest::buildAusText(i->build);
    return b && *b == build;
}

fs::path SProgrammOrt::programmOrdner() {
    return SPfade::programmOrdner();
}

fs::path SProgrammOrt::helfer(const fs::path& programmOrdner) {
    return programmOrdner / "ressourcen" / "update_helfer.sh";
}

bool SProgrammOrt::ersetzbar(const fs::path& programmOrdner) {
    if (programmOrdner.empty() || !programmOrdner.has_parent_path()) return false;
    return ::access(programmOrdner.c_str(), W_OK) == 0 &&
           ::access(programmOrdner.parent_path().c_str(), W_OK) == 0;
}

fs::path SProgrammOrt::vorige(const fs::path& programmSicherung) {
    return programmSicherung / "Programm-vorher";
}

bool SProgrammOrt::vorigeDa(const fs::path& programmSicherung) {
    std::error_code fehler;
    return fs::is_regular_file(vorige(programmSicherung) / SProgrammPruefung::programmName, fehler);
}
