#pragma once

#include "main/ki/SPlayerStems.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// The disk cache of separated stems: one folder per track, named by a hash
// of the source file's path, modification time and size (never by the file
// name itself), holding "meta.json" and one 16-bit sample file per stem.
// Entries are written into "<key>.neu" and renamed into place when complete;
// anything unreadable, incomplete, foreign or outdated counts as absent. The
// least recently used entries go when the cache exceeds its limit.
//
// Threads: no lock of its own; loads, stores and the cleanup run on the stem
// service's one worker. belegt, vorhanden and ordner only read.
struct SPlayerStemsMerkliste {
    // The cache folder; "PlayerCache/Stems" in the data folder unless set.
    static std::filesystem::path wurzel();
    static void setzeWurzel(std::filesystem::path p);
    static std::int64_t grenze();
    static void setzeGrenze(std::int64_t bytes);

    // 32 lower-case hexadecimal digits; none when the file's size or
    // modification time cannot be read.
    static std::optional<std::string> kennung(const std::filesystem::path& url);
    static std::optional<std::filesystem::path> ordner(const SStemTitel& titel);
    // `verfahren` names the separator; an entry of another one counts as absent.
    static bool vorhanden(const SStemTitel& titel, std::string_view verfahren = SPlayerStems::verfahren);
    static std::shared_ptr<SPlayerStems> lade(const SStemTitel& titel,
                                              std::string_view verfahren = SPlayerStems::verfahren);
    // False, without writing, also when the entry would exceed the limit.
    static bool speichere(const SPlayerStems& stems, const SStemTitel& titel,
                          std::string_view verfahren = SPlayerStems::verfahren);
    // Removes ".neu" folders older than an hour and, oldest first, entries
    // until the cache fits; touches only names the cache makes (32 hex
    // digits, and those with ".neu"), and never the entry `behalten`.
    static void aufraeumen(std::optional<std::int64_t> grenze = std::nullopt);
    static void aufraeumen(std::optional<std::int64_t> grenze, const std::string& behalten);
    static std::int64_t belegt();
};
