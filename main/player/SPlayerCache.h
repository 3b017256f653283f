#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class SPlayerTitel;

// What the analysis found out about one audio file, as stored in the
// analysis cache: one compact JSON object whose keys are the field names.
struct SPlayerCacheEintrag {
    int64_t fassung = 1;
    std::string pfad;     // standardized path of the audio file
    double aenderung = 0; // modification time, seconds since 1970
    int64_t groesse = 0;  // bytes
    int64_t frames = 0;
    double bpm = 0;
    double anker = 0;
    double periode = 0;
    float sicherheit = 0;
    int64_t einstiegSchlag = 0;
    int64_t musikEnde = 0;
    float pegelFaktor = 1;
    std::optional<int64_t> tonart;
    std::optional<bool> tonartSicher;
    std::vector<float> welleMin;
    std::vector<float> welleMax;

    friend bool operator==(const SPlayerCacheEintrag&, const SPlayerCacheEintrag&) = default;

    // Compact JSON with all sixteen keys; none when a number is not finite.
    std::optional<std::string> json() const;
    // Strict: a missing key (tonart and tonartSicher may be absent) or a value
    // of the wrong kind gives none.
    static std::optional<SPlayerCacheEintrag> ausJson(std::string_view text);
};

// The analysis cache: one JSON file per audio file in a folder, used only
// while the file is unchanged (same path, size and modification time).
// The play queue owns the folder; its cacheLesen, cacheSchreiben,
// cacheLoeschen and cacheAnzahl are these operations on its cacheOrdner.
//
// Threads: any, also concurrently; a file is always replaced as a whole.
// Nothing here reports an error: every problem ends quietly with no entry or
// nothing written.
struct SPlayerCache {
    static constexpr int64_t fassung = 1;
    // The largest entry read; a larger file (or anything but a regular file)
    // is no entry.
    static constexpr std::uint64_t hoechstBytes = std::uint64_t(16) << 20;

    // "PlayerCache" in the data folder (not created here).
    static std::filesystem::path standardOrdner();

    // File-name key: 64-bit FNV-1a of the UTF-8 bytes in lower-case hex,
    // without leading zeros. Only hex digits, so no path can steer where the
    // file goes.
    static std::string fnv(std::string_view text);
    // Absolute, with "." and ".." removed; links are not resolved.
    static std::filesystem::path standardisiert(const std::filesystem::path& url);
    // (modification time in seconds since 1970, size in bytes) of the file a
    // path leads to; none when it cannot be read.
    static std::optional<std::pair<double, int64_t>> dateiMerkmale(const std::filesystem::path& url);

    static std::optional<SPlayerCacheEintrag> lesen(const std::filesystem::path& ordner,
                                                    const std::filesystem::path& url);
    // Stores an analysed track's results; nothing for a track without file
    // or analysis.
    static void schreiben(const std::filesystem::path& ordner, const SPlayerTitel& titel);
    static void loeschen(const std::filesystem::path& ordner, const std::filesystem::path& url);
    // Names ending in ".json"; 0 for a missing or unlistable folder.
    static int64_t anzahl(const std::filesystem::path& ordner);
};
