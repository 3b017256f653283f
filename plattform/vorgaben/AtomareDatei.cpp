#include "plattform/vorgaben/AtomareDatei.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace fs = std::filesystem;

bool atomarSchreiben(const fs::path& ziel, std::string_view bytes) {
    std::error_code fehler;
    fs::create_directories(ziel.parent_path(), fehler);
    std::string vorlage = (ziel.parent_path() / ("." + ziel.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(vorlage.data());
    if (fd < 0) return false;
    bool gut = true;
    std::size_t geschrieben = 0;
    while (gut && geschrieben < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + geschrieben, bytes.size() - geschrieben);
        if (n < 0)
            gut = false;
        else
            geschrieben += static_cast<std::size_t>(n);
    }
    gut = gut && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
    gut = ::close(fd) == 0 && gut;
    if (gut) gut = std::rename(vorlage.c_str(), ziel.c_str()) == 0;
    if (!gut) ::unlink(vorlage.c_str());
    return gut;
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
    if (name.size() < 1 + 1 + 1 + zufall || name.front() != '.') return false;
    if (name[name.size() - zufall - 1] != '.') return false;
    for (const char c : name.substr(name.size() - zufall))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

std::size_t tempResteEntfernen(const fs::path& ordner, int tiefe, std::chrono::seconds alter) {
    std::size_t entfernt = 0;
    std::error_code fehler;
    const auto grenze = fs::file_time_type::clock::now() - alter;
    for (fs::directory_iterator it(ordner, fehler), ende; !fehler && it != ende; it.increment(fehler)) {
        const auto& eintrag = *it;
        std::error_code f;
        const fs::file_status status = eintrag.symlink_status(f);
        if (f) continue;
        if (status.type() == fs::file_type::directory) {
            if (tiefe > 0) entfernt += tempResteEntfernen(eintrag.path(), tiefe - 1, alter);
            continue;
        }
        if (status.type() != fs::file_type::regular || !istTempRest(eintrag.path().filename().string()))
            continue;
        struct stat st {};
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
    for (int n = 2; fs::symlink_status(ziel, fehler).type() != fs::file_type::not_found; ++n) {
        if (n > 99) return std::nullopt;
        ziel = basis;
        ziel += "-" + std::to_string(n);
    }
    fs::rename(datei, ziel, fehler);
    if (fehler) return std::nullopt;
    return ziel;
}
