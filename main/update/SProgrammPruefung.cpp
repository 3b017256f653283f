/*
 * Compares a program folder with its signed content list, and swaps a new folder into the place of
 * the current one. One walk over the folder hashes its files into a sorted map; inhaltsListe
 * writes that map out as text, and inhaltPruefen compares it with the map read back from the list.
 * Both maps therefore depend on the same path form and hash spelling. pruefen adds identity and
 * build from info.json once the content matched. The SProgrammOrt functions name paths, test
 * whether the folder can be replaced and do the renames; tauschen checks no content itself, so
 * that is up to its caller.
 */
#include "main/update/SProgrammPruefung.h"

#include "main/einstellungen/SBase64.h"
#include "main/einstellungen/SPfade.h"
#include "main/update/SDienst.h"
#include "main/update/SUpdateInfo.h"
#include "plattform/krypto/SKrypto.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// An empty file gives an empty text; only one that cannot be opened gives none.
std::optional<std::string> lies(const fs::path& datei) {
    std::ifstream ein(datei, std::ios::binary);
    if (!ein) return std::nullopt;
    std::ostringstream s;
    s << ein.rdbuf();
    return s.str();
}

// Compares the whole relative path, so only the two files at the top are left out:
// "ressourcen/inhalt.txt" is hashed like other files.
bool signaturDatei(const fs::path& p) {
    const auto n = p.generic_string();
    return n == SProgrammPruefung::liste || n == SProgrammPruefung::signatur;
}

// Hashes are compared as text, so a value may have one spelling only: "AB" is refused. The length
// is not tested here; listeLesen cuts out 64 characters first.
bool istHex(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Relative path → hash of every regular file but the list and its signature;
// none when anything else (link, device, pipe) is present, or a name the
// list cannot hold.
enum class Fund { gut, fremdeArt, name };
// Fills `ergebnis` as it goes, so after a result other than Fund::gut the map may be partly filled
// and callers must drop it. A file that cannot be hashed counts as fremdeArt too.
Fund dateien(const fs::path& ordner, SProgrammPruefung::Eintraege& ergebnis) {
    std::error_code fehler;
    fs::recursive_directory_iterator it(ordner, fs::directory_options::none, fehler);
    if (fehler) return Fund::fremdeArt;
    for (const fs::recursive_directory_iterator ende; it != ende; it.increment(fehler)) {
        if (fehler) return Fund::fremdeArt;
        // Looks at the entry itself. Plain status would follow a link and report a linked file as
        // a regular one.
        const auto status = it->symlink_status(fehler);
        if (fehler) return Fund::fremdeArt;
        const auto relativ = it->path().lexically_relative(ordner);
        // Stands before the folder test, so names of folders must pass as well, although folders
        // get no entry of their own.
        if (!SProgrammPruefung::pfadErlaubt(relativ.generic_string())) return Fund::name;
        if (fs::is_directory(status)) continue;
        if (!fs::is_regular_file(status)) return Fund::fremdeArt;
        if (signaturDatei(relativ)) continue;
        const auto h = SKrypto::sha256Datei(it->path());
        if (!h) return Fund::fremdeArt;
        ergebnis[relativ.generic_string()] = SKrypto::hex(*h);
    }
    return Fund::gut;
}

// A missing folder gives false; the error code overload keeps it from throwing.
bool echterOrdner(const fs::path& ordner) {
    std::error_code fehler;
    return fs::is_directory(fs::symlink_status(ordner, fehler));
}

} // namespace

std::optional<SProgrammPruefung::Info> SProgrammPruefung::info(const fs::path& ordner) {
    const auto text = lies(ordner / "info.json");
    if (!text) return std::nullopt;
    const auto o = nlohmann::json::parse(*text, nullptr, false);
    if (o.is_discarded() || !o.is_object()) return std::nullopt;
    Info i;
    // The pointers lead into `i`, so the loop fills its fields directly. A value of another type
    // ends in none: "build" must be "7", not the number 7.
    for (auto [k, ziel] : {std::pair{"kennung", &i.kennung}, {"version", &i.version}, {"build", &i.build}}) {
        auto it = o.find(k);
        if (it == o.end() || !it->is_string()) return std::nullopt;
        *ziel = it->get<std::string>();
    }
    return i;
}

// Tests piece by piece: "/a", "a//b" and "a/" each yield an empty piece and fail, so absolute
// paths are refused along with steps upwards.
bool SProgrammPruefung::pfadErlaubt(std::string_view pfad) {
    if (pfad.empty()) return false;
    std::size_t start = 0;
    while (true) {
        const auto strich = pfad.find('/', start);
        const auto stueck =
            pfad.substr(start, strich == std::string_view::npos ? std::string_view::npos : strich - start);
        if (stueck.empty() || stueck == "." || stueck == "..") return false;
        if (strich == std::string_view::npos) break;
        start = strich + 1;
    }
    // A line end in a name would let one line stand for two entries.
    return std::none_of(pfad.begin(), pfad.end(), [](char c) {
        // Where char is signed, UTF-8 bytes such as 0xC3 would be negative and pass for control
        // characters without this cast.
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7f;
    });
}

