#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One installed application, found by its desktop entry. `id` is the
// desktop-file id ("org.gnome.Lollypop" for ".../org.gnome.Lollypop.desktop",
// "kde-foo" for ".../kde/foo.desktop"): the id the controller files the
// application's settings under. `url` is the entry's path as listed (links
// not resolved); the controller's programmHinzufuegen takes it.
struct SInstalliertesProgramm {
    std::string id;
    std::string name;
    std::string url;
    bool operator==(const SInstalliertesProgramm&) const = default;
};

// Finds the installed applications from their desktop entries. Reads the
// entries' text only: nothing is ever run (no Exec, no TryExec). No shared
// state; any thread.
struct SProgrammSuche {
    // The folders holding desktop entries, most important first:
    // $XDG_DATA_HOME/applications (~/.local/share when unset), the user's
    // Flatpak exports, each $XDG_DATA_DIRS folder's applications
    // (/usr/local/share:/usr/share when unset), the system's Flatpak exports.
    // Read from the environment once, at first use.
    static const std::vector<std::filesystem::path>& orte();
    // The same list for given environment values (null = unset).
    static std::vector<std::filesystem::path> orteFuer(const char* datenHeim, const char* heim,
                                                       const char* datenOrdner);

    // Every installed application, sorted by name (case ignored, the user's
    // locale). Scans anew on every call; takes noticeable time, so the picker
    // runs it off the main thread.
    static std::vector<SInstalliertesProgramm> alle();
    // The scan over given folders. The first entry found for an id decides:
    // one marked Hidden or NoDisplay, or that is no application, hides the id
    // also from folders further down the list (that is how a user masks a
    // system entry). Entries directly in a folder and one folder below count;
    // the program itself (`eigeneId`) is never listed.
    static std::vector<SInstalliertesProgramm> alleIn(const std::vector<std::filesystem::path>& orte,
                                                      std::string_view eigeneId = eigeneProgrammId);

    // The entries whose name or id contains the search text (spaces and tabs
    // trimmed, case ignored), in the order given; a blank search gives all.
    static std::vector<SInstalliertesProgramm> filtern(const std::vector<SInstalliertesProgramm>& liste,
                                                       std::string_view suche);

    // The program's own desktop-file id.
    static constexpr std::string_view eigeneProgrammId = "kalvero";

    // What one desktop entry says, for the given desktop-file id; none when
    // the file cannot be read or holds no [Desktop Entry] group.
    struct Eintrag {
        std::string name;
        bool anwendung = false; // Type=Application
        bool versteckt = false; // Hidden=true or NoDisplay=true
    };
    static std::optional<Eintrag> lies(const std::filesystem::path& datei);
};
