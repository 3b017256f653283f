#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <vector>

// The charted songs of Debian's fretsonfire-songs-* packages: one folder per
// song, with its audio (song.ogg) and its chart (notes.mid). When the
// packages are not installed the run is marked skipped (state.error_occurred()).
inline std::vector<std::filesystem::path> chartLieder(benchmark::State& state) {
    const std::filesystem::path wurzel = "/usr/share/games/fretsonfire/data/songs";
    if (!std::filesystem::exists(wurzel)) {
        state.SkipWithError("fretsonfire-songs-muldjord and -sectoid are not installed");
        return {};
    }
    std::vector<std::filesystem::path> lieder;
    for (const auto& e : std::filesystem::recursive_directory_iterator(wurzel))
        if (e.path().filename() == "song.ogg") lieder.push_back(e.path().parent_path());
    std::sort(lieder.begin(), lieder.end());
    return lieder;
}
