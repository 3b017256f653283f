#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The acceptance test of the sampler side: drives the real pad player
// (rendering offline, nothing audible), the catalogue and its recordings,
// the own phrases and the status menu through a fixed list of checks, writes
// a report and ends the process with 0 when every check passed, else 1.
// The run plays on a pad player of its own, with its own settings and files
// in a private folder it removes at the end: the user's pads, bank and
// volume neither change its verdict nor are changed by it. Main thread.
struct SoundPadPruefung {
    struct Umgebung {
        std::filesystem::path temp;    // where the test files go
        std::filesystem::path bericht; // the report file
        // The titles of the status menu's items that are not separators.
        std::function<std::vector<std::string>()> menueTitel;
        std::function<std::optional<std::string>(const char*)> umgebung;
        // Ends the process with the status (tests record it instead).
        std::function<void(int)> ende;
    };

    static void laufen(Umgebung u);

    // "kalvero-padtest.txt" in the temp folder.
    static std::filesystem::path berichtDatei(const std::filesystem::path& temp);
    // A complete 16-bit WAV file in memory: a 300 Hz tone at 48 kHz with a
    // fade-in, as the own-phrase checks read it.
    static std::string wavDaten(double sekunden, int kanaele);
};
