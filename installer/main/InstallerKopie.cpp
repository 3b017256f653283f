/*
 * Installs a program tree into the user's home and ends running copies of it. The work has two
 * halves that must run in order with the same Orte: kopieren() fills a temporary folder beside the
 * target, then echtheitPruefen() checks that folder, swaps it in by renaming and sets up the
 * command and the desktop entry. Until the swap the installed tree is untouched, and a failed swap
 * is rolled back. Folders left by a run that died are recognised by the process number in their
 * names and are removed or put back at the next copy.
 */
#include "installer/main/InstallerKopie.h"

#include "main/einstellungen/SPfade.h"
#include "main/update/SProgrammPruefung.h"
#include "main/update/SUpdateInfo.h"
#include "plattform/desktop/Autostart.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#ifndef KALVERO_INSTALLER_PAKET
// Fallback source folder set at build time; quelle() turns to it only when no package folder lies
// beside the executable.
#define KALVERO_INSTALLER_PAKET ""
#endif

namespace fs = std::filesystem;

namespace {

std::string inAnfuehrung(const fs::path& p) {
    return "„" + p.string() + "“";
}

std::string grund(const fs::path& p, const std::error_code& f) {
    return inAnfuehrung(p) + ": " + f.message();
}

// Temp file beside the target, flushed to disk, then renamed over it.
bool schreibeAtomar(const fs::path& datei, std::string_view inhalt) {
    // For "kalvero.desktop" and process 4711 this is ".kalvero.desktop.neu-4711". It has to lie in
    // the same folder, because a rename is atomic only within one file system.
    const fs::path tmp =
        datei.parent_path() / ("." + datei.filename().string() + ".neu-" + std::to_string(::getpid()));
    // O_NOFOLLOW makes the open fail if a symbolic link stands at the temporary name, so nothing
    // is written through it.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::size_t geschrieben = 0;
    while (geschrieben < inhalt.size()) {
        const auto n = ::write(fd, inhalt.data() + geschrieben, inhalt.size() - geschrieben);
        // An interrupted write is repeated, and a short one goes on from where it stopped.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        geschrieben += std::size_t(n);
    }
    // The data must be on disk before the rename; otherwise a crash could leave the final name
    // pointing at an incomplete file.
    const bool ok = geschrieben == inhalt.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(tmp.c_str(), datei.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

// Extended attributes travel with a copied item, as the platform's item
// copy does elsewhere; the item works without them, so failures are ignored.
void attributeMitnehmen(const fs::path& von, const fs::path& nach) {
    // The first call only asks for the size. The l-variants act on a link itself and not on what
    // it points to.
    const auto laenge = ::llistxattr(von.c_str(), nullptr, 0);
    if (laenge <= 0) return;
    std::string namen(std::size_t(laenge), '\0');
    const auto n = ::llistxattr(von.c_str(), namen.data(), namen.size());
    if (n <= 0) return;
    // The list may have shrunk between the two calls, so it is cut to what was really read.
    namen.resize(std::size_t(n));
    for (std::size_t i = 0; i < namen.size();) {
        const char* name = namen.c_str() + i;
        // Names lie one after another, each ended by a null byte: in "user.a\0user.b\0" the first
        // step goes from 0 to 7, the second from 7 to 14, the end.
        i += std::strlen(name) + 1;
        const auto w = ::lgetxattr(von.c_str(), name, nullptr, 0);
        if (w < 0) continue;
        std::string wert(std::size_t(w), '\0');
        const auto m = ::lgetxattr(von.c_str(), name, wert.data(), wert.size());
        if (m < 0) continue;
        ::lsetxattr(nach.c_str(), name, wert.data(), std::size_t(m), 0);
    }
}

// Copies one file or link; links stay links and are never entered.
bool kopiereEintrag(const fs::path& von, const fs::path& nach, std::string* fehler) {
    std::error_code f;
    // The status of the name itself, without following a link; otherwise a link would be copied as
    // the file it points to.
    const auto status = fs::symlink_status(von, f);
    if (!f && fs::is_symlink(status)) {
        fs::copy_symlink(von, nach, f);
    } else if (!f && fs::is_regular_file(status)) {
        fs::copy_file(von, nach, fs::copy_options::overwrite_existing, f);
        // Gives the copy the source's mode bits, so a program file stays executable.
        if (!f) fs::permissions(nach, status.permissions(), f);
    } else if (!f) {
        *fehler = inAnfuehrung(von) + " ist weder Datei, Ordner noch Verweis.";
        return false;
    }
    if (f) {
        *fehler = grund(von, f);
        return false;
    }
    attributeMitnehmen(von, nach);
    return true;
}

// Linux marks no downloaded file for quarantine, so the step that frees the
// copied program of that mark has nothing to remove here.
void quarantaeneEntfernen(const fs::path&) {}

// A symbolic link at `ort` to `ziel`, replacing whatever name stood there.
void verweisSetzen(const fs::path& ziel, const fs::path& ort) {
    // Reports no failure. The link is created under a temporary name and renamed into place, since
    // creating a link fails on a name already taken, and this way the command is never missing in
    // between. A folder at `ort` stays, because a rename cannot put a link over a folder; the
    // temporary link is then removed.
    std::error_code f;
    fs::create_directories(ort.parent_path(), f);
    const fs::path tmp =
        ort.parent_path() / ("." + ort.filename().string() + ".neu-" + std::to_string(::getpid()));
    // A leftover of the same name would make the creation below fail.
    fs::remove(tmp, f);
    fs::create_symlink(ziel, tmp, f);
    if (f) return;
    if (::rename(tmp.c_str(), ort.c_str()) != 0) fs::remove(tmp, f);
}

// The program as the first argument of a desktop entry's Exec key, written
// as the program writes its own entries; none for a path with a line break,
// which no launcher reads back.
std::optional<std::string> execArgument(const std::string& pfad) {
    // The explicit length of 3 lets the null byte count as one of the searched characters.
    if (pfad.find_first_of(std::string_view("\n\r\0", 3)) != std::string::npos) return std::nullopt;
    return DesktopEintrag::execZeile({pfad});
}

} // namespace

// Turns the result of the content check into a sentence for the user; none means that the tree
// passed. Without a key, the check is called with none.
std::optional<std::string> InstallerKopie::pruefungsGrund(const fs::path& baum,
                                                          const std::optional<std::string>& schluessel) {
    const std::optional<std::string_view> pub =
        schluessel ? std::optional<std::string_view>(*schluessel) : std::nullopt;
    using B = SProgrammPruefung::Befund;
    switch (SProgrammPruefung::inhaltPruefen(baum, pub)) {
    case B::gut:
        return std::nullopt;
    case B::keinOrdner:
        return std::string("Das Programm ist kein Ordner.");
    case B::listeFehlt:
        return std::string("Die signierte Inhaltsliste fehlt.");
    case B::signatur:
        return std::string("Die Signatur der Inhaltsliste ist ungültig.");
    case B::listeUngueltig:
        return std::string("Die signierte Inhaltsliste ist nicht eindeutig lesbar.");
    case B::fremdeArt:
        return std::string("Das Programm enthält Einträge, die keine Dateien oder Ordner sind.");
    case B::abweichung:
        return std::string("Die Dateien des Programms passen nicht zur signierten Liste.");
    }
    // Reached only by a value outside the listed ones, which thus counts as a failure and not as a
    // pass.
    return std::string("Die Dateien des Programms passen nicht zur signierten Liste.");
}

// Decides whether the command name may be taken without asking. A free name may, and so may a link
// to this program or to one in another folder of the same identity; a regular file or a folder may
// not. Links are read and not followed, so one whose target is gone is still judged by its path.
bool InstallerKopie::befehlIstUnserer(const fs::path& befehl, const fs::path& programm) {
    std::error_code f;
    const auto status = fs::symlink_status(befehl, f);
    if (f || !fs::exists(status)) return true;
    if (!fs::is_symlink(status)) return false;
    fs::path ziel = fs::read_symlink(befehl, f);
    if (f) return false;
    // A relative link counts from the folder it lies in: "../lib/kalvero/p" in
    // "/home/u/.local/bin" becomes "/home/u/.local/lib/kalvero/p" after normalising.
    if (ziel.is_relative()) ziel = befehl.parent_path() / ziel;
    ziel = ziel.lexically_normal();
    if (ziel == programm.lexically_normal()) return true;
    // The program of another Kalvero folder (the install rules' own link,
    // an older place): a folder that names itself as Kalvero.
    if (ziel.filename() != programmName) return false;
    const auto info = SProgrammPruefung::info(ziel.parent_path());
    return info && info->kennung == bundleID;
}

// What `text` holds depends on the kind: a folder, a reason to append, or a whole sentence that is
// shown unchanged. For a missing source it is not used.
std::string InstallerKopie::Fehler::beschreibung() const {
    switch (art) {
    case Art::zielNichtBeschreibbar:
        return "Ich darf nicht nach „" + text + "“ schreiben.";
    case Art::kopieren:
        return "Kopieren fehlgeschlagen: " + text;
    case Art::pruefung:
        return "Die Echtheitsprüfung schlägt fehl: " + text;
    case Art::quelleFehlt:
        return "Das Programmpaket fehlt im Installer.";
    case Art::datei:
    case Art::abgelehnt:
        return text;
    }
    return text;
}

fs::path InstallerKopie::Orte::ziel() const {
    return zielOrdner / "kalvero";
}

// Lies in the same folder as the target, so that the swap is a plain rename. The process number
// keeps two installers apart. resteAufraeumen() relies on the prefixes of this name and the next
// one, both 13 characters long.
fs::path InstallerKopie::Orte::temporaer() const {
    return zielOrdner / (".kalvero-neu-" + std::to_string(pid));
}

fs::path InstallerKopie::Orte::beiseite() const {
    return zielOrdner / (".kalvero-alt-" + std::to_string(pid));
}

fs::path InstallerKopie::Orte::programm() const {
    return ziel() / programmName;
}

std::optional<fs::path> InstallerKopie::quelle() {
    std::error_code f;
    // This link names the running executable itself, whatever the working directory or the way it
    // was started.
    const auto exe = fs::read_symlink("/proc/self/exe", f);
    if (!f && !exe.empty()) {
        const auto daneben = exe.parent_path() / "Kalvero";
        if (fs::is_directory(daneben, f)) return daneben;
    }
    const fs::path einstellung = KALVERO_INSTALLER_PAKET;
    if (!einstellung.empty() && fs::is_directory(einstellung, f)) return einstellung;
    return std::nullopt;
}

// Leaves desktopVorlage unset; the caller fills it in, and anmelden() writes no desktop entry
// while it is empty.
InstallerKopie::Orte InstallerKopie::orte() {
    Orte o;
    o.quelle = quelle();
    const auto heim = SPfade::heim();
    o.zielOrdner = heim / ".local" / "lib";
    o.befehlOrdner = heim / ".local" / "bin";
    o.datenHeim = SPfade::xdg("XDG_DATA_HOME", ".local/share");
    o.kiOrdner = SPfade::daten();
    o.pid = long(::getpid());
    return o;
}

// Lists everything below `quelle`, but not the folder itself. A folder comes before its contents,
// which kopieren() needs because it creates each folder when it meets it. Links to folders are
// listed but not entered.
std::optional<std::vector<InstallerKopie::Eintrag>> InstallerKopie::kopierListe(const fs::path& quelle,
                                                                                std::string* fehler) {
    std::vector<Eintrag> liste;
    std::error_code f;
    fs::recursive_directory_iterator it(quelle, fs::directory_options::none, f);
    if (f) {
        *fehler = grund(quelle, f);
        return std::nullopt;
    }
    for (const fs::recursive_directory_iterator ende; it != ende; it.increment(f)) {
        // On an error the iterator turns into the end iterator, so the loop may also end without
        // reaching this line; the check after the loop catches both cases.
        if (f) break;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) {
            *fehler = grund(it->path(), std::error_code(errno, std::generic_category()));
            return std::nullopt;
        }
        Eintrag e;
        e.pfad = it->path();
        e.ordner = S_ISDIR(st.st_mode);
        // For a link this is the length of its target path, not the size of the file behind it.
        e.groesse = e.ordner ? 0 : std::int64_t(st.st_size);
        liste.push_back(std::move(e));
    }
    if (f) {
        *fehler = grund(quelle, f);
        return std::nullopt;
    }
    return liste;
}

void InstallerKopie::resteAufraeumen(const Orte& o) {
    std::error_code f;
    // Collected first and changed afterwards, because renaming or removing entries during the walk
    // could make it skip or repeat some.
    std::vector<std::pair<fs::path, bool>> reste; // path, set aside (else a new copy)
    for (fs::directory_iterator it(o.zielOrdner, f), ende; !f && it != ende; it.increment(f)) {
        const std::string name = it->path().filename().string();
        const bool alt = name.starts_with(".kalvero-alt-");
        if (!alt && !name.starts_with(".kalvero-neu-")) continue;
        char* rest = nullptr;
        // The number starts after the 13 characters of the prefix: ".kalvero-alt-4711" gives 4711.
        // A name such as ".kalvero-neu-12x" leaves "x" unread and is passed over as not ours.
        const long pid = std::strtol(name.c_str() + 13, &rest, 10);
        if (pid <= 0 || *rest != '\0') continue;
        // A run still alive (another installer) keeps its folders.
        if (pid != o.pid && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)) continue;
        reste.emplace_back(it->path(), alt);
    }
    for (const auto& [pfad, alt] : reste) {
        // If a run died between the two renames of einsetzen(), the tree set aside is the only
        // installed one, so it goes back to its place. With a target present it is just an old
        // copy and is removed.
        if (alt && !fs::exists(fs::symlink_status(o.ziel(), f)) &&
            ::rename(pfad.c_str(), o.ziel().c_str()) == 0)
            continue;
        fs::remove_all(pfad, f);
    }
}

