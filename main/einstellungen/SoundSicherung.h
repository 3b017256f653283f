#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class VorgabenSpeicher;

// Backups of the user's settings: one folder per backup under
// SPfade::sicherungen(), named "<yyyy-MM-dd_HH-mm-ss>_<reason>", holding a copy
// of the settings file, the options as "optionen.plist" and "info.json".
// Synchronous; main thread (or the updater's own flow), never concurrently.
struct SoundSicherung {
    static constexpr std::size_t behalten = 6; // complete backups kept after each new one

    // Keys of the options store that are never copied into a backup nor
    // written back by a restore: the web-service address override and the
    // access key for the maker's service.
    static constexpr std::string_view dienstAdresseSchluessel = "dienstAdresse";
    static constexpr std::string_view zugangsSchluessel = "dienstSchluessel";

    // Where backups live and what they copy; tests give their own.
    struct Orte {
        std::filesystem::path sicherungen;
        std::filesystem::path einstellungsDatei;
        VorgabenSpeicher* vorgaben = nullptr;
    };
    static Orte standard();

    struct Eintrag {
        std::filesystem::path id; // the backup folder
        std::chrono::system_clock::time_point zeit;
        std::string grund;
        bool operator==(const Eintrag&) const = default;
    };

    struct Ergebnis {
        std::filesystem::path ordner;
        std::string fehler; // German, empty on success
        bool ok() const { return fehler.empty(); }
    };

    // Makes a backup and prunes the old ones. A backup that fails half way
    // is removed again and reported.
    static Ergebnis anlegen(std::string_view grund, const Orte& orte = standard());
    // Complete backups (readable info.json), newest first; never fails.
    static std::vector<Eintrag> liste(const Orte& orte = standard());
    // Writes the backup's settings file and known option keys back, after a
    // "vor-Wiederherstellung" backup. Returns a German error text on failure.
    // Afterwards the running program stops saving its settings file until it
    // is started again, so the restored file is what the next start reads.
    static std::optional<std::string> wiederherstellen(const Eintrag& eintrag, const Orte& orte = standard());

    // Keys a restore may write back: every option "o.…" plus the keys other
    // parts announce here (main thread, at their start).
    static void erlaubeSchluessel(std::string schluessel);
    static bool wiederherstellbar(std::string_view schluessel);

    // The folder name for a time and reason: spaces become "-", anything but
    // letters, digits, ".", "_" and "-" becomes "-", at most 80 characters.
    static std::string ordnerName(std::chrono::system_clock::time_point zeit, std::string_view grund);
    // True for names of that form (what pruning may delete).
    static bool istSicherungsName(std::string_view name);
};
