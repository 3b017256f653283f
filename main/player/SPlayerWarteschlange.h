#pragma once

#include "main/player/SPlayerCache.h"
#include "main/player/SPlayerFehler.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class SPlayerTitel;

// The DJ player's two play lists (left and right) with the entry that plays
// on each, their export and import as a small JSON document, and the loading
// of a track for playing (decoding, then the analysis cache or a full
// analysis).
//
// Threads: the list operations, export and import on the main thread (no
// lock); ladeTitel and the cache operations on background threads: they
// touch nothing but the fixed cache folder.
class SPlayerWarteschlange {
public:
    enum class Seite : int { links = 0, rechts = 1 };
    static constexpr std::array<Seite, 2> seiten{Seite::links, Seite::rechts};
    // None for anything but 0 and 1.
    static std::optional<Seite> seite(std::int64_t roh) noexcept;
    // Version of every analysis cache record.
    static constexpr std::int64_t fassung = 1;

    using Pfad = std::filesystem::path;

    // Without a folder the cache lives in "PlayerCache" under the data folder.
    explicit SPlayerWarteschlange(std::optional<Pfad> cacheOrdner = std::nullopt);

    const std::vector<Pfad>& titel(Seite s) const noexcept { return listen_[idx(s)]; }
    std::int64_t anzahl(Seite s) const noexcept { return static_cast<std::int64_t>(listen_[idx(s)].size()); }
    std::optional<std::int64_t> laeuftIndex(Seite s) const noexcept { return laeuft_[idx(s)]; }
    const Pfad& cacheOrdner() const noexcept { return cacheOrdner_; }

    // Position clamped to 0…count (none = the end); returns the position used.
    std::int64_t einfuegen(const Pfad& titel, Seite in, std::optional<std::int64_t> an = std::nullopt);
    void einfuegen(const std::vector<Pfad>& titel, Seite in, std::optional<std::int64_t> an = std::nullopt);
    std::optional<Pfad> entfernen(Seite aus, std::int64_t index);
    bool verschieben(Seite in, std::int64_t von, std::int64_t nach);
    bool verschiebeZwischen(Seite von, std::int64_t index, Seite nach,
                            std::optional<std::int64_t> an = std::nullopt);
    void leeren(Seite s);
    std::optional<Pfad> vorschau(Seite s) const;
    std::optional<Pfad> naechster(Seite s);
    void markiere(Seite s, std::optional<std::int64_t> index);
    std::optional<std::pair<Seite, Pfad>> naechsterAbwechselnd();
    std::optional<Seite> letzteSeite;

    // Both lists as compact JSON: an array of two arrays of file paths.
    // Empty when they cannot be encoded.
    std::string exportiere() const;
    // Replaces both lists with the entries whose files exist; returns how
    // many were taken. Anything but two arrays of strings changes nothing.
    // The paths are only checked for existence, never opened here.
    std::int64_t importiere(const std::string& daten);

    // Background thread: decodes the file (at most 1,200 s), refuses less than
    // a second, then takes the analysis from a valid cache entry of exactly
    // this file or analyses and writes the cache. Takes seconds.
    // *ausMerkliste tells whether the analysis came from the cache.
    SPlayerErgebnis<std::shared_ptr<SPlayerTitel>> ladeTitel(const Pfad& url,
                                                             bool* ausMerkliste = nullptr) const;

    // The analysis cache in cacheOrdner(); any thread.
    static std::string fnv(std::string_view text);
    static std::optional<std::pair<double, std::int64_t>> dateiMerkmale(const Pfad& url);
    std::optional<SPlayerCacheEintrag> cacheLesen(const Pfad& url) const;
    void cacheSchreiben(const SPlayerTitel& titel) const;
    void cacheLoeschen(const Pfad& url) const;
    std::int64_t cacheAnzahl() const;

private:
    static std::size_t idx(Seite s) noexcept { return s == Seite::links ? 0 : 1; }

    std::array<std::vector<Pfad>, 2> listen_;
    std::array<std::optional<std::int64_t>, 2> laeuft_;
    Pfad cacheOrdner_;
};
