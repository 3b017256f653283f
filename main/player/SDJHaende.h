#pragma once

// The hand-like equaliser moves of an automatic transition: how a DJ's hands
// would turn bass, mids and highs of the outgoing and the incoming deck at a
// point of the transition. Pure arithmetic; any thread, the render thread of
// the track mixer included.
namespace SDJHaende {

// Equaliser offsets in dB.
struct Griff {
    float bass = 0;
    float mitten = 0;
    float hoehen = 0;
    bool operator==(const Griff&) const = default;
};

struct Griffe {
    Griff alt; // the outgoing deck
    Griff neu; // the incoming deck
};

// s: fraction 0…1 of the transition, n: its length in beats.
Griffe griffe(double s, double n, bool bassTauschen) noexcept;

} // namespace SDJHaende