std::optional<InstallerKopie::Fehler>
InstallerKopie::kopieren(const Orte& o, const std::function<void(double)>& fortschritt) {
    std::error_code f;
    if (!o.quelle || !fs::exists(*o.quelle, f)) return Fehler{Fehler::Art::quelleFehlt, {}};
    fs::create_directories(o.zielOrdner, f);
    resteAufraeumen(o);
    // Also covers a failed creation of the folder above, whose error code is not looked at on its
    // own.
    if (::access(o.zielOrdner.c_str(), W_OK) != 0 || !fs::is_directory(o.zielOrdner, f))
        return Fehler{Fehler::Art::zielNichtBeschreibbar, o.zielOrdner.string()};

    std::string text;
    const auto liste = kopierListe(*o.quelle, &text);
    if (!liste) return Fehler{Fehler::Art::datei, text};
    std::int64_t gesamt = 0;
    for (const auto& e : *liste)
        gesamt += e.groesse;

    const fs::path tmp = o.temporaer();
    // Every failure from here on goes through this, so no partial copy stays behind. It has its
    // own error code, so a failing removal does not replace the reason.
    auto scheitern = [&](std::string warum) {
        std::error_code egal;
        fs::remove_all(tmp, egal);
        return Fehler{Fehler::Art::kopieren, std::move(warum)};
    };
    // The folder must start empty: copying a link fails on an existing name, and stray files would
    // end up in the checked tree.
    fs::remove_all(tmp, f);
    fs::create_directories(tmp, f);
    if (f) return scheitern(grund(tmp, f));

    const std::string basis = o.quelle->lexically_normal().string();
    std::int64_t kopiert = 0;
    for (const auto& e : *liste) {
        // Cuts the source path off each entry; both sides are normalised so that the lengths
        // match. With the source "/m/P", "/m/P/lib/x" gives "/lib/x". With "/m/P/" it gives
        // "lib/x", and the next line adds the missing slash.
        const std::string relativ = e.pfad.lexically_normal().string().substr(basis.size());
        const fs::path nach = fs::path(tmp.string() + (relativ.starts_with('/') ? "" : "/") + relativ);
        if (e.ordner) {
            fs::create_directories(nach, f);
            if (f) return scheitern(grund(nach, f));
        } else if (!kopiereEintrag(e.pfad, nach, &text)) {
            return scheitern(text);
        }
        kopiert += e.groesse;
        // Counted in bytes: after 3 of 12 million this is 0.25. Folders add nothing, and a tree
        // without any bytes reports 1.0 instead of dividing by zero.
        fortschritt(gesamt > 0 ? double(kopiert) / double(gesamt) : 1.0);
    }

    // The installed tree stays untouched until the copy has passed its check.
    return std::nullopt;
}

