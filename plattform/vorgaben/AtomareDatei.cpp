/*
 * Replaces files by write-then-rename and handles what surrounds that: following links, opening
 * reports, clearing leftovers and setting damaged files aside. Both public writers end in
 * ueberSchreiben, which takes its temporary file from tempAnlegen; atomarErsetzen first resolves
 * the target with linkZiel, while atomarSchreiben uses the path as given. The form of the
 * temporary names ties the parts together: tempAnlegen builds it, istTempRest recognises it, and
 * tempResteEntfernen deletes by it, so a change to one has to be made in the others. Failures come
 * back as return values, mostly errno codes, -1 or none.
 */
#include "plattform/vorgaben/AtomareDatei.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

// Creates the temporary file beside `ziel`: a new name each try, never
// through a link someone placed there. A descriptor, or -1 with errno set.
int tempAnlegen(const fs::path& ziel, std::string& name) {
    static constexpr char zeichen[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // One generator per thread, so concurrent writers share no state and need no lock. The process
    // id goes into the upper 32 bits, above the 32 bits random_device delivers.
    thread_local std::mt19937_64 zufall(std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())
                                                                     << 32);
    // With no folder in `ziel`, parent_path() is empty and the name stays relative to the working
    // directory. For "optionen.json" the base is ".optionen.json.", to which six characters are
    // added.
    const std::string basis = (ziel.parent_path() / ("." + ziel.filename().string() + ".")).string();
    for (int versuch = 0; versuch < 100; ++versuch) {
        name = basis;
        // Six characters, the same number istTempRest expects. The modulus is 62, since sizeof
        // also counts the closing zero byte.
        for (int i = 0; i < 6; ++i)
            name += zeichen[zufall() % (sizeof zeichen - 1)];
        // O_EXCL makes the call fail if the name exists in any form, a dangling link included, so
        // the descriptor is for a file created here.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a taken name is worth another try; any other error, such as a missing folder or no
        // permission, would come back for each new name.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Writes the bytes to a new temporary file beside `ziel` and renames it over
// `ziel`. 0 or the errno of the failing step; nothing is left behind then.
int ueberSchreiben(const fs::path& ziel, std::string_view bytes) {
    std::error_code fehler;
    // The result is not looked at: if the folder is still missing, creating the temporary file
    // fails and supplies the errno.
    fs::create_directories(ziel.parent_path(), fehler);
    std::string temp;
    const int fd = tempAnlegen(ziel, temp);
    if (fd < 0) return errno ? errno : EIO;
    int grund = 0;
    std::size_t geschrieben = 0;
    while (!grund && geschrieben < bytes.size()) {
        // write may take fewer bytes than offered, so the loop goes on from `geschrieben`. After
        // EINTR neither branch applies and the same range is offered again.
        const ssize_t n = ::write(fd, bytes.data() + geschrieben, bytes.size() - geschrieben);
        if (n < 0 && errno != EINTR)
            grund = errno;
        else if (n > 0)
            geschrieben += static_cast<std::size_t>(n);
    }
    // fchmod sets exactly 0600 whatever the umask took away; tempResteEntfernen compares with that
    // mode. fsync comes before the rename, or a crash could leave the new name pointing at content
    // not yet on disk.
    if (!grund && (::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0)) grund = errno;
    // Closed on the error path too. The first error is kept, and a failing close still prevents
    // the rename.
    if (::close(fd) != 0 && !grund) grund = errno;
    // Both names lie in the same folder, so the rename stays within one file system and replaces
    // the old entry in one step.
    if (!grund && std::rename(temp.c_str(), ziel.c_str()) != 0) grund = errno;
    if (grund) {
        ::unlink(temp.c_str());
        return grund;
    }
    // The rename itself reaches the disk with its folder.
    const int ordner = ::open(ziel.parent_path().empty() ? "." : ziel.parent_path().c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failure here does not count: the new content is already in place, and an error code would
    // tell the caller that the target is unchanged.
    if (ordner >= 0) {
        ::fsync(ordner);
        ::close(ordner);
    }
    return 0;
}

} // namespace

bool atomarSchreiben(const fs::path& ziel, std::string_view bytes) {
    // rename acts on the name itself, so a link at `ziel` is replaced by a regular file. Use
    // atomarErsetzen to keep the link.
    return ueberSchreiben(ziel, bytes) == 0;
}

std::optional<fs::path> linkZiel(const fs::path& pfad) {
    fs::path p = pfad;
    // The look with n = 0 happens before any link is followed, so 41 looks allow 40 links: a chain
    // of 40 still returns its target, one of 41 gives none.
    for (int n = 0; n <= 40; ++n) {
        std::error_code fehler;
        // symlink_status looks at the link itself. A missing path is no link either and is
        // returned, so a dangling link yields the name its target would have.
        if (fs::symlink_status(p, fehler).type() != fs::file_type::symlink) return p;
        const fs::path weiter = fs::read_symlink(p, fehler);
        if (fehler) return std::nullopt;
        // A link /a/b/x that holds "../c/y" leads to /a/b/../c/y. The dots stay in the path, for
        // the system to resolve.
        p = weiter.is_absolute() ? weiter : p.parent_path() / weiter;
    }
    return std::nullopt;
}

// The link is resolved first, so the write-permission check and the temporary file both concern
// the real target. If stat finds nothing there, the write goes ahead and creates the file.
int atomarErsetzen(const fs::path& ziel, std::string_view bytes) {
    const auto echt = linkZiel(ziel);
    if (!echt) return ELOOP;
    struct stat st {};
    // A file the user made read-only is theirs to keep as it is; replacing
    // it would quietly make it writable again.
    if (::stat(echt->c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) return EACCES;
    return ueberSchreiben(*echt, bytes);
}

int berichtOeffnen(const fs::path& datei, bool anhaengen) {
    const int fd =
        ::open(datei.c_str(),
               O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (anhaengen ? O_APPEND : O_CREAT), 0600);
    if (fd < 0) return -1;
    struct stat st {};
    // Another user's file (or a pipe, a device) left at the name is never
    // written to, nor emptied.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        ::fchmod(fd, 0600) != 0 || (!anhaengen && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool istTempRest(std::string_view name) {
    // "." + at least one character + "." + mkstemp's six letters or digits.
    constexpr std::size_t zufall = 6;
    // The shortest match has nine characters: in ".a.abc123" the second dot is at index 9 - 6 - 1
    // = 2.
    if (name.size() < 1 + 1 + 1 + zufall || name.front() != '.') return false;
    if (name[name.size() - zufall - 1] != '.') return false;
    for (const char c : name.substr(name.size() - zufall))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

std::size_t tempResteEntfernen(const fs::path& ordner, int tiefe, std::chrono::seconds alter,
                               std::string_view nurFuer) {
    std::size_t entfernt = 0;
    std::error_code fehler;
    const auto grenze = fs::file_time_type::clock::now() - alter;
    // An unreadable folder or a failing step sets `fehler` and ends the loop; what was removed up
    // to then is still counted.
    for (fs::directory_iterator it(ordner, fehler), ende; !fehler && it != ende; it.increment(fehler)) {
        const auto& eintrag = *it;
        // Separate from `fehler`, so trouble with one entry skips that entry and does not end the
        // walk.
        std::error_code f;
        const fs::file_status status = eintrag.symlink_status(f);
        if (f) continue;
        if (status.type() == fs::file_type::directory) {
            // With `tiefe` 1 the direct subfolders are searched with 0, and theirs are not
            // entered. A link to a folder has the type symlink and is not followed.
            if (tiefe > 0) entfernt += tempResteEntfernen(eintrag.path(), tiefe - 1, alter, nurFuer);
            continue;
        }
        const std::string name = eintrag.path().filename().string();
        if (status.type() != fs::file_type::regular || !istTempRest(name)) continue;
        // "." + the file's name + "." + six characters.
        if (!nurFuer.empty() &&
            (name.size() != nurFuer.size() + 8 || name.compare(1, nurFuer.size(), nurFuer) != 0))
            continue;
        struct stat st {};
        // Owner and exact mode must match what ueberSchreiben creates; the mask 07777 also
        // includes the set-id and sticky bits.
        if (::lstat(eintrag.path().c_str(), &st) != 0 || st.st_uid != ::geteuid() ||
            (st.st_mode & 07777) != 0600)
            continue;
        const auto zeit = fs::last_write_time(eintrag.path(), f);
        if (f || zeit > grenze) continue;
        if (fs::remove(eintrag.path(), f)) ++entfernt;
    }
    return entfernt;
}

std::optional<fs::path> beiseiteLegen(const fs::path& datei) {
    std::time_t jetzt = std::time(nullptr);
    std::tm t{};
    localtime_r(&jetzt, &t);
    char stempel[64];
    std::snprintf(stempel, sizeof stempel, "%04d-%02d-%02d_%02d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    fs::path basis = datei;
    basis += std::string(".defekt-") + stempel;
    fs::path ziel = basis;
    std::error_code fehler;
    // The plain name is tried first, then "-2" to "-99", after which it gives up. symlink_status
    // lets a dangling link count as taken, and a failed look counts as taken too.
    for (int n = 2; fs::symlink_status(ziel, fehler).type() != fs::file_type::not_found; ++n) {
        if (n > 99) return std::nullopt;
        ziel = basis;
        ziel += "-" + std::to_string(n);
    }
    fs::rename(datei, ziel, fehler);
    if (fehler) return std::nullopt;
    return ziel;
}
