/*
 * Finds a program's id and display name from a path to a desktop entry or an application bundle.
 * Desktop entries go through a small line reader that both public methods use. For a bundle the id
 * comes from Info.plist, while the name is made from the path.
 */
#include "main/steuerung/SProgrammDatei.h"

#include <plist/plist.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct Desktop {
    bool eintrag = false;
    bool anwendung = false;
    std::string name;
};

Desktop liesDesktop(const std::string& pfad) {
    Desktop d;
    std::ifstream f(pfad);
    bool imEintrag = false;
    for (std::string z; std::getline(f, z);) {
        if (!z.empty() && z.back() == '\r') z.pop_back();
        if (!z.empty() && z[0] == '[') {
            // Only keys of the main group count; a Name in another group must not become the
            // program's.
            imEintrag = z == "[Desktop Entry]";
            d.eintrag = d.eintrag || imEintrag;
            continue;
        }
        if (!imEintrag) continue;
        if (z == "Type=Application") d.anwendung = true;
        // The first Name wins, and translated keys such as "Name[de]=" do not match the prefix.
        if (z.starts_with("Name=") && d.name.empty()) d.name = z.substr(5);
    }
    return d;
}

std::string ohneApp(std::string n) {
    // The search starts over after each removal, because a removal can join up a new match:
    // "x.a.apppp" becomes "x.app", then "x".
    for (auto p = n.find(".app"); p != std::string::npos; p = n.find(".app"))
        n.erase(p, 4);
    return n;
}

} // namespace

std::optional<SProgrammDatei::Programm> SProgrammDatei::lies(const std::string& pfad) {
    std::error_code f;
    const fs::path p(pfad);
    if (p.extension() == ".desktop" && fs::is_regular_file(p, f)) {
        const Desktop d = liesDesktop(pfad);
        const std::string id = p.stem().string();
        if (!d.eintrag || !d.anwendung || id.empty()) return std::nullopt;
        return Programm{id, d.name.empty() ? id : d.name};
    }
    const fs::path info = p / "Contents" / "Info.plist";
    if (!fs::is_regular_file(info, f)) return std::nullopt;
    std::ifstream datei(info, std::ios::binary);
    std::stringstream s;
    s << datei.rdbuf();
    const std::string inhalt = s.str();
    plist_t wurzel = nullptr;
    plist_from_memory(inhalt.data(), static_cast<uint32_t>(inhalt.size()), &wurzel);
    if (!wurzel) return std::nullopt;
    std::optional<Programm> ergebnis;
    if (plist_get_node_type(wurzel) == PLIST_DICT) {
        plist_t k = plist_dict_get_item(wurzel, "CFBundleIdentifier");
        if (k && plist_get_node_type(k) == PLIST_STRING) {
            uint64_t laenge = 0;
            const char* t = plist_get_string_ptr(k, &laenge);
            // The text belongs to the plist node, so it is copied here, before plist_free releases
            // the tree.
            if (t && laenge > 0) ergebnis = Programm{std::string(t, laenge), anzeigeName(pfad)};
        }
    }
    plist_free(wurzel);
    return ergebnis;
}

std::string SProgrammDatei::anzeigeName(const std::string& pfad) {
    fs::path p(pfad);
    // A path ending in a slash has an empty file name: "/x/Foo.app/" is cut to "/x/Foo.app" and
    // shows as "Foo".
    if (p.filename().empty()) p = p.parent_path();
    if (p.extension() == ".desktop") {
        const Desktop d = liesDesktop(pfad);
        return d.name.empty() ? p.stem().string() : d.name;
    }
    return ohneApp(p.filename().string());
}
