#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

// The program's event log: one line per event, "yyyy-MM-dd HH:mm:ss.SSS [pid]
// text", in $XDG_STATE_HOME/Kalvero/ereignisse.log (mode 0600, an older
// file with wider bits is tightened on the next write). Any thread may write;
// never from an audio thread (it does file I/O). Writing never fails towards
// the caller.
struct SoundProtokoll {
    // Above this size a write first cuts the file to about its last half.
    static constexpr std::size_t grenze = 300'000;

    // Callers pass German texts, untranslated.
    static void schreibe(std::string_view text);

    // The log file, fixed on first use (its folder is created then).
    static const std::filesystem::path& datei();

    // Where a file of the given content is cut: the start of the kept part,
    // never before the last ⌊n/2⌋ bytes, always at the start of a line (or,
    // without any line break there, of a character).
    static std::size_t schnittStelle(std::string_view inhalt);
};
