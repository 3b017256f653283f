#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// Reading a file the program finds at a place of its own (settings, options,
// backups, caches): only a regular file of bounded size is read. A FIFO, a
// device, a socket or a directory at that place, or a link to one, is never
// read from, so it cannot block the program or fill its memory; a file
// larger than the bound is not read either. Any thread.
namespace DateiLesen {

enum class Art {
    gelesen,    // `bytes` holds the whole file
    fehlt,      // nothing at that place (or a dangling link)
    keineDatei, // something that is not a regular file
    zuGross,    // a regular file above the bound
    fehler,     // it could not be opened or read (`fehler` holds errno)
};

struct Inhalt {
    Art art = Art::fehlt;
    std::string bytes;
    int fehler = 0;

    bool gelesen() const { return art == Art::gelesen; }
};

// Links are followed. The file is opened without blocking (O_NONBLOCK) and
// checked on the open descriptor before a byte is read; no more than
// `hoechstBytes` are ever kept, so a file that grows meanwhile is still
// refused.
Inhalt lesen(const std::filesystem::path& pfad, std::uint64_t hoechstBytes);

// The same checks without reading: gelesen when the place holds a regular
// file of at most `hoechstBytes` (for a reader that opens it itself).
Art pruefen(const std::filesystem::path& pfad, std::uint64_t hoechstBytes);

// The kind in German words, for the log.
std::string text(const Inhalt& inhalt);

} // namespace DateiLesen
