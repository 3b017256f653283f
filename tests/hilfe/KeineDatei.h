#pragma once

// What a test puts where the program expects one of its files: a FIFO (open
// for reading blocks until a writer comes), a link to /dev/zero (endless
// bytes) or a folder. The program must read none of them and go on.

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <string>
#include <system_error>

enum class KeineDatei { fifo, geraeteLink, ordner };

inline constexpr std::array<KeineDatei, 3> alleKeineDateien{KeineDatei::fifo, KeineDatei::geraeteLink,
                                                            KeineDatei::ordner};

inline std::string name(KeineDatei k) {
    switch (k) {
    case KeineDatei::fifo:
        return "FIFO";
    case KeineDatei::geraeteLink:
        return "Link auf /dev/zero";
    case KeineDatei::ordner:
        return "Ordner";
    }
    return "?";
}

// Replaces whatever is at `pfad` (its folder is made); true when it worked.
inline bool legeKeineDatei(KeineDatei k, const std::filesystem::path& pfad) {
    std::error_code f;
    std::filesystem::remove_all(pfad, f);
    std::filesystem::create_directories(pfad.parent_path(), f);
    switch (k) {
    case KeineDatei::fifo:
        return ::mkfifo(pfad.c_str(), 0600) == 0;
    case KeineDatei::geraeteLink:
        std::filesystem::create_symlink("/dev/zero", pfad, f);
        return !f;
    case KeineDatei::ordner:
        // Not empty, so nothing could take it for a file it may replace.
        std::filesystem::create_directories(pfad / "inhalt", f);
        return !f;
    }
    return false;
}

// Whether `pfad` still holds what legeKeineDatei put there.
inline bool istNoch(KeineDatei k, const std::filesystem::path& pfad) {
    std::error_code f;
    switch (k) {
    case KeineDatei::fifo:
        return std::filesystem::is_fifo(std::filesystem::symlink_status(pfad, f));
    case KeineDatei::geraeteLink:
        return std::filesystem::is_symlink(std::filesystem::symlink_status(pfad, f)) &&
               std::filesystem::read_symlink(pfad, f) == "/dev/zero";
    case KeineDatei::ordner:
        return std::filesystem::is_directory(pfad / "inhalt", f);
    }
    return false;
}
