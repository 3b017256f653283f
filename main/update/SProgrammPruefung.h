#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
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
// A list has exactly one reading: 64 lower-case hex digits, two blanks, a
// path of pieces between "/" that are neither empty, "." nor ".." and hold
// no control character, a line end; paths strictly ascending, so none twice.
// Plain logic; any thread.
struct SProgrammPruefung {
    static constexpr std::string_view bereich = "kalvero-programm-v1";
    static constexpr std::string_view programmName = "kalvero";
    static constexpr std::string_view liste = "inhalt.txt";
    static constexpr std::string_view signatur = "inhalt.sig";
    // The identity info.json names.
    static constexpr std::string_view programmKennung = "de.dorlek.kalvero";

    struct Info {
        std::string kennung, version, build;
    };
    // Reads info.json; none when missing or not an object of three texts.
    static std::optional<Info> info(const std::filesystem::path& ordner);

    // Whether a relative path may stand in the list.
    static bool pfadErlaubt(std::string_view pfad);
    // Relative path → hash of a list text; none unless it is in the one
    // form above.
    using Eintraege = std::map<std::string, std::string, std::less<>>;
    static std::optional<Eintraege> listeLesen(std::string_view text);

    // The content list of a folder as the signing side writes it; none when
    // the folder is no real folder, or holds anything but folders and
    // regular files, or a name the list cannot hold.
    static std::optional<std::string> inhaltsListe(const std::filesystem::path& ordner);

    // The signed list against the folder, the first failure found.
    enum class Befund {
        gut,
        keinOrdner,     // the folder itself is a link or no folder
        listeFehlt,     // list or signature missing
        signatur,       // the signature does not verify
        listeUngueltig, // the signed list is not in its one form
        fremdeArt,      // a link, device or pipe in the folder
        abweichung,     // a file missing, added or changed
    };
    // `pub` none: the built-in release key.
    static Befund inhaltPruefen(const std::filesystem::path& ordner, std::optional<std::string_view> pub);

    // Every test in order: the folder is a real folder, the signature over
    // the list verifies under `pub`, the list names exactly the folder's
    // files with their hashes, nothing but folders and regular files is
    // present, info.json carries `kennung` and a build equal to `build`.
    static bool pruefen(const std::filesystem::path& ordner, std::string_view pub, std::int64_t build,
                        std::string_view kennung);
};

// Where the running program lives and what the update may do there.
struct SProgrammOrt {
    // The folder of the running executable (/proc/self/exe, links resolved).
    static std::filesystem::path programmOrdner();
    static std::filesystem::path helfer(const std::filesystem::path& programmOrdner);
    // The step that checks the copy the helper made and swaps it in,
    // beside the helper.
    static std::filesystem::path tauschWerkzeug(const std::filesystem::path& programmOrdner);
    // Paths the helper gets name one folder per line of its note: none may
    // hold a control character.
    static bool uebergebbar(const std::filesystem::path& pfad);
    // The folder and the folder holding it are writable by this user, so the
    // folder can be renamed away and a new one put in its place.
    static bool ersetzbar(const std::filesystem::path& programmOrdner);
    // The kept previous version in the program backup folder.
    static std::filesystem::path vorige(const std::filesystem::path& programmSicherung);
    static bool vorigeDa(const std::filesystem::path& programmSicherung);

    // Puts `neu` in the place of `programm` and the replaced folder in
    // `neu`'s, in one step (renameat2 with RENAME_EXCHANGE), so that a
    // complete version is in place at every moment. Where the file system
    // cannot exchange, three renames through `beiseite` do the same. The
    // reason when it failed; nothing has changed then.
    static std::optional<std::string> tauschen(const std::filesystem::path& neu,
                                               const std::filesystem::path& programm,
                                               const std::filesystem::path& beiseite);
};
