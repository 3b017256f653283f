#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

// Unpacks a downloaded ZIP archive into a folder, refusing anything that
// could write outside it: absolute names, ".." steps, hard links, links that
// point out of the folder, devices and pipes. Permissions are kept without
// set-id bits. Synchronous; any thread.
struct SEntpacker {
    // True when every entry was written. On a refusal or a read error the
    // folder may hold what was written before it. With `hoechstens`, an
    // archive that unpacks to more bytes than that is refused.
    static bool entpacken(const std::filesystem::path& archiv, const std::filesystem::path& ziel,
                          std::string* grund = nullptr,
                          std::optional<std::uintmax_t> hoechstens = std::nullopt);

    // What an archive announced with `bytes` may unpack to at most: three
    // times that (saturating), about what packed programs and models grow to.
    static std::uintmax_t hoechstensAusgepackt(std::uintmax_t bytes);

    // Whether every symbolic link below `ordner` (on disk, links not
    // followed) resolves inside `ordner` itself, also through the others:
    // for a part of an unpacked archive that is moved elsewhere on its own.
    static bool verweiseInnen(const std::filesystem::path& ordner);

    // Whether an entry name stays inside the target folder.
    static bool nameSicher(std::string_view name);
    // Whether a symbolic link `ziel`, stored as entry `name`, points inside.
    static bool verweisSicher(std::string_view name, std::string_view ziel);

    // The links of one archive, entry name without "." pieces -> target.
    using Verweise = std::map<std::string, std::string, std::less<>>;
    // Whether every link of `verweise` still resolves inside the folder when
    // each one is followed through the others, as the file system will
    // (`d -> .` then `e -> d/..` leaves it). Too long a chain counts as out.
    static bool verweiseSicher(const Verweise& verweise);
};
