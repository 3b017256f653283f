/*
 * Builds the list of installed applications by scanning folders for .desktop files. The
 * environment gives the folder list through orteFuer, and alleIn walks it in order, deriving an id
 * from each file's place and reading the file with lies. The first readable entry for an id claims
 * it, so folder order decides which of several entries counts. Whatever survives is sorted by name
 * for the user's locale, and filtern narrows such a list without touching the disk. File system
 * errors skip the affected entry or folder instead of ending the scan.
 */
#include "main/panel/SoundProgrammListe.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The user's message locale as "de_DE" and "de" (empty when C or unset).
std::pair<std::string, std::string> sprachSchluessel() {
    std::string l;
    // The first variable that is set and not empty wins, so an empty LC_ALL falls through to
    // LC_MESSAGES.
    for (const char* n : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(n); v && *v) {
            l = v;
            break;
        }
    // Drops encoding and modifier before the C test, so "C.UTF-8" counts as C too. "de_DE.UTF-8"
    // becomes "de_DE" and yields {"de_DE", "de"}; a plain "de" yields {"de", "de"}.
    if (const auto p = l.find_first_of(".@"); p != std::string::npos) l.resize(p);
    if (l == "C" || l == "POSIX") l.clear();
    const auto strich = l.find('_');
    return {l, strich == std::string::npos ? l : l.substr(0, strich)};
}

// Undoes the escapes a desktop entry's string values may hold.
std::string entschluessle(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept; this test also keeps
        // the ++i below inside the text.
        if (s[i] != '\\' || i + 1 == s.size()) {
            r += s[i];
            continue;
        }
        switch (s[++i]) {
        case 's':
            r += ' ';
            break;
        case 'n':
            r += '\n';
            break;
        case 't':
            r += '\t';
            break;
        case 'r':
            r += '\r';
            break;
        case '\\':
            r += '\\';
            break;
        default:
            // An unknown escape stays as written, backslash included: "\;" remains "\;".
            r += '\\';
            r += s[i];
        }
    }
    return r;
}

// The result is a view into the caller's text and is valid only as long as that text lives.
std::string_view beschnitten(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool istEintrag(const fs::path& p) {
    const std::string n = p.filename().string();
    return !n.empty() && n[0] != '.' && p.extension() == ".desktop";
}

} // namespace

std::optional<SProgrammSuche::Eintrag> SProgrammSuche::lies(const fs::path& datei) {
    std::ifstream f(datei, std::ios::binary);
    if (!f) return std::nullopt;
    const auto [voll, kurz] = sprachSchluessel();
    Eintrag e;
    bool gruppe = false, imEintrag = false;
    std::string nameVoll, nameKurz;
    for (std::string z; std::getline(f, z);) {
        // The file is opened in binary mode, so CRLF files leave a '\r' here. beschnitten does not
        // remove it, and "[Desktop Entry]\r" would not match as a group header.
        if (!z.empty() && z.back() == '\r') z.pop_back();
        const std::string_view zeile = beschnitten(z);
        if (zeile.empty() || zeile[0] == '#') continue;
        if (zeile[0] == '[') {
            // Any other group switches reading off again, so a Name[de] in an action group cannot
            // replace the application's own.
            imEintrag = zeile == "[Desktop Entry]";
            gruppe = gruppe || imEintrag;
            continue;
        }
        if (!imEintrag) continue;
        const auto gleich = zeile.find('=');
        if (gleich == std::string_view::npos) continue;
        const std::string_view schluessel = beschnitten(zeile.substr(0, gleich));
        // Trimming comes before decoding, so a space written as "\s" at either end of the value
        // survives.
        const std::string wert = entschluessle(beschnitten(zeile.substr(gleich + 1)));
        if (schluessel == "Type")
            e.anwendung = wert == "Application";
        else if (schluessel == "Hidden" || schluessel == "NoDisplay")
            e.versteckt = e.versteckt || wert == "true";
        else if (schluessel == "Name" && e.name.empty())
            e.name = wert;
        else if (!voll.empty() && schluessel == "Name[" + voll + "]")
            nameVoll = wert;
        else if (!kurz.empty() && schluessel == "Name[" + kurz + "]")
            nameKurz = wert;
    }
    if (!gruppe) return std::nullopt;
    // Chosen only after the whole file is read, because the translations may stand in any order.
    // With de_DE, Name[de_DE] beats Name[de], which beats the plain Name.
    if (!nameVoll.empty())
        e.name = nameVoll;
    else if (!nameKurz.empty())
        e.name = nameKurz;
    return e;
}

