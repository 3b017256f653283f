#pragma once

#include "main/djpult/SDJKlang.h"

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The DJ sounds as the DJ player plays them: per sound two studio
// productions (recordings layered with synthesis, saturation, echoes and
// room) and the plain synthesised sound; every result is levelled to one
// loudness. A production whose recordings are missing falls back to the
// plain sound or leaves the recorded layer out. No state; any thread.
struct SDJKlangStudio {
    // The optional recordings "horn", "sirene", "knall_tief", "knall_hart":
    // the first channel of each, used as if at 44,100 Hz.
    struct Aufnahmen {
        std::optional<std::vector<float>> horn, sirene, knallTief, knallHart;
    };

    // German variant names, in variant order; shown through T.
    static std::array<std::string_view, 3> varianten(SDJKlang k);
    // Variants 0 and 1 are the productions, every other number the plain sound.
    static SDJStereo erzeuge(SDJKlang k, int variante);
    // The same with the recordings given.
    static SDJStereo erzeuge(SDJKlang k, int variante, const Aufnahmen& aufnahmen);

    // $KALVERO_KLAENGE when set, else the installed "Klaenge" folder beside
    // the program's resources; none when there is none.
    static std::optional<std::filesystem::path> ordner();
    // name + ".wav" in the sounds folder: its first channel; none when the
    // folder or the file is missing or unreadable.
    static std::optional<std::vector<float>> aufnahme(std::string_view name);
    static Aufnahmen alleAufnahmen();

    // Building blocks, public for their own tests.
    static std::vector<float> saettige(std::vector<float> x, double drive);
    static std::vector<float> bassSturz(double dauer, double von, double bis);
    static std::vector<float> schuss(double dauer, double von, double bis);
    // Ping-pong echoes and a small room: mono in, stereo out, peak ≤ 0.8,
    // fading to 0 at the end.
    static SDJStereo raum(const std::vector<float>& x, double echo, float rueck, float anteil,
                          double nachklang);
    // Reads a recording resampled: from `start` (samples), `schritt(τ)` per
    // output sample, for `laenge` seconds.
    static std::vector<float> lies(const std::vector<float>& aufnahme, double start,
                                   const std::function<double(double)>& schritt, double laenge);
};