// Swaps the trees with two renames: the old one aside, then the new one in. `umbenennen` is passed
// in and must behave like rename(), returning 0 or setting errno. On failure the caller still owns
// `neu`.
std::optional<std::string> InstallerKopie::einsetzen(const fs::path& neu, const fs::path& ziel,
                                                     const fs::path& beiseite, const Umbenennen& umbenennen) {
    std::error_code f;
    // A folder cannot be renamed over one that is not empty, so leftovers at this name have to go
    // first.
    fs::remove_all(beiseite, f);
    const bool alt = fs::exists(fs::symlink_status(ziel, f));
    if (alt && umbenennen(ziel.c_str(), beiseite.c_str()) != 0)
        return grund(ziel, std::error_code(errno, std::generic_category()));
    if (umbenennen(neu.c_str(), ziel.c_str()) != 0) {
        // Taken before the rename back, which may overwrite errno and with it the real reason.
        const std::error_code warum(errno, std::generic_category());
        // Puts the old tree back, so a failed swap leaves the previous installation in place.
        if (alt) umbenennen(beiseite.c_str(), ziel.c_str());
        return grund(ziel, warum);
    }
    quarantaeneEntfernen(ziel);
    // The old tree goes only now that the new one is in its place.
    if (alt) fs::remove_all(beiseite, f);
    return std::nullopt;
}

