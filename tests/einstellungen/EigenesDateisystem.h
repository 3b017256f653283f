#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

// A file system of the test's own on the real kernel, so a write fails the
// way it does on the user's disk: a small tmpfs that can be filled up
// (ENOSPC), or a folder mounted again read-only (EROFS). Needs the right to
// mount; `fehler` says why when it is missing, and the test skips then.
class EigenesDateisystem {
public:
    // A tmpfs of `groesse` at `ort`.
    static EigenesDateisystem tmpfs(const std::filesystem::path& ort, const char* groesse = "64k") {
        EigenesDateisystem e(ort);
        const std::string optionen = std::string("size=") + groesse + ",mode=0700";
        if (::mount("tmpfs", ort.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, optionen.c_str()) == 0)
            e.gemountet_ = true;
        else
            e.fehler = "mount -t tmpfs: " + std::string(std::strerror(errno));
        return e;
    }
    // `quelle` once more at `ort`, read-only.
    static EigenesDateisystem nurLesbar(const std::filesystem::path& quelle,
                                        const std::filesystem::path& ort) {
        EigenesDateisystem e(ort);
        if (::mount(quelle.c_str(), ort.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            e.fehler = "mount --bind: " + std::string(std::strerror(errno));
            return e;
        }
        e.gemountet_ = true;
        if (::mount(nullptr, ort.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            e.fehler = "mount -o remount,ro,bind: " + std::string(std::strerror(errno));
        return e;
    }

    EigenesDateisystem(EigenesDateisystem&& a) noexcept
        : fehler(std::move(a.fehler)), ort_(std::move(a.ort_)), gemountet_(a.gemountet_) {
        a.gemountet_ = false;
    }
    EigenesDateisystem& operator=(EigenesDateisystem&&) = delete;
    ~EigenesDateisystem() { aushaengen(); }

    bool bereit() const { return gemountet_ && fehler.empty(); }
    const std::filesystem::path& ort() const { return ort_; }

    // Takes the rest of the space with one file; freigeben() gives it back.
    void fuellen() {
        std::ofstream ballast(ort_ / "ballast", std::ios::binary);
        const std::string block(4096, 'x');
        while (ballast.write(block.data(), static_cast<std::streamsize>(block.size())) && ballast.flush()) {
        }
    }
    void freigeben() {
        std::error_code egal;
        std::filesystem::remove(ort_ / "ballast", egal);
    }

    // A read-only mount made writable again.
    bool beschreibbarMachen() {
        if (::mount(nullptr, ort_.c_str(), nullptr, MS_REMOUNT | MS_BIND, nullptr) == 0) return true;
        fehler = "mount -o remount,rw,bind: " + std::string(std::strerror(errno));
        return false;
    }

    void aushaengen() {
        if (gemountet_ && ::umount2(ort_.c_str(), MNT_DETACH) == 0) gemountet_ = false;
    }

    std::string fehler;

private:
    explicit EigenesDateisystem(std::filesystem::path ort) : ort_(std::move(ort)) {
        std::filesystem::create_directories(ort_);
    }
    std::filesystem::path ort_;
    bool gemountet_ = false;
};

// A folder made immutable (chattr +i) for as long as this lives: nothing in
// it can be made, renamed or removed, by root neither. Needs a file system
// that has the flag and the right to set it; `fehler` says why otherwise.
class Unveraenderlich {
public:
    explicit Unveraenderlich(std::filesystem::path ordner) : ordner_(std::move(ordner)) {
        an_ = setze(true);
        if (!an_) fehler = "chattr +i: " + std::string(std::strerror(errno));
    }
    Unveraenderlich(const Unveraenderlich&) = delete;
    Unveraenderlich& operator=(const Unveraenderlich&) = delete;
    ~Unveraenderlich() { aufheben(); }

    bool bereit() const { return an_; }
    bool aufheben() {
        if (an_ && setze(false)) an_ = false;
        return !an_;
    }

    std::string fehler;

private:
    bool setze(bool an) {
        const int fd = ::open(ordner_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        int merkmale = 0;
        bool gut = ::ioctl(fd, FS_IOC_GETFLAGS, &merkmale) == 0;
        merkmale = an ? merkmale | FS_IMMUTABLE_FL : merkmale & ~FS_IMMUTABLE_FL;
        gut = gut && ::ioctl(fd, FS_IOC_SETFLAGS, &merkmale) == 0;
        const int grund = errno;
        ::close(fd);
        errno = grund;
        return gut;
    }
    std::filesystem::path ordner_;
    bool an_ = false;
};
