#pragma once

// Second-order filter designs and the biquad section every filtering stage
// of the chain is built from. Designs run on the main thread (or, for the
// filter sweep, on the audio thread); they allocate nothing. All arithmetic
// is single precision so the drawn equaliser curve and the sound agree.

namespace SFilter {

// Normalised coefficients (already divided by a0). The default passes
// every sample through unchanged.
struct K {
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
};

inline constexpr float zweiPi = 6.283185f;

K peak(float frequenz, float q, float gainDB, float fs) noexcept;
K tiefRegal(float frequenz, float gainDB, float fs) noexcept; // shelf slope 1, no frequency limit
K hochRegal(float frequenz, float gainDB, float fs) noexcept; // shelf slope 1
K tiefpass(float frequenz, float q, float fs) noexcept;
K hochpass(float frequenz, float q, float fs) noexcept;
K bandpass(float frequenz, float q, float fs) noexcept; // 0 dB at the centre

// Magnitude response in dB at one frequency; never below -120 dB.
float betragDB(const K& k, float frequenz, float fs) noexcept;

} // namespace SFilter

// One section in transposed direct form II. Replacing `k` keeps the state,
// so a section changes its response without a click. No denormal guard here:
// stages with feedback add their own offsets.
struct SBiquad {
    SFilter::K k;
    float z1 = 0.0f;
    float z2 = 0.0f;

    float tick(float x) noexcept {
        const float y = k.b0 * x + z1;
        z1 = k.b1 * x - k.a1 * y + z2;
        z2 = k.b2 * x - k.a2 * y;
        return y;
    }

    void reset() noexcept {
        z1 = 0.0f;
        z2 = 0.0f;
    }
};

namespace SFilter {

inline constexpr int maxKaskade = 16;

// Runs the left channel through `links[0..anzahl)` and the right through
// `rechts[0..anzahl)`, in order, sample by sample (anzahl <= maxKaskade).
// Both channels share one SIMD register, with the same operations in the
// same order as SBiquad::tick, so the result equals ticking each section.
// Audio thread; allocates nothing.
void kaskadeStereo(SBiquad* const* links, SBiquad* const* rechts, int anzahl, float* l, float* r,
                   int m) noexcept;

} // namespace SFilter