// Second half of the installation; needs the folder that kopieren() filled with the same Orte.
// `fragen` may block until the user answers. Each early return removes the new copy.
std::optional<InstallerKopie::Fehler> InstallerKopie::echtheitPruefen(const Orte& o, const Fragen& fragen) {
    const fs::path neu = o.temporaer();
    std::error_code f;
    // The copy is checked where it lies, before the installed tree is
    // touched: a tree that fails never replaces a working one.
    if (auto warum = pruefungsGrund(neu, o.schluessel)) {
        fs::remove_all(neu, f);
        return Fehler{Fehler::Art::pruefung, *warum};
    }
    // Without someone to ask, every question counts as answered with no.
    auto frage = [&](Frage q) { return fragen && fragen(q); };
    // An older build goes over a newer one only when the user chooses it.
    const auto mitgebracht = SProgrammPruefung::info(neu);
    const auto installiert = SProgrammPruefung::info(o.ziel());
    const auto buildNeu = mitgebracht ? SUpdateManifest::buildAusText(mitgebracht->build) : std::nullopt;
    const auto buildDa = installiert ? SUpdateManifest::buildAusText(installiert->build) : std::nullopt;
    // Asks only if both build numbers are known and the new one is smaller: 120 over 130 asks, 130
    // over 130 does not. Both manifests may be dereferenced in the question, because a build
    // number exists only where its manifest was read.
    if (buildNeu && buildDa && *buildNeu < *buildDa &&
        !frage({"Hier ist schon eine neuere Version von Kalvero installiert (" + installiert->version +
                    "). Trotzdem die ältere Version " + mitgebracht->version + " installieren?",
                "Ältere installieren", "Abbrechen"})) {
        fs::remove_all(neu, f);
        return Fehler{Fehler::Art::abgelehnt,
                      "Die installierte Version ist neuer – es wurde nichts verändert."};
    }
    // A command of another program keeps its name unless the user lets it go.
    const fs::path befehl = o.befehlOrdner / programmName;
    // Settled before the swap, so the installation does not wait half done for an answer. A no
    // keeps the foreign command but does not stop the installation.
    const bool befehlSetzen =
        befehlIstUnserer(befehl, o.programm()) ||
        frage({inAnfuehrung(befehl) + " gehört nicht zu Kalvero. Durch einen Verweis auf Kalvero ersetzen?",
               "Ersetzen", "Behalten"});
    if (auto warum = einsetzen(neu, o.ziel(), o.beiseite(), &::rename)) {
        fs::remove_all(neu, f);
        return Fehler{Fehler::Art::kopieren, *warum};
    }
    anmelden(o, befehlSetzen);
    return std::nullopt;
}