// An empty text is a valid list without entries. A last line without its line end makes the whole
// text invalid.
std::optional<SProgrammPruefung::Eintraege> SProgrammPruefung::listeLesen(std::string_view text) {
    Eintraege e;
    std::string_view vorige;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto ende = text.find('\n', pos);
        if (ende == std::string_view::npos) return std::nullopt;
        const auto zeile = text.substr(pos, ende - pos);
        pos = ende + 1;
        // 64 digits, two blanks and at least one character of path make 67.
        if (zeile.size() < 67 || zeile.substr(64, 2) != "  ") return std::nullopt;
        const auto hash = zeile.substr(0, 64);
        const auto pfad = zeile.substr(66);
        if (!istHex(hash) || !pfadErlaubt(pfad)) return std::nullopt;
        // Strictly ascending: one order, and no path twice.
        if (!e.empty() && !(vorige < pfad)) return std::nullopt;
        e.emplace(std::string(pfad), std::string(hash));
        // A view into `text`, not into the map, so it stays valid from line to line.
        vorige = pfad;
    }
    return e;
}

std::optional<std::string> SProgrammPruefung::inhaltsListe(const fs::path& ordner) {
    if (!echterOrdner(ordner)) return std::nullopt;
    Eintraege d;
    if (dateien(ordner, d) != Fund::gut) return std::nullopt;
    std::string text;
    // The map hands out its paths in byte order, the ascending order listeLesen demands: "a-b"
    // (0x2D) comes before "a/b" (0x2F).
    for (const auto& [pfad, hash] : d)
        text += hash + "  " + pfad + "\n";
    return text;
}

SProgrammPruefung::Befund SProgrammPruefung::inhaltPruefen(const fs::path& ordner,
                                                           std::optional<std::string_view> pub) {
    // A link in the folder's place would be checked through and then copied
    // or moved as the link it is.
    if (!echterOrdner(ordner)) return Befund::keinOrdner;
    const auto listeText = lies(ordner / liste);
    auto sigText = lies(ordner / signatur);
    if (!listeText || !sigText) return Befund::listeFehlt;
    // The signature file may end in line ends; they are no part of the base64 text.
    while (!sigText->empty() && (sigText->back() == '\n' || sigText->back() == '\r'))
        sigText->pop_back();
    const auto sig = SBase64::dekodiere(*sigText);
    const std::vector<std::uint8_t> bytes(listeText->begin(), listeText->end());
    // Verified over the bytes as read and before listeLesen sees them, so an unsigned list is
    // never interpreted.
    if (!sig || !SDienst::signaturOK(bytes, *sig, bereich, pub)) return Befund::signatur;
    const auto gelistet = listeLesen(*listeText);
    if (!gelistet) return Befund::listeUngueltig;
    // The signed list must be exactly what the folder holds now.
    Eintraege jetzt;
    switch (dateien(ordner, jetzt)) {
    case Fund::fremdeArt:
        return Befund::fremdeArt;
    case Fund::name:
        return Befund::abweichung;
    case Fund::gut:
        break;
    }
    // Equality works both ways: a missing file leaves an entry only in the list, an added one only
    // in the folder, and a changed one differs in its hash.
    return jetzt == *gelistet ? Befund::gut : Befund::abweichung;
}

bool SProgrammPruefung::pruefen(const fs::path& ordner, std::string_view pub, std::int64_t build,
                                std::string_view kennung) {
    if (inhaltPruefen(ordner, pub) != Befund::gut) return false;
    // info.json is hashed like other files, so its values count only after the content matched the
    // signed list.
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

fs::path SProgrammOrt::tauschWerkzeug(const fs::path& programmOrdner) {
    return programmOrdner / "ressourcen" / "kalvero-tausch";
}

// Unlike pfadErlaubt it has no rule for pieces, so absolute paths pass.
bool SProgrammOrt::uebergebbar(const fs::path& pfad) {
    const std::string& s = pfad.native();
    return std::none_of(s.begin(), s.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7f;
    });
}

bool SProgrammOrt::ersetzbar(const fs::path& programmOrdner) {
    // A bare name such as "kalvero" has no parent part that could be tested, so it counts as not
    // replaceable.
    if (programmOrdner.empty() || !programmOrdner.has_parent_path()) return false;
    // Renaming changes an entry in the parent folder, and moving a folder to another parent also
    // rewrites its "..", hence both tests.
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

std::optional<std::string> SProgrammOrt::tauschen(const fs::path& neu, const fs::path& programm,
                                                  const fs::path& beiseite) {
    // Reads errno when called, so it must run before another call can overwrite it.
    auto grund = [](const fs::path& p) { return p.string() + ": " + std::generic_category().message(errno); };
    if (::renameat2(AT_FDCWD, neu.c_str(), AT_FDCWD, programm.c_str(), RENAME_EXCHANGE) == 0)
        return std::nullopt;
    // Network and some older file systems know no exchange.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return grund(programm);
    // A folder can be renamed onto another only if that one is empty, so `beiseite` must be absent
    // or an empty folder.
    if (::rename(programm.c_str(), beiseite.c_str()) != 0) return grund(programm);
    if (::rename(neu.c_str(), programm.c_str()) != 0) {
        // Taken before the rename back, which may set errno anew and hide the real reason.
        const auto warum = grund(programm);
        ::rename(beiseite.c_str(), programm.c_str());
        return warum;
    }
    // The replaced folder where an exchange would have left it; should this
    // fail, the helper finds it aside by its identity.
    ::rename(beiseite.c_str(), neu.c_str());
    return std::nullopt;
}
