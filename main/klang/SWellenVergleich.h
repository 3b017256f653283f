#pragma once

#include "plattform/fft/SFft.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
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

// Onsets in a signal decimated by four: a block of einsatzBlock values
// (2.9 ms) whose change (the energy of the first difference, which weighs
// the upper partials of a hit above the bass under it) is more than twice
// that of every one of the einsatzVorlauf blocks before it (35 ms, so the
// peaks in each period of a low held note do not count; a lower ratio takes
// the swell of a held chord for onsets). d points to a block boundary
// einsatzVorlauf blocks before the first block examined; blocks lie on a
// fixed grid of the signal, so every look at the same stretch finds the same
// onsets. The stretchers blend two read paths only where no onset would be
// heard twice.
inline constexpr int einsatzBlock = 32;
inline constexpr int einsatzVorlauf = 12;
bool einsatz(const float* d, int n) noexcept;
// The same, as the offset in d of the first onset's block (-1: none).
int ersterEinsatz(const float* d, int n) noexcept;
inline constexpr int schlagBlock = 128;
inline constexpr int schlagVorlauf = 12;

// Where a grain at the nominal position `nominal` must start so that the
// input sample `einsatz` in it comes out where the tempo puts it: the grain
// copies its input at the original rate, so it starts off the nominal
// position by the onset's distance times (1 - 1/tempo). Grains that continue
// it one step after the other keep the onset there.
inline std::int64_t einsatzStart(std::int64_t einsatz, double nominal, double tempo) noexcept {
    return einsatz -
           static_cast<std::int64_t>(std::llround((static_cast<double>(einsatz) - nominal) / tempo));
}

// How much a jump of `sprung` samples with correlation `korr` between both
// read paths costs per sample of drift it takes back (lower is better): a
// slow blend turns each partial's phase error into a small steady shift of
// its frequency, which is smallest where the error is small and the jump long.
inline double sprungKosten(double korr, double sprung) noexcept {
    const double rest = 1.0 - korr;
    return (rest > 0.0 ? std::sqrt(rest) : 0.0) / (sprung > 1.0 ? sprung : 1.0);
}

// The start among the decimated candidates k0 … k1 (one each four samples)
// whose jump from sample p costs least by sprungKosten, compared in rounds of
// at most `proRunde` candidates; returns its sample position (p when there is
// none). v.referenz() must hold the reference; fuelle(von, zahl, ziel) puts
// the zahl + v.laenge() - 1 values from candidate `von` into ziel.
template <class Fuelle>
std::int64_t besterSprung(SWellenVergleich& v, std::int64_t p, std::int64_t k0, std::int64_t k1, int proRunde,
                          Fuelle fuelle) noexcept {
    std::int64_t j = p;
    double bester = 1e300;
    for (std::int64_t von = k0; von <= k1;) {
        const int zahl = static_cast<int>(std::min<std::int64_t>(k1 - von + 1, proRunde));
        fuelle(von, zahl, v.kandidaten());
        v.korrelation(zahl);
        const float* korr = v.ergebnis();
        for (int k = 0; k < zahl; ++k) {
            const double w = sprungKosten(korr[k], static_cast<double>(std::llabs(4 * (von + k) - p)));
            if (w < bester) {
                bester = w;
                j = 4 * (von + k);
            }
        }
        von += zahl;
    }
    return j;
}

} // namespace wellen

// Beats, on which the stretchers hold their grains (see wellen::einsatzStart):
// a block of wellen::schlagBlock samples (2.7 ms at 48 kHz) on a fixed grid
// of the signal whose second difference has more than four times the energy
// of every block from wellen::schlagVorlauf blocks before it up to the one
// before the previous (a hit that starts late in a block counts in the
// next). The second difference weighs a hit's attack far above a held
// sound's body, and each beat found costs a splice of the held sound, so
// only clear ones count. Each block is measured once, however often the
// grains look at it.
//
// Threads: made (allocates) off the audio thread; erster and vergessen
// allocate nothing and belong to one thread at a time.
class SSchlagSuche {
public:
    SSchlagSuche() : e_(ring, 0.0f), nr_(ring, kein) {}

    // When the signal's positions mean other samples than before.
    void vergessen() noexcept { std::fill(nr_.begin(), nr_.end(), kein); }

    // The start of the first beat's block in [von, bis), looking no further
    // than a few hundred ms; energie(a) is the energy of the second
    // difference of the samples a … a + schlagBlock - 1.
    template <class Energie>
    std::optional<std::int64_t> erster(std::int64_t von, std::int64_t bis, Energie&& energie) noexcept {
        constexpr std::int64_t b = wellen::schlagBlock;
        const auto block = [](std::int64_t x) { return x >= 0 ? x / b : -((-x + b - 1) / b); };
        const std::int64_t k0 = block(von);
        const std::int64_t k1 = std::min(block(bis), k0 + ring - wellen::schlagVorlauf - 1);
        const auto wert = [&](std::int64_t k) {
            const auto i = static_cast<std::size_t>(k & (ring - 1));
            if (nr_[i] != k) {
                nr_[i] = k;
                e_[i] = energie(k * b);
            }
            return e_[i];
        };
        for (std::int64_t k = k0; k < k1; ++k) {
            const float jetzt = wert(k);
            if (!(jetzt > 1e-7f)) continue;
            float vorher = 0.0f;
            for (int m = 2; m <= wellen::schlagVorlauf; ++m)
                vorher = std::max(vorher, wert(k - m));
            if (jetzt > 4.0f * vorher) return k * b;
        }
        return std::nullopt;
    }

private:
    static constexpr std::int64_t ring = 512; // blocks kept, 1.4 s at 48 kHz
    static constexpr std::int64_t kein = INT64_MIN;
    std::vector<float> e_;
    std::vector<std::int64_t> nr_;
};
