#pragma once

// The charted songs of Debian's fretsonfire-songs-* packages: one folder per
// song under chartWurzel(), with its audio (song.ogg, and guitar.ogg for some)
// and its chart (notes.mid), whose tempo is the song's true one.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testhilfe {

inline std::filesystem::path chartWurzel() {
    return "/usr/share/games/fretsonfire/data/songs";
}

// Every song's folder, sorted; none when the packages are not installed.
inline std::vector<std::filesystem::path> chartLiedOrdner() {
    std::vector<std::filesystem::path> lieder;
    std::error_code f;
    if (!std::filesystem::exists(chartWurzel(), f)) return lieder;
    for (const auto& e : std::filesystem::recursive_directory_iterator(chartWurzel()))
        if (e.path().filename() == "song.ogg") lieder.push_back(e.path().parent_path());
    std::sort(lieder.begin(), lieder.end());
    return lieder;
}

// The first tempo (MIDI set-tempo event) of a chart, in BPM; 0 without one.
inline double chartTempo(const std::filesystem::path& mid) {
    std::ifstream f(mid, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    for (std::size_t i = 0; i + 6 <= b.size(); ++i)
        if (static_cast<unsigned char>(b[i]) == 0xff && b[i + 1] == 0x51 && b[i + 2] == 0x03) {
            const auto u = [&](std::size_t k) {
                return static_cast<unsigned>(static_cast<unsigned char>(b[k]));
            };
            const unsigned mikro = u(i + 3) << 16 | u(i + 4) << 8 | u(i + 5);
            if (mikro > 0) return 60e6 / mikro;
        }
    return 0;
}

} // namespace testhilfe
