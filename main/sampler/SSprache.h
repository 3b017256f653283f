#pragma once

#include "main/sampler/SSampleKatalog.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The recordings of the spoken catalogue rows: one file per row in the
// resource folder "Sprueche", named "%03d_m.m4a" or "%03d_w.m4a" (any file
// the audio reader opens serves). A missing file is not an error. Nothing is
// cached: files that appear or go away are seen at the next call. Any thread
// except an audio thread (it looks at the file system).
struct SSprache {
    // $KALVERO_SPRUECHE when set, else "Sprueche" beside the installed
    // program, else the build tree's.
    static std::filesystem::path ordner();
    // The file's name for a row and voice mark ('m' or 'w'): 7 → "007_m.m4a".
    static std::string dateiName(long long nr, char stimme, std::string_view endung = "m4a");
    // The row's recording: the "m" file, else the "w" file, each as AAC
    // (".m4a") or, as our own build makes them, Ogg Vorbis (".ogg", which the
    // audio reader decodes without starting ffmpeg); none when neither
    // exists. Does not check that nr is a spoken row.
    static std::optional<std::filesystem::path> url(long long nr);
    static bool vorhanden(long long nr);
    // What the interface says when a spoken row's file is missing: where the
    // files were looked for and how they are made (German; shown through T).
    static std::string fehltHinweis();
    // Every spoken row of the catalogue (750, rows 0-749).
    static std::vector<SSample> stimmenSamples();
    // The speaker of a row: nr / 50, truncated toward zero.
    static int sprecher(long long nr);
};
