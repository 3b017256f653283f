#pragma once

// The DJ level scale: every channel control of the DJ player is a knob
// position 0…1 with 0.5 neutral; the faders show it as −5…+5, and the
// equalizer applies it as a gain in dB, lopsided (24 dB of cut below neutral,
// 6 dB of boost above). Plain C++, any thread.
struct SDJSkala {
    // Knob position → shown value: (p − 0.5) × 10, not clamped.
    static double skala(double p);
    // Shown value → knob position v / 10 + 0.5, limited to 0…1; NaN gives 0.
    static double lage(double v);
    // Equalizer gain in dB → knob position; the inverse of the model's
    // position-to-gain rule. NaN gives the neutral 0.5.
    static double lageAusDB(float g);
};
