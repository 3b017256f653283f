#include "main/einstellungen/SoundProtokoll.h"

#include "main/einstellungen/SPfade.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace fs = std::filesystem;

namespace {

// Never destroyed, like the path below: exit handlers and threads that end
// after main() still write lines.
std::mutex& schloss() {
    static auto* m = new std::mutex;
    return *m;
}

std::string zeit() {
    const auto jetzt = std::chrono::system_clock::now();
    const std::time_t sekunden = std::chrono::system_clock::to_time_t(jetzt);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(jetzt.time_since_epoch()).count() % 1000;
    std::tm t{};
    localtime_r(&sekunden, &t);
    char puffer[64];
    std::snprintf(puffer, sizeof puffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(ms < 0 ? ms + 1000 : ms));
    return puffer;
}

bool allesSchreiben(int fd, const char* daten, std::size_t laenge) {
    while (laenge > 0) {
        const ssize_t n = ::write(fd, daten, laenge);
        if (n < 0) return false;
        daten += n;
        laenge -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads the whole open file from its start.
bool allesLesen(int fd, std::string& inhalt) {
    if (::lseek(fd, 0, SEEK_SET) != 0) return false;
    char puffer[65536];
    ssize_t n;
    while ((n = ::read(fd, puffer, sizeof puffer)) > 0)
        inhalt.append(puffer, static_cast<std::size_t>(n));
    return n == 0;
}

// Keeps the tail from `ab` by writing it over the start of the open file.
void kuerze(int fd, const std::string& inhalt, std::size_t ab) {
    const std::size_t rest = inhalt.size() - ab;
    if (::lseek(fd, 0, SEEK_SET) != 0) return;
    if (!allesSchreiben(fd, inhalt.data() + ab, rest)) return;
    if (::ftruncate(fd, static_cast<off_t>(rest)) != 0) return;
}

} // namespace

const fs::path& SoundProtokoll::datei() {
    // A destroyed path read by a late writer would name a file anywhere, so
    // it lives until the process is gone.
    static const fs::path* pfad = [] {
        const fs::path ordner = SPfade::xdg("XDG_STATE_HOME", ".local/state") / "Kalvero";
        std::error_code fehler;
        if (ordner.is_absolute()) fs::create_directories(ordner, fehler);
        return new fs::path(ordner / "ereignisse.log");
    }();
    return *pfad;
}

std::size_t SoundProtokoll::schnittStelle(std::string_view inhalt) {
    const std::size_t n = inhalt.size();
    std::size_t ab = n - n / 2;
    if (ab == 0 || inhalt[ab - 1] == '\n') return ab;
    const std::size_t zeilenEnde = inhalt.find('\n', ab);
    if (zeilenEnde != std::string_view::npos) return zeilenEnde + 1;
    // One long line: at least do not start inside a UTF-8 sequence.
    while (ab < n && (static_cast<unsigned char>(inhalt[ab]) & 0xC0) == 0x80)
        ++ab;
    return ab;
}

void SoundProtokoll::schreibe(std::string_view text) {
    const fs::path& pfad = datei();
    // Never a file relative to whatever folder the process runs in.
    if (!pfad.is_absolute()) return;
    std::lock_guard lock(schloss());
    std::string zeile = zeit();
    zeile += " [";
    zeile += std::to_string(::getpid());
    zeile += "] ";
    zeile += text;
    zeile += '\n';

    // A link in place of the log is not followed. The log tells which
    // programs and devices were used: for the user alone, like the settings.
    // Nor is anything but a regular file written: a FIFO there would block
    // the writer once its buffer is full.
    const int fd = ::open(pfad.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    if (st.st_uid == ::geteuid() && (st.st_mode & 077)) ::fchmod(fd, st.st_mode & 0700);
    const off_t laenge = ::lseek(fd, 0, SEEK_END);
    if (laenge > static_cast<off_t>(grenze)) {
        std::string inhalt;
        if (allesLesen(fd, inhalt)) kuerze(fd, inhalt, schnittStelle(inhalt));
        ::lseek(fd, 0, SEEK_END);
    }
    allesSchreiben(fd, zeile.data(), zeile.size());
    ::close(fd);
}
