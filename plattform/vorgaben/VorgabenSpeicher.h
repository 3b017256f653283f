#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The program's typed key-value store of options (the Linux stand-in for a
// per-user defaults domain): one JSON object in a file, rewritten atomically
// (temporary file, then rename) on every change. Reads come from memory.
// Any thread; calls are serialised by an internal lock.
class VorgabenSpeicher {
public:
    // The largest options file read; a larger one counts as unreadable.
    static constexpr std::uint64_t hoechstBytes = std::uint64_t(64) << 20;

    // Loads the file if it exists. Only a regular file (links followed) of
    // at most hoechstBytes is read. One that cannot be read or parsed, or
    // anything else in its place (a FIFO, a device, a folder), is renamed
    // aside (name + ".defekt-" + time stamp) so that the next write cannot
    // destroy it; unlesbar() then says why, and beiseiteGelegt() names the
    // new location (none when it could not be moved).
    explicit VorgabenSpeicher(std::filesystem::path datei);

    // $XDG_CONFIG_HOME/Kalvero/optionen.json (~/.config when unset); created
    // on first use, lives until the process ends.
    static VorgabenSpeicher& standard();
    static std::filesystem::path standardDatei();

    const std::filesystem::path& datei() const { return datei_; }
    const std::optional<std::filesystem::path>& beiseiteGelegt() const { return beiseite_; }
    // Why the file found at start was not read (German, for the log); none
    // when it was read or there was none.
    const std::optional<std::string>& unlesbar() const { return unlesbar_; }

    // Typed reads: none when the key is absent or holds another type.
    std::optional<bool> wahrheit(std::string_view schluessel) const;
    std::optional<std::int64_t> ganzzahl(std::string_view schluessel) const;
    std::optional<double> zahl(std::string_view schluessel) const; // integers too
    std::optional<std::string> text(std::string_view schluessel) const;
    std::optional<std::vector<std::string>> textListe(std::string_view schluessel) const;
    // Only when every value is a text.
    std::optional<std::map<std::string, std::string>> textTabelle(std::string_view schluessel) const;
    bool enthaelt(std::string_view schluessel) const;

    // Each write stores the value and saves the file at once. False when the
    // file could not be written (the value stays in memory).
    bool setze(std::string_view schluessel, nlohmann::json wert);
    bool setzeWahrheit(std::string_view s, bool w) { return setze(s, w); }
    bool setzeGanzzahl(std::string_view s, std::int64_t w) { return setze(s, w); }
    bool setzeZahl(std::string_view s, double w) { return setze(s, w); } // not NaN or infinite
    bool setzeText(std::string_view s, std::string w) { return setze(s, std::move(w)); }
    bool setzeTextListe(std::string_view s, const std::vector<std::string>& w) { return setze(s, w); }
    bool setzeTextTabelle(std::string_view s, const std::map<std::string, std::string>& w) {
        return setze(s, w);
    }
    bool entferne(std::string_view schluessel);

    // The whole domain as one JSON object (empty when nothing is stored).
    nlohmann::json alle() const;
    // True once anything was stored (the file exists or a value was set).
    bool vorhanden() const;

private:
    bool schreibe(); // with the lock held

    std::filesystem::path datei_;
    std::optional<std::filesystem::path> beiseite_;
    std::optional<std::string> unlesbar_;
    mutable std::mutex schloss_;
    nlohmann::json werte_ = nlohmann::json::object();
    bool vorhanden_ = false;
};
