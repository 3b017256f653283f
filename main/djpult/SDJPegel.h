#pragma once

#include "main/djpult/SDJKlang.h"

#include <vector>

// Levelling of rendered DJ sounds to a common loudness, with a soft limiter.
// Pure; any thread.
struct SDJPegel {
    // Magnitudes above 0.7 are bent towards 0.97 (tanh knee); sign kept.
    static float begrenze(float x) noexcept;
    // Root mean square over the samples louder than 0.01; 0 when there are none.
    static double lautheit(const std::vector<float>& x);
    // The gain that brings x to the target loudness through the limiter,
    // at most `hoechstens`; 1 for (nearly) silent input.
    static double verstaerkung(const std::vector<float>& x, double ziel, double hoechstens = 8.0);
    // One gain from the left channel, applied to both, then the limiter.
    static SDJStereo laut(const std::vector<float>& links, const std::vector<float>& rechts, double ziel);
};