void InstallerKopie::kiWunschSchreiben(const Orte& o, bool gewuenscht) {
    std::error_code f;
    fs::create_directories(o.kiOrdner, f);
    // Written through a temporary file, so a reader finds either the old answer or the new one,
    // never half of it.
    schreibeAtomar(o.kiOrdner / kiWunschDatei, gewuenscht ? "ja" : "nein");
}

// Asks all running copies to quit, waits, and ends by force those that remain. Gives no result, so
// the caller does not learn whether one survived.
void InstallerKopie::laufendesBeenden(const Prozesse& p) {
    const auto laufend = p.finden();
    if (laufend.empty()) return;
    for (pid_t pid : laufend)
        p.beenden(pid, false);
    // Up to 30 pauses of 200 ms, about 6 seconds in all, then the hard signal and another half
    // second. The processes are searched afresh in each round, so a copy started meanwhile is
    // waited for as well.
    for (int zaehler = 0;;) {
        if (p.finden().empty()) return;
        p.warten(200);
        if (++zaehler == 30) {
            for (pid_t pid : p.finden())
                p.beenden(pid, true);
            p.warten(500);
            return;
        }
    }
}

namespace {

// Whether `pid` is a process of this user whose executable is `programm`
// (already resolved).
bool istAufgeloestesProgramm(long pid, const fs::path& programm) {
    const std::string ort = "/proc/" + std::to_string(pid);
    struct stat st {};
    // The folder under /proc belongs to the user the process runs as, so this drops other users'
    // processes. It also fails if the process has ended.
    if (::stat(ort.c_str(), &st) != 0 || st.st_uid != ::getuid()) return false;
    std::error_code f;
    std::string exe = fs::read_symlink(ort + "/exe", f).string();
    if (f) return false;
    // A program replaced on disk while it runs still counts.
    constexpr std::string_view geloescht = " (deleted)";
    if (exe.ends_with(geloescht)) exe.resize(exe.size() - geloescht.size());
    return fs::path(exe) == programm;
}

// The exe links under /proc show resolved paths, so a path that leads through a link would never
// match without this. The weak form also accepts a path whose last parts do not exist; on an error
// the path is only tidied as text.
fs::path aufgeloest(const fs::path& programm) {
    std::error_code f;
    const auto p = fs::weakly_canonical(programm, f);
    return f ? programm.lexically_normal() : p;
}

} // namespace

