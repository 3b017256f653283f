#pragma once

#include "main/steuerung/SArbeitsplatz.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Running programs read from /proc. A process started from the desktop sits
// in a systemd scope named after its desktop-file or Flatpak id
// ("app-gnome-org.gnome.Lollypop-4711.scope", "app-flatpak-com.spotify.Client-12.scope");
// its helpers share the scope and so the id. Other processes are known by
// their binary's name. A program is ordinary when it has such a scope or a
// desktop entry, a helper otherwise; a desktop entry marked NoDisplay or
// Hidden hides it.
class ProcArbeitsplatz final : public SArbeitsplatz {
public:
    // wurzel: the proc file system; anwendungen: folders holding desktop
    // entries (default: the XDG data folders' "applications").
    explicit ProcArbeitsplatz(std::filesystem::path wurzel = "/proc",
                              std::vector<std::filesystem::path> anwendungen = {});

    std::vector<Laufend> laufende() const override;
    std::optional<Laufend> fuerPid(std::int32_t pid) const override;
    std::optional<std::string> ort(const std::string& id) const override;

    // What the caller already knows of a process (as its audio server
    // connection tells); any part may be empty.
    struct Bekannt {
        std::string appId;  // a Flatpak or desktop-file id the program claims
        std::string binaer; // its binary's name
        std::string name;   // its own name for itself
    };
    // One process, reading no more of /proc than what is not known: a claimed
    // application id stands, else the cgroup's app scope; the binary's name
    // from /proc only when not given. The name comes from the desktop entry,
    // else the given name, else the id. None when nothing names it.
    std::optional<Laufend> beschreibe(std::int32_t pid, const Bekannt& bekannt) const;

    // The folders that hold desktop entries: the XDG data folders'
    // "applications" and Flatpak's exports, most personal first.
    static std::vector<std::filesystem::path> standardOrdner();

    // The application id in a cgroup line; empty when it names no app scope.
    static std::string idAusCgroup(const std::string& inhalt);

private:
    struct Eintrag {
        std::optional<std::filesystem::path> datei;
        std::string name;
        bool versteckt = false;
    };
    const Eintrag& desktop(const std::string& id) const;

    std::filesystem::path wurzel_;
    std::vector<std::filesystem::path> anwendungen_;
    mutable std::map<std::string, Eintrag> cache_;
};
