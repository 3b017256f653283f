#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Per-stem waveform of a track: one peak byte per 512 frames for each of the
// four stems (drums, bass, other, vocals). The model holds one per deck; the
// computation belongs to the waveform views. Equal when identity and length
// match (the bytes are not compared).
struct SDJSpurwelle {
    static constexpr int schritt = 512;

    std::int64_t kennung = 0;
    std::vector<std::vector<std::uint8_t>> werte; // empty, or four lists of equal length

    int anzahl() const { return werte.empty() ? 0 : int(werte.front().size()); }
    friend bool operator==(const SDJSpurwelle& a, const SDJSpurwelle& b) {
        return a.kennung == b.kennung && a.anzahl() == b.anzahl();
    }
};