// Empty also when /proc cannot be opened, which laufendesBeenden() takes as nothing running.
std::vector<pid_t> InstallerKopie::prozesseMitProgramm(const fs::path& programm) {
    std::vector<pid_t> gefunden;
    const fs::path echt = aufgeloest(programm);
    DIR* proc = ::opendir("/proc");
    if (!proc) return gefunden;
    const pid_t selbst = ::getpid();
    while (const dirent* d = ::readdir(proc)) {
        char* ende = nullptr;
        const long pid = std::strtol(d->d_name, &ende, 10);
        // /proc also holds entries that are not processes; only names that are numbers throughout
        // count. The own process is left out, so the installer never ends itself.
        if (pid <= 0 || *ende != '\0' || pid == selbst) continue;
        if (istAufgeloestesProgramm(pid, echt)) gefunden.push_back(pid_t(pid));
    }
    ::closedir(proc);
    return gefunden;
}

bool InstallerKopie::istProgramm(pid_t pid, const fs::path& programm) {
    return pid > 0 && istAufgeloestesProgramm(pid, aufgeloest(programm));
}

// True only if the signal was sent. The program is checked again here, since the process may have
// changed after the search that found it.
bool InstallerKopie::signalSenden(pid_t pid, bool hart, const fs::path& programm) {
    if (pid <= 0 || pid == ::getpid()) return false;
    const int signal = hart ? SIGKILL : SIGTERM;
    const fs::path echt = aufgeloest(programm);
    // The handle holds this very process: checked through it, the signal
    // cannot reach another that took its number in between.
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        // ENOSYS means a kernel without process handles, where check and kill by number are the
        // way left. Any other error, such as a process already gone, sends nothing.
        if (errno != ENOSYS) return false;
        return istAufgeloestesProgramm(pid, echt) && ::kill(pid, signal) == 0;
    }
    // The check has to come after the handle is opened. If the process ends after that, sending
    // through the handle fails, even if its number is already in use again.
    const bool ok =
        istAufgeloestesProgramm(pid, echt) && ::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0) == 0;
    ::close(fd);
    return ok;
}

