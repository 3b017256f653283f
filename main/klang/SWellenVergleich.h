#pragma once

#include "plattform/fft/SFft.h"

#include <vector>

// Waveform similarity for the time stretchers: the correlation of one
// reference segment with every candidate start in a range, normalised by the
// energies of both, so a quiet candidate scores as well as a loud one of the
// same shape. The correlations come from one FFT product instead of one dot
// product per candidate, which makes a long comparison over a wide range
// affordable on the audio thread.
//
// Threads: made (allocates) off the audio thread; korrelation allocates
// nothing and belongs to one thread at a time.
class SWellenVergleich {
public:
    // Up to `maxKandidaten` candidates of `laenge` values each.
    SWellenVergleich(int maxKandidaten, int laenge);

    int laenge() const noexcept { return laenge_; }

    // Fill referenz() with `laenge` values and kandidaten() with
    // zahl + laenge - 1 values (zahl <= maxKandidaten), then call korrelation:
    // ergebnis()[j] is the normalised correlation of the reference with the
    // candidate starting at kandidaten()[j], in -1 … 1 (0 where either is silent).
    float* referenz() noexcept { return ref_.data(); }
    float* kandidaten() noexcept { return kand_.data(); }
    void korrelation(int zahl) noexcept;
    const float* ergebnis() const noexcept { return ergebnis_.data(); }

private:
    int laenge_;
    int maxKandidaten_;
    SFft a_, b_;
    std::vector<float> ref_, kand_, ergebnis_;
};

namespace wellen {

// Dot product and sum of squares of n floats, summed in four lanes.
float punkt(const float* a, const float* b, int n) noexcept;
float quadrate(const float* a, int n) noexcept;

} // namespace wellen
