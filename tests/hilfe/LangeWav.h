#pragma once

// A long WAV file that costs no disk space, and the process's memory peak,
// for tests that a long file costs only what is kept of it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace testhilfe {

// 16-bit stereo at 44.1 kHz whose header declares `erklaert` seconds while
// `vorhanden` seconds and `rest` bytes of data follow. The data is a hole
// (zeros that take no room on the disk) but for one second of a 1 kHz tone
// at half scale from each start in `toene`.
inline void schreibeLangeWav(const std::filesystem::path& pfad, double erklaert, double vorhanden,
                             std::size_t rest, const std::vector<double>& toene) {
    constexpr uint32_t rate = 44100, frameBytes = 4;
    const uint64_t datenBytes = static_cast<uint64_t>(erklaert * rate) * frameBytes;
    auto le = [](std::ofstream& o, uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            o.put(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    std::ofstream o(pfad, std::ios::binary | std::ios::trunc);
    o.write("RIFF", 4);
    le(o, std::min<uint64_t>(datenBytes + 36, 0xffffffffu), 4);
    o.write("WAVEfmt ", 8);
    le(o, 16, 4);
    le(o, 1, 2); // integer PCM
    le(o, 2, 2);
    le(o, rate, 4);
    le(o, rate * frameBytes, 4);
    le(o, frameBytes, 2);
    le(o, 16, 2);
    o.write("data", 4);
    le(o, std::min<uint64_t>(datenBytes, 0xffffffffu), 4);
    const uint64_t kopf = 44;
    std::vector<int16_t> ton(2 * rate);
    for (uint32_t i = 0; i < rate; ++i)
        ton[2 * i] = ton[2 * i + 1] =
            static_cast<int16_t>(16384 * std::sin(2 * std::numbers::pi * 1000.0 * i / rate));
    for (double t : toene) {
        o.seekp(static_cast<std::streamoff>(kopf + static_cast<uint64_t>(t * rate) * frameBytes));
        o.write(reinterpret_cast<const char*>(ton.data()), static_cast<std::streamsize>(ton.size() * 2));
    }
    o.close();
    std::filesystem::resize_file(pfad, kopf + static_cast<uint64_t>(vorhanden * rate) * frameBytes + rest);
}

// A field of /proc/self/status in kB ("VmHWM:", "VmRSS:"); -1 when absent.
inline long statusKb(const char* feld) {
    std::ifstream s("/proc/self/status");
    std::string zeile;
    while (std::getline(s, zeile))
        if (zeile.rfind(feld, 0) == 0) return std::atol(zeile.c_str() + std::strlen(feld));
    return -1;
}

// Starts the peak (VmHWM) again at the current resident size; false where
// the kernel does not offer it.
inline bool spitzeZuruecksetzen() {
    std::ofstream f("/proc/self/clear_refs");
    return static_cast<bool>(f << "5" << std::flush);
}

} // namespace testhilfe