// Makes the installed program reachable by a command link and a desktop entry. Failures are not
// reported, since the program itself is in place by then.
void InstallerKopie::anmelden(const Orte& o, bool befehlSetzen) {
    std::error_code f;
    const fs::path befehl = o.befehlOrdner / programmName;
    if (befehlSetzen && fs::is_regular_file(o.programm(), f)) {
        // Relative, as the install rules make it, when both share a folder.
        const fs::path relativ = o.programm().lexically_relative(o.befehlOrdner);
        // From "/home/u/.local/bin" to "/home/u/.local/lib/kalvero/p" the link reads
        // "../lib/kalvero/p" and stays valid if the common parent moves. Where no relative form
        // exists, the full path is used.
        verweisSetzen(relativ.empty() ? o.programm() : relativ, befehl);
    }
    if (o.desktopVorlage.empty()) return;
    fs::create_directories(o.datenHeim / "applications", f);
    // The entry starts the command only if its name was ours to set; otherwise it points straight
    // at the program, because the command would start something else.
    schreibeAtomar(o.datenHeim / "applications" / "kalvero.desktop",
                   desktopEintrag(o.desktopVorlage, befehlSetzen ? befehl : o.programm()));
}

// Copies the template line by line and replaces the program name in Exec and TryExec with the real
// path. If the path cannot be written as an argument, those lines stay as they are.
std::string InstallerKopie::desktopEintrag(std::string_view vorlage, const fs::path& programm) {
    const auto argument = execArgument(programm.string());
    std::string aus;
    std::size_t pos = 0;
    while (pos < vorlage.size()) {
        auto ende = vorlage.find('\n', pos);
        const bool letzte = ende == std::string_view::npos;
        if (letzte) ende = vorlage.size();
        std::string zeile(vorlage.substr(pos, ende - pos));
        for (std::string_view schluessel : {"Exec=", "TryExec="}) {
            if (!argument || !zeile.starts_with(schluessel)) continue;
            const std::string wert = zeile.substr(schluessel.size());
            const auto leer = wert.find(' ');
            const std::string erstes = wert.substr(0, leer);
            // Only a line whose first word is exactly the program's name is changed, so an entry
            // that starts something else is kept.
            if (erstes != programmName) continue;
            // Exec takes the path in the quoted form of a command line, TryExec the bare path.
            // What follows the first word is kept: "Exec=p %U" becomes the new argument followed
            // by " %U".
            zeile = std::string(schluessel) + (schluessel == "TryExec=" ? programm.string() : *argument) +
                    (leer == std::string::npos ? "" : wert.substr(leer));
        }
        aus += zeile;
        // A last line without a line break stays without one; pos then lies past the end and the
        // loop stops.
        if (!letzte) aus += '\n';
        pos = ende + 1;
    }
    return aus;
}
