#pragma once

#include "main/djpult/SDJKlang.h"

#include <vector>

// Clips laid over the music at a level matched to it: the insert level rule
// and the levelled clip that goes into the mixer's insert slot. The level
// follows the mixer's running music loudness. Pure; main thread in practice.
struct SDJEinlage {
    static constexpr float decke = 0.34f;      // highest insert level for every caller
    static constexpr float sprachDuck = 0.22f; // music gain while speech plays
    static constexpr float sprachVordergrund = 3.2f;
    static constexpr float sprachBoden = 0.2f;

    // min(max(vordergrund × duck × musik, minimum), 0.34); a non-finite
    // music loudness counts as 0.
    static float ziel(float musik, float duck, float vordergrund, float minimum);
    // The clip levelled to that target with one gain from its left channel.
    static SDJStereo vorbereiten(const std::vector<float>& links, const std::vector<float>& rechts,
                                 float musik, float duck, float vordergrund, float minimum);
    // Speech: a mono clip levelled as both channels (duck 0.22, foreground
    // 3.2, floor 0.2).
    static SDJStereo sprache(const std::vector<float>& mono, float musik);
    // Ends a levelled sound where its tail sinks under 0.65 × the music's
    // level (or 6 dB under its loudest 10 ms), with a 50 ms fade: the music
    // is ducked as long as the insert lasts, and a fading tail would hold it
    // down for seconds. Without music (0) nothing is cut.
    static void ausklangKuerzen(SDJStereo& s, float musik, float duck);
};
