/*
 * Reads a whole file into memory after checking its kind and size twice, by path and again on the
 * open descriptor. lesen drives this: the inner pruefen does the look by path, the two art
 * overloads turn an errno or a stat result into an Art, and a bounded loop then collects the
 * bytes. Errors are returned in the Inhalt, and text puts that result into words.
 */
#include "plattform/vorgaben/DateiLesen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace DateiLesen {

namespace {

// ENOTDIR means that a part of the path is no folder, so nothing can exist at that place; it
// counts as missing, not as a failure.
Art art(int fehler) {
    return fehler == ENOENT || fehler == ENOTDIR ? Art::fehlt : Art::fehler;
}

// A size exactly equal to the bound is still accepted. The kind is tested first, because st_size
// says little about devices and pipes.
Art art(const struct stat& st, std::uint64_t hoechstBytes) {
    if (!S_ISREG(st.st_mode)) return Art::keineDatei;
    if (static_cast<std::uint64_t>(st.st_size) > hoechstBytes) return Art::zuGross;
    return Art::gelesen;
}

Art pruefen(const std::filesystem::path& pfad, std::uint64_t hoechstBytes, int& fehler) {
    struct stat st {};
    if (::stat(pfad.c_str(), &st) != 0) {
        fehler = errno;
        return art(fehler);
    }
    return art(st, hoechstBytes);
}

} // namespace

Art pruefen(const std::filesystem::path& pfad, std::uint64_t hoechstBytes) {
    int fehler = 0;
    return pruefen(pfad, hoechstBytes, fehler);
}

Inhalt lesen(const std::filesystem::path& pfad, std::uint64_t hoechstBytes) {
    Inhalt ergebnis;
    // A look first, so a device is not even opened (opening some has effects
    // of its own); then the same checks on what was opened, in case the
    // place changed in between.
    ergebnis.art = pruefen(pfad, hoechstBytes, ergebnis.fehler);
    if (ergebnis.art != Art::gelesen) return ergebnis;

    // Should a pipe have taken the place since the first look, O_NONBLOCK lets the open return at
    // once and the fstat below rejects it. O_NOCTTY keeps a terminal from becoming the controlling
    // one.
    const int fd = ::open(pfad.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        ergebnis.fehler = errno;
        // A file deleted since the first look ends up as fehlt here, not as fehler.
        ergebnis.art = art(errno);
        return ergebnis;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ergebnis.fehler = errno;
        ergebnis.art = Art::fehler;
        ::close(fd);
        return ergebnis;
    }
    ergebnis.art = art(st, hoechstBytes);
    if (ergebnis.art != Art::gelesen) {
        ::close(fd);
        return ergebnis;
    }
    // The size was checked against the bound just above, so this reserves at most `hoechstBytes`.
    ergebnis.bytes.reserve(static_cast<std::size_t>(st.st_size));
    char puffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, puffer, sizeof puffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ergebnis.fehler = errno;
            ergebnis.art = Art::fehler;
            // A partly read file is dropped, so `bytes` holds content only together with
            // Art::gelesen.
            ergebnis.bytes.clear();
            break;
        }
        if (n == 0) break;
        // Tested before appending, so the bound also holds for a growing file. With a bound of
        // 100000, a read of 65536 and then one of 40000 would make 105536: the result is zuGross
        // and the first block is dropped.
        if (ergebnis.bytes.size() + static_cast<std::size_t>(n) > hoechstBytes) {
            ergebnis.art = Art::zuGross;
            ergebnis.bytes.clear();
            ergebnis.bytes.shrink_to_fit();
            break;
        }
        ergebnis.bytes.append(puffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ergebnis;
}

std::string text(const Inhalt& inhalt) {
    switch (inhalt.art) {
    case Art::gelesen:
        return "gelesen";
    case Art::fehlt:
        return "nicht vorhanden";
    case Art::keineDatei:
        return "keine gewöhnliche Datei";
    case Art::zuGross:
        return "zu groß";
    case Art::fehler: {
        char puffer[256];
        // The returned pointer is used, not `puffer`: the GNU strerror_r may return a fixed text
        // and leave the buffer untouched.
        return std::string("nicht lesbar: ") + strerror_r(inhalt.fehler, puffer, sizeof puffer);
    }
    }
    return {};
}

} // namespace DateiLesen
