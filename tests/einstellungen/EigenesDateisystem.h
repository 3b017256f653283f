#pragma once

#include <sys/mount.h>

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
