#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The installer's file and process work: the program tree it carries, where
// that tree goes, ending a running copy, the copy with byte progress, the
// signature check and the AI wish file the program reads at its next start.
// No state between calls; every place is worked out afresh from `Orte`.
//
// On Linux the program is one folder (the program with everything it
// carries, as the install rules and the updater lay it out) installed whole
// as ~/.local/lib/kalvero and announced to the desktop through
// ~/.local/bin/kalvero and a desktop entry in ~/.local/share/applications.
struct InstallerKopie {
    static constexpr std::string_view bundleID = "de.dorlek.kalvero";
    // The program's executable inside the installed tree.
    static constexpr std::string_view programmName = "kalvero";
    static constexpr std::string_view kiWunschDatei = "KI-Wunsch.txt";

    struct Fehler {
        enum class Art {
            zielNichtBeschreibbar, // text: folder that should hold the target
            kopieren,              // text: what went wrong
            pruefung,              // text: why the check failed
            quelleFehlt,
            datei,     // an item of the carried tree could not be read; text: the reason
            abgelehnt, // the user kept what was installed; text: why
        };
        Art art = Art::kopieren;
        std::string text;
        // The German message the install step shows.
        std::string beschreibung() const;
    };

    struct Orte {
        // The carried tree; none when the installer carries none.
        std::optional<std::filesystem::path> quelle;
        // The folder that holds the installed tree (~/.local/lib).
        std::filesystem::path zielOrdner;
        // Where the program's command goes (~/.local/bin).
        std::filesystem::path befehlOrdner;
        // $XDG_DATA_HOME: desktop entry and icons.
        std::filesystem::path datenHeim;
        // The program's data folder, which holds the AI wish.
        std::filesystem::path kiOrdner;
        // Base64 of the Ed25519 key that verifies the tree; none = the
        // built-in release key.
        std::optional<std::string> schluessel;
        // The program's desktop entry; it travels inside the installer, so
        // nothing from the carried tree ends up in the desktop's menus
        // unchecked.
        std::string desktopVorlage;
        long pid = 0;

        std::filesystem::path ziel() const;      // zielOrdner / "kalvero"
        std::filesystem::path temporaer() const; // zielOrdner / ".kalvero-neu-<pid>"
        std::filesystem::path beiseite() const;  // zielOrdner / ".kalvero-alt-<pid>"
        std::filesystem::path programm() const;  // ziel / "kalvero"
    };
    // The places of this process and user.
    static Orte orte();
    // The carried program folder: "Kalvero" beside the installer's
    // executable, else the build setting's folder; none when neither exists
    // as a folder.
    static std::optional<std::filesystem::path> quelle();

    // One entry of the copy list.
    struct Eintrag {
        std::filesystem::path pfad;
        bool ordner = false;
        std::int64_t groesse = 0;
    };
    // Every item below `quelle`, each folder before its contents, links not
    // followed; the reason in *fehler when an item cannot be read.
    static std::optional<std::vector<Eintrag>> kopierListe(const std::filesystem::path& quelle,
                                                           std::string* fehler);

    // What an installer run that ended between its steps left beside the
    // target: a tree moved aside while the target is missing goes back in
    // place; the other leftovers of runs no longer alive are removed.
    static void resteAufraeumen(const Orte& o);

    // Copies the carried tree into its temporary sibling beside the target;
    // the installed tree is not touched. `fortschritt` gets the copied share
    // (0…1) after each item, on the calling thread. Synchronous.
    static std::optional<Fehler> kopieren(const Orte& o, const std::function<void(double)>& fortschritt);

    // A yes/no question to the user, with the captions of its two buttons;
    // the answer is true for `ja`.
    struct Frage {
        std::string text, ja, nein;
    };
    using Fragen = std::function<bool(const Frage&)>;

    // Verifies the copied tree against its signed content list before the
    // installed one is touched; one that fails is removed and the installed
    // tree stays as it was. One that passes takes the installed tree's place
    // (see `einsetzen`) and is announced to the desktop. Before that the user
    // is asked (`fragen`, on the calling thread; none: every answer is no)
    // whether an older build may replace a newer one, and whether a command
    // that is not a link into a Kalvero folder may give way. Synchronous.
    static std::optional<Fehler> echtheitPruefen(const Orte& o, const Fragen& fragen = {});
    // Why the tree at `baum` fails its signed content list; none: it passes.
    static std::optional<std::string> pruefungsGrund(const std::filesystem::path& baum,
                                                     const std::optional<std::string>& schluessel);
    // Whether `befehl` may be replaced without asking: nothing is there, or
    // a link to `programm` or to the program of another Kalvero folder.
    static bool befehlIstUnserer(const std::filesystem::path& befehl, const std::filesystem::path& programm);

    // Puts `neu` in the place of `ziel`: the old tree moves aside to
    // `beiseite`, the new one in, and the old one is deleted only then; on
    // any failure the old tree goes back. `umbenennen` is rename(2) (tests
    // make it fail). The reason when it failed.
    using Umbenennen = std::function<int(const char*, const char*)>;
    static std::optional<std::string> einsetzen(const std::filesystem::path& neu,
                                                const std::filesystem::path& ziel,
                                                const std::filesystem::path& beiseite,
                                                const Umbenennen& umbenennen);

    // Writes "ja" or "nein" atomically to the AI wish file; failures are
    // ignored.
    static void kiWunschSchreiben(const Orte& o, bool gewuenscht);

    // Ending running copies: `finden` lists them afresh at every check,
    // `beenden` asks one to quit (hart: forces it), `warten` sleeps.
    struct Prozesse {
        std::function<std::vector<pid_t>()> finden;
        std::function<void(pid_t, bool hart)> beenden;
        std::function<void(int ms)> warten;
    };
    // Asks every copy to quit, checks every 0.2 s and forces the rest after
    // 30 waits (6 s). Never fails.
    static void laufendesBeenden(const Prozesse& p);
    // Processes of this user other than this one whose executable is
    // `programm` (also when it was replaced on disk while it runs).
    static std::vector<pid_t> prozesseMitProgramm(const std::filesystem::path& programm);
    // Whether `pid` is a process of this user whose executable is
    // `programm`.
    static bool istProgramm(pid_t pid, const std::filesystem::path& programm);
    // SIGTERM, or SIGKILL when `hart`, only to a process of this user whose
    // executable is `programm`, checked on the process itself so a reused
    // process number is never hit.
    static bool signalSenden(pid_t pid, bool hart, const std::filesystem::path& programm);

    // The command and desktop entry that point at the installed program;
    // without `befehlSetzen` the command stays as it is and the entry starts
    // the program in its folder. Failures are ignored: the program runs from
    // its folder without them.
    static void anmelden(const Orte& o, bool befehlSetzen = true);
    // A desktop entry's text with its Exec line starting `programm`.
    static std::string desktopEintrag(std::string_view vorlage, const std::filesystem::path& programm);
};
