#pragma once

#include <array>

// Stem gain curves of the auto-DJ's vocal-swap run (stems 0 drums, 1 bass,
// 2 other, 3 vocals): the new track's instrumental takes over while the old
// track's voice stays on top until late. Pure; any thread.
struct SDJStimmenAblauf {
    using Gains = std::array<float, 4>;
    struct Paar {
        Gains alt; // outgoing deck
        Gains neu; // incoming deck
    };

    // Smoothstep from `von` to `bis`; a step just after `von` when the range is empty.
    static float rampe(double u, double von, double bis);
    // The gains at progress u (0…1).
    static Paar verstaerkung(double u, bool mashup);
};