std::vector<fs::path> SProgrammSuche::orteFuer(const char* datenHeim, const char* heim,
                                               const char* datenOrdner) {
    std::vector<fs::path> orte;
    const std::string h = heim ? heim : "";
    // A relative path is treated like an unset one and falls back to the home folder.
    if (datenHeim && *datenHeim && fs::path(datenHeim).is_absolute())
        orte.push_back(fs::path(datenHeim) / "applications");
    else if (!h.empty())
        orte.push_back(fs::path(h) / ".local/share/applications");
    if (!h.empty()) orte.push_back(fs::path(h) / ".local/share/flatpak/exports/share/applications");
    std::string dirs = datenOrdner ? datenOrdner : "";
    if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
    std::stringstream s(dirs);
    for (std::string d; std::getline(s, d, ':');)
        if (!d.empty() && fs::path(d).is_absolute()) orte.push_back(fs::path(d) / "applications");
    orte.push_back("/var/lib/flatpak/exports/share/applications");
    // A folder named twice counts once, at its first place.
    std::vector<fs::path> einmal;
    // Compares normalised paths as text, so "/usr/share/:/usr//share" gives one
    // "/usr/share/applications". Links are not resolved; two names for one folder both stay.
    for (auto& o : orte)
        if (std::find(einmal.begin(), einmal.end(), o.lexically_normal()) == einmal.end())
            einmal.push_back(o.lexically_normal());
    return einmal;
}

const std::vector<fs::path>& SProgrammSuche::orte() {
    static const std::vector<fs::path> orte =
        orteFuer(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), std::getenv("XDG_DATA_DIRS"));
    return orte;
}

std::vector<SInstalliertesProgramm> SProgrammSuche::alle() {
    return alleIn(orte());
}

std::vector<SInstalliertesProgramm> SProgrammSuche::alleIn(const std::vector<fs::path>& orte,
                                                           std::string_view eigeneId) {
    std::set<std::string> vergeben;
    std::vector<SInstalliertesProgramm> liste;

    auto pruefe = [&](const fs::path& datei, const std::string& id) {
        // Ids already claimed return before any file access.
        if (id.empty() || vergeben.count(id)) return;
        std::error_code f;
        if (!fs::is_regular_file(datei, f)) return; // follows links; a dangling one is skipped
        const auto e = lies(datei);
        // An unreadable file, or one without the group, does not claim its id, so a later folder
        // can still supply it.
        if (!e) return;
        // Must come before the filter below: a hidden "foo" in the user's folder claims the id,
        // and the visible "foo" in a system folder is then passed over.
        vergeben.insert(id);
        if (!e->anwendung || e->versteckt || id == eigeneId) return;
        liste.push_back({id, e->name.empty() ? id : e->name, datei.string()});
    };

    for (const auto& ort : orte) {
        std::error_code f;
        // The file system's order is arbitrary; names give a repeatable one.
        std::vector<fs::directory_entry> eintraege;
        for (fs::directory_iterator it(ort, f), ende; !f && it != ende; it.increment(f))
            eintraege.push_back(*it);
        // Entries gathered before an error are still used; only a folder that gave nothing is
        // skipped.
        if (f && eintraege.empty()) continue;
        // The order also settles clashes within a folder: "kde" sorts before "kde-foo.desktop", so
        // kde/foo.desktop gets the id "kde-foo" first.
        std::sort(eintraege.begin(), eintraege.end(),
                  [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
        for (const auto& e : eintraege) {
            const fs::path& p = e.path();
            if (istEintrag(p)) {
                pruefe(p, p.stem().string());
                continue;
            }
            const std::string ordner = p.filename().string();
            std::error_code g;
            // Uses its own error code, so one unreadable subfolder leaves the rest of the scan
            // going.
            if (ordner.empty() || ordner[0] == '.' || !e.is_directory(g) || g) continue;
            std::vector<fs::path> innen;
            for (fs::directory_iterator it(p, g), ende; !g && it != ende; it.increment(g))
                if (istEintrag(it->path())) innen.push_back(it->path());
            std::sort(innen.begin(), innen.end());
            for (const auto& d : innen)
                pruefe(d, ordner + "-" + d.stem().string());
        }
    }

    QCollator vergleich{QLocale::system()};
    vergleich.setCaseSensitivity(Qt::CaseInsensitive);
    // Stable, so entries with equal names keep the order in which the scan found them.
    std::stable_sort(liste.begin(), liste.end(), [&](const auto& a, const auto& b) {
        return vergleich.compare(QString::fromStdString(a.name), QString::fromStdString(b.name)) < 0;
    });
    return liste;
}

std::vector<SInstalliertesProgramm> SProgrammSuche::filtern(const std::vector<SInstalliertesProgramm>& liste,
                                                            std::string_view suche) {
    // The length is passed along because a string_view need not end in a null character.
    const QString q =
        QString::fromUtf8(beschnitten(suche).data(), qsizetype(beschnitten(suche).size())).toLower();
    if (q.isEmpty()) return liste;
    std::vector<SInstalliertesProgramm> treffer;
    for (const auto& e : liste)
        if (QString::fromStdString(e.name).toLower().contains(q) ||
            QString::fromStdString(e.id).toLower().contains(q))
            treffer.push_back(e);
    return treffer;
}
