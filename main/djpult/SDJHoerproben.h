#pragma once

#include "main/djpult/SDJKlang.h"

#include <filesystem>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

// Writes the synthesised DJ sounds as WAV files for listening outside the
// program ("--hoerproben <folder>"). Main thread; blocks while it renders.
struct SDJHoerproben {
    // Creates the folder (with its parents), renders the eight sounds and
    // writes each as "<name>.wav" (stereo, 16-bit, 44,100 Hz), printing
    // "<name> <seconds> s" or "FEHLER <name>" per file on standard output.
    static void schreiben(const std::filesystem::path& ordner);
    // The same, printing to `aus`.
    static void schreiben(const std::filesystem::path& ordner, std::ostream& aus);

    // The eight sounds in file order, rendered.
    static std::vector<std::pair<std::string, SDJStereo>> klaenge();
    // Writes given sounds; each with the shorter of its two lengths.
    static void schreibeAlle(const std::filesystem::path& ordner,
                             const std::vector<std::pair<std::string, SDJStereo>>& klaenge,
                             std::ostream& aus);
};
