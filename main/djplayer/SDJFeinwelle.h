#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A deck's fine waveform: per block of 512 frames the lowest and highest
// mono sample (never above 0, never below 0), taken from every fourth frame.
struct SDJFeinwelle {
    static constexpr std::size_t schritt = 512;

    std::int64_t kennung = 0; // identity number of the track it was made from; 0 = none
    std::vector<float> minW;
    std::vector<float> maxW;

    bool operator==(const SDJFeinwelle&) const = default;

    // Reads l and r (frames samples each); a final partial block is dropped.
    // Runs on the main thread, once per newly loaded track.
    static SDJFeinwelle berechne(std::int64_t kennung, std::size_t frames, const float* l, const float* r);
};
