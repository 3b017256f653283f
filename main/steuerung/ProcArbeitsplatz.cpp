/*
 * Describes a running program in three stages: it settles on an id, looks up the desktop entry of
 * that id, and derives the name and the kind from both. Listing walks the numeric folders of the
 * process file system and sends each one through the same description a single query uses. Desktop
 * entries are kept in a cache shared by all queries, failed lookups included, so an id costs one
 * search of the folders at most.
 */
#include "main/steuerung/ProcArbeitsplatz.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A file that is missing or unreadable gives an empty text, which the callers treat as nothing
// known.
std::string lies(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string ohneZeilenende(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// "\x2d" and the like, as systemd escapes unit names.
std::string entschluessle(const std::string& s) {
    std::string r;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // "a\x2db" becomes "a-b". The length test makes sure two characters follow the x; the
        // loop's own step passes over the last of the four.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
            r += char(std::strtol(s.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
        } else {
            r += s[i];
        }
    }
    return r;
}

} // namespace

ProcArbeitsplatz::ProcArbeitsplatz(fs::path wurzel, std::vector<fs::path> anwendungen)
    : wurzel_(std::move(wurzel)), anwendungen_(std::move(anwendungen)) {
    if (anwendungen_.empty()) anwendungen_ = standardOrdner();
}

// The order matters: desktop() stops at the first folder that has the entry, so a user's copy
// overrides the system's.
std::vector<fs::path> ProcArbeitsplatz::standardOrdner() {
    std::vector<fs::path> ordner;
    const char* heim = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (heim && *heim)
        ordner.push_back(fs::path(heim) / "applications");
    else if (home && *home)
        ordner.push_back(fs::path(home) / ".local/share/applications");
    if (home && *home) ordner.push_back(fs::path(home) / ".local/share/flatpak/exports/share/applications");
    // An empty variable counts as unset and gets the standard folders.
    std::string dirs = std::getenv("XDG_DATA_DIRS") ? std::getenv("XDG_DATA_DIRS") : "";
    if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
    std::stringstream s(dirs);
    for (std::string d; std::getline(s, d, ':');)
        if (!d.empty()) ordner.push_back(fs::path(d) / "applications");
    ordner.push_back("/var/lib/flatpak/exports/share/applications");
    return ordner;
}

std::string ProcArbeitsplatz::idAusCgroup(const std::string& inhalt) {
    std::stringstream s(inhalt);
    std::string gefunden;
    for (std::string zeile; std::getline(s, zeile);) {
        std::size_t pos = 0;
        // A later match overwrites an earlier one, so the innermost unit wins. The dash is part of
        // the pattern, so a plain "/app.slice" is passed over.
        while ((pos = zeile.find("/app-", pos)) != std::string::npos) {
            const std::size_t anfang = pos + 5;
            std::size_t ende = zeile.find('/', anfang);
            std::string teil =
                zeile.substr(anfang, ende == std::string::npos ? std::string::npos : ende - anfang);
            pos = anfang;
            for (const char* endung : {".scope", ".service", ".slice"})
                if (teil.ends_with(endung)) teil.resize(teil.size() - std::string(endung).size());
            if (teil.empty()) continue;
            // Units end in "-<random>" or "@<random>"; app slices have none.
            if (const auto at = teil.find('@'); at != std::string::npos) teil.resize(at);
            // "gnome-org.gnome.Lollypop-4711" loses "-4711" here and "gnome-" below, which leaves
            // "org.gnome.Lollypop". A dash at the very end is not cut, as the empty rest would
            // pass for a number.
            const auto strich = teil.rfind('-');
            if (strich != std::string::npos && strich + 1 < teil.size() &&
                teil.find_first_not_of("0123456789abcdef", strich + 1) == std::string::npos)
                teil.resize(strich);
            // A launcher may come first ("gnome-", "kde-", "flatpak-" …).
            if (const auto erster = teil.find('-'); erster != std::string::npos)
                teil = teil.substr(erster + 1);
            // Unescaping comes last, so that an escaped dash inside the id is not taken for a
            // separator above.
            teil = entschluessle(teil);
            if (!teil.empty()) gefunden = teil;
        }
    }
    return gefunden;
}

const ProcArbeitsplatz::Eintrag& ProcArbeitsplatz::desktop(const std::string& id) const {
    // The returned reference stays valid when more ids are added, because a map does not move its
    // elements.
    if (auto it = cache_.find(id); it != cache_.end()) return it->second;
    Eintrag e;
    for (const auto& ordner : anwendungen_) {
        std::error_code f;
        const fs::path p = ordner / (id + ".desktop");
        if (!fs::is_regular_file(p, f)) continue;
        e.datei = p;
        std::ifstream datei(p);
        bool imEintrag = false;
        for (std::string zeile; std::getline(datei, zeile);) {
            if (!zeile.empty() && zeile[0] == '[') {
                // Other groups, such as actions, have Name lines of their own, so only the main
                // group is read. Translated lines like "Name[de]=" do not match "Name=" either.
                imEintrag = zeile.starts_with("[Desktop Entry]");
                continue;
            }
            if (!imEintrag) continue;
            if (zeile.starts_with("Name=") && e.name.empty()) e.name = zeile.substr(5);
            if (zeile == "NoDisplay=true" || zeile == "Hidden=true") e.versteckt = true;
        }
        // The first folder with the entry decides, even when that entry hides the program.
        break;
    }
    return cache_.emplace(id, std::move(e)).first->second;
}

std::optional<SArbeitsplatz::Laufend> ProcArbeitsplatz::fuerPid(std::int32_t pid) const {
    return beschreibe(pid, {});
}

std::optional<SArbeitsplatz::Laufend> ProcArbeitsplatz::beschreibe(std::int32_t pid,
                                                                   const Bekannt& bekannt) const {
    // Process id 0 is accepted when an application id or a binary is given; a name alone is not
    // enough.
    if (pid < 0 || (pid == 0 && bekannt.appId.empty() && bekannt.binaer.empty())) return std::nullopt;
    Laufend l;
    l.pid = pid;
    // A sandbox's application id stands; the process id it gives may even
    // belong to the sandbox's own process numbering.
    std::string app = bekannt.appId;
    std::string binaer = bekannt.binaer;
    bool scope = false;
    if (app.empty() && pid > 0) {
        const fs::path ordner = wurzel_ / std::to_string(pid);
        std::error_code f;
        // The process may have ended already. A binary given by the caller still names it then;
        // without one there is no result.
        if (fs::is_directory(ordner, f)) {
            app = idAusCgroup(lies(ordner / "cgroup"));
            scope = !app.empty();
            if (binaer.empty()) {
                // The exe link is not readable for every process. comm is the fallback, though the
                // kernel cuts it to 15 characters.
                if (auto ziel = fs::read_symlink(ordner / "exe", f); !f) binaer = ziel.filename().string();
                if (binaer.empty()) binaer = ohneZeilenende(lies(ordner / "comm"));
                // The kernel adds these ten characters when the binary was removed or replaced
                // while running: "foo (deleted)" becomes "foo".
                if (binaer.ends_with(" (deleted)")) binaer.resize(binaer.size() - 10);
            }
        } else if (binaer.empty()) {
            return std::nullopt;
        }
    }
    l.id = app.empty() ? binaer : app;
    if (l.id.empty()) return std::nullopt;
    const Eintrag& d = desktop(l.id);
    l.name = !d.name.empty() ? d.name : !bekannt.name.empty() ? bekannt.name : l.id;
    // Hiding is tested first, so it applies even to a program with an app scope or a claimed id.
    if (d.datei && d.versteckt)
        l.art = Art::verboten;
    else if (scope || !bekannt.appId.empty() || d.datei)
        l.art = Art::regulaer;
    else
        l.art = Art::zubehoer;
    return l;
}

std::vector<SArbeitsplatz::Laufend> ProcArbeitsplatz::laufende() const {
    std::vector<std::int32_t> pids;
    std::error_code f;
    const auto eigener = ::getuid();
    // The error code keeps the walk from throwing; a failure just ends it with what was found so
    // far.
    for (fs::directory_iterator it(wurzel_, f), ende; !f && it != ende; it.increment(f)) {
        const std::string n = it->path().filename().string();
        if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos) continue;
        // Only the user's own processes are programs of this desktop.
        if (wurzel_ == "/proc") {
            // The first number after "Uid:" is the real user id. A process that has ended
            // meanwhile gives an empty text and stays in the list, and fuerPid() drops it once its
            // folder is gone.
            const auto status = lies(it->path() / "status");
            const auto pos = status.find("\nUid:");
            if (pos != std::string::npos) {
                std::stringstream s(status.substr(pos + 5));
                unsigned uid = 0;
                s >> uid;
                if (uid != eigener) continue;
            }
        }
        pids.push_back(std::atoi(n.c_str()));
    }
    // Folders come in no promised order; sorting as numbers puts 99 before 100.
    std::sort(pids.begin(), pids.end());
    std::vector<Laufend> liste;
    for (auto pid : pids)
        if (auto l = fuerPid(pid)) liste.push_back(std::move(*l));
    return liste;
}

std::optional<std::string> ProcArbeitsplatz::ort(const std::string& id) const {
    const Eintrag& d = desktop(id);
    // An id known only as a binary's name has no entry file and so no place.
    if (!d.datei) return std::nullopt;
    return d.datei->string();
}
