#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// An installed or downloaded program folder and the tests it must pass before
// it may replace the running one. Layout:
//   kalvero                    the program
//   info.json                  {"kennung": …, "version": …, "build": "<decimal>"}
//   ressourcen/update_helfer.sh
//   inhalt.txt                 "<sha256 hex>  <relative path>\n" per file, sorted
//   inhalt.sig                 base64 Ed25519 signature over `bereich` + inhalt.txt
// Plain logic; any thread.
struct SProgrammPruefung {
    static constexpr std::string_view bereich = "kalvero-programm-v1";
    static constexpr std::string_view programmName = "kalvero";
    static constexpr std::string_view liste = "inhalt.txt";
    static constexpr std::string_view signatur = "inhalt.sig";

    struct Info {
        std::string kennung, version, build;
    };
    // Reads info.json; none when missing or not an object of three texts.
    static std::optional<Info> info(const std::filesystem::path& ordner);

    // The content list of a folder as the signing side writes it; none when
    // the folder holds anything but folders and regular files.
    static std::optional<std::string> inhaltsListe(const std::filesystem::path& ordner);

    // Every test in order: the signature over the list verifies under `pub`,
    // the list names exactly the folder's files with their hashes, nothing
    // but folders and regular files is present, info.json carries `kennung`
    // and a build equal to `build`.
    static bool pruefen(const std::filesystem::path& ordner, std::string_view pub, std::int64_t build,
                        std::string_view kennung);
};

// Where the running program lives and what the update may do there.
struct SProgrammOrt {
    // The folder of the running executable (/proc/self/exe, links resolved).
    static std::filesystem::path programmOrdner();
    static std::filesystem::path helfer(const std::filesystem::path& programmOrdner);
    // The folder and the folder holding it are writable by this user, so the
    // folder can be renamed away and a new one put in its place.
    static bool ersetzbar(const std::filesystem::path& programmOrdner);
    // The kept previous version in the program backup folder.
    static std::filesystem::path vorige(const std::filesystem::path& programmSicherung);
    static bool vorigeDa(const std::filesystem::path& programmSicherung);
};
