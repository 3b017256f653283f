#pragma once

#include <array>
#include <cstdint>
#include <string>

// The key vocabulary of the DJ player: detection from a pitch-class profile
// against the Krumhansl-Kessler profiles, German and Camelot names, and
// harmonic matches. Key numbers: -1 unknown, 0-11 major and 12-23 minor on
// the tonics C … H. Pure functions, any thread.
struct SPlayerTonart {
    static constexpr std::array<double, 12> dur{6.35, 2.23, 3.48, 2.33, 4.38, 4.09,
                                                2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
    static constexpr std::array<double, 12> moll{6.33, 2.68, 3.52, 5.38, 2.60, 3.53,
                                                 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};
    static constexpr std::array<const char*, 12> namen{"C",  "C#", "D",  "D#", "E",  "F",
                                                       "F#", "G",  "G#", "A",  "A#", "H"};

    struct Ergebnis {
        int64_t tonart = -1;
        bool sicher = false;
    };

    // Reads `frames` samples of each channel. Needs more than 65,536 frames.
    static Ergebnis erkenne(const float* l, const float* r, int64_t frames, double rate = 44100.0);

    // "C-Dur", "c#-Moll" …; "–" outside 0…23.
    static std::string klartext(int64_t tonart);
    // "8B", "5A" …; "–" outside 0…23.
    static std::string camelot(int64_t tonart);
    // Same Camelot number, or neighbouring numbers with the same letter.
    static bool passt(int64_t a, int64_t b);
};
