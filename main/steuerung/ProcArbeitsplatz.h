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
