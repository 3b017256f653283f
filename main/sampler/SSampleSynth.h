#pragma once

#include "main/sampler/SSampleKatalog.h"

#include <vector>

// Renders a synthesised catalogue row as mono samples: oscillators, noise
// seeded from the row number and second-order filters, then 2 ms fades at
// both ends and the peak normalised to 0.89. The same row at the same rate
// always gives the same samples. Pure and thread-safe, but it allocates:
// never call it on an audio thread.
struct SSampleSynth {
    // Empty for a spoken row (kind stimme) and for a row whose parameter list
    // is shorter than its kind reads or whose length is not finite.
    static std::vector<float> render(const SSample& s, float fs = 48000.0f);
};
