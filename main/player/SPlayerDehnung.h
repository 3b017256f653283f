#pragma once

#include <vector>

// A clip played through a deck's tempo change without pitch change, offline:
// the same stretcher as a deck on the render thread, so the clip sounds as a
// deck would play it at that tempo. Any thread but the render thread
// (allocates); the clip's frame 0 stays at output frame 0.
struct SPlayerDehnung {
    struct Clip {
        std::vector<float> links, rechts;
    };
    // The clip at `tempo` (limited to the deck's range), about
    // frames / tempo long; empty input gives an empty clip.
    static Clip dehne(const std::vector<float>& links, const std::vector<float>& rechts, double tempo);
};
