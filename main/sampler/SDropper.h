#pragma once

#include <optional>
#include <utility>
#include <vector>

// Turns plain spoken speech (mono, any rate) into a finished DJ drop at
// 48 kHz stereo: resampled, cut to the spoken part with short margins,
// equalised for the voice, gently compressed, given a style's echo and
// reverb with a 1.4 s tail, faded at both ends and normalised to 0.89.
// Pure and thread-safe; it allocates, so never on an audio thread.
struct SDropper {
    static constexpr int rate = 48000;
    // None for unusable input: 64 samples or fewer, a rate of 4000 Hz or
    // less, silence, or a spoken part of 100 samples or less. Only
    // stil mod 5 counts (a negative style counts from its absolute value).
    static std::optional<std::pair<std::vector<float>, std::vector<float>>>
    veredeln(const std::vector<float>& proben, double rate, int stil, bool maennlich);
};
