#pragma once

// The DJ level scale: every channel control of the DJ player is a knob
// position 0…1 with 0.5 neutral, which the faders show as −5…+5. (Its third
// form, the equalizer gain in dB, is the model's SoundDJPlayer::lageAusDB.)
// Plain C++, any thread.
struct SDJSkala {
    // Knob position → shown value: (p − 0.5) × 10, not clamped.
    static double skala(double p);
    // Shown value → knob position v / 10 + 0.5, limited to 0…1; NaN gives 0.
    static double lage(double v);
};
