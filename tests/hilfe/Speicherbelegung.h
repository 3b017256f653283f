#pragma once

// The resident memory of a process, from /proc (this one by default), for
// tests that bound how much a hostile input may make a program grow.

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

inline std::int64_t belegtBytes(pid_t pid = 0) {
    std::ifstream statm(pid ? "/proc/" + std::to_string(pid) + "/statm" : std::string("/proc/self/statm"));
    std::int64_t seiten = 0, resident = 0;
    if (!(statm >> seiten >> resident)) return -1;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// The most the process has held at once since it started (VmHWM), or -1.
inline std::int64_t hoechstensBelegtBytes(pid_t pid = 0) {
    std::ifstream status(pid ? "/proc/" + std::to_string(pid) + "/status" : std::string("/proc/self/status"));
    for (std::string zeile; std::getline(status, zeile);)
        if (zeile.rfind("VmHWM:", 0) == 0) return std::stoll(zeile.substr(6)) * 1024;
    return -1;
}
