#pragma once

#include "main/ki/SKIKern.h"
#include "main/ki/SKIModell.h"

#include <vector>

// The built-in four-stem separator, a classic signal-processing model in the
// four-stem kernel's interface (inputs "mix" and "mag", outputs "freq_out"
// and "time_out"). It needs no download and is the standard model until a
// network is installed.
//
// Per cell of the spectrogram it splits the mixture by soft masks that add
// up to one, so the four stems always add up to the input:
//   vocals  first: the cells between about 150 Hz and 9 kHz that sit in the
//           stereo centre (left and right in phase and of equal level) and
//           stand out of their spectral neighbourhood (partials rather than
//           broadband hits);
//   drums   of the rest, the percussive part: median across frequency
//           against median across time (harmonic/percussive separation);
//   bass    of the rest, the harmonic part below about 250 Hz;
//   other   what remains.
//
// Threads: not thread-safe; one kernel, one thread at a time.
class SKIKlassik final : public SKIModell {
public:
    SKIKlassik();

    void vorhersage(std::span<const Eingabe> eingaben) override;
    const SKIFeld* ausgabe(std::string_view name) const override;
    // Masks and outputs for these frames only; the other frames of
    // "freq_out" keep what they held. Reads the input frames a time median
    // away either side.
    std::pair<std::int64_t, std::int64_t> nurBilder(std::int64_t von, std::int64_t bis) noexcept override;

private:
    std::int64_t bildVon_ = 0, bildBis_ = SKIK::bilder;
    // Masks of the four stems for all cells, bin-major like "mag".
    void masken(const float* mag);

    SKIFeld freq_, zeit_;
    std::vector<float> betrag_, harm_, perk_, mitte_, tief_, band_;
    std::vector<float> maske_; // 4 × cells
    std::vector<float> fenster_;
};
