/*
 * Splits a spectrogram into four stems by signal rules, behind the interface SKIKern uses for its
 * model. nurBilder sets the frames; vorhersage checks the input, has masken weigh each cell and
 * multiplies the input by the four masks; ausgabe hands out the results. The stems come in the
 * order percussive, low, remaining, vocal. The outputs are members filled in place, so a later
 * vorhersage overwrites what an earlier pointer shows.
 */
#include "main/ki/SKIKlassik.h"

#include "main/ki/SKIKern.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr std::int64_t kZeilen = SKIK::zeilen, kBilder = SKIK::bilder, kSeg = SKIK::seg;
constexpr std::int64_t kZellen = kZeilen * kBilder;
constexpr int kZeitRadius = 8; // 17 frames, 0.39 s
constexpr int kFreqRadius = 8; // 17 bins, 180 Hz
constexpr float kEps = 1e-12f;
constexpr float kMitteAb = 0.8f; // in-phase share from which a cell counts as centre

// Running median over a window of 2·radius + 1 values, edges repeated, at
// positions [von, bis) of n. `werte` at stride `schritt`; `sortiert` holds
// the window.
void laufenderMedian(const float* werte, std::int64_t schritt, std::int64_t n, std::int64_t von,
                     std::int64_t bis, int radius, float* ziel, std::int64_t zielSchritt,
                     std::vector<float>& sortiert) {
    if (bis <= von) return;
    const auto wert = [&](std::int64_t i) { return werte[std::clamp<std::int64_t>(i, 0, n - 1) * schritt]; };
    sortiert.clear();
    // With the edges repeated and radius 8, the window at position 0 holds the first value nine
    // times out of 17, so the median there is that value itself.
    for (std::int64_t i = von - radius; i <= von + radius; ++i)
        sortiert.push_back(wert(i));
    std::sort(sortiert.begin(), sortiert.end());
    for (std::int64_t i = von; i < bis; ++i) {
        ziel[i * zielSchritt] = sortiert[std::size_t(radius)];
        if (i + 1 == bis) break;
        const float raus = wert(i - radius), rein = wert(i + radius + 1);
        // The leaving value is found by equality, so werte must not change during the run and ziel
        // must not overlap it; the callers read betrag_ and write harm_ or perk_.
        auto it = std::lower_bound(sortiert.begin(), sortiert.end(), raus);
        sortiert.erase(it);
        sortiert.insert(std::upper_bound(sortiert.begin(), sortiert.end(), rein), rein);
    }
}

float rampe(float x, float von, float bis) {
    return std::clamp((x - von) / (bis - von), 0.0f, 1.0f);
}

} // namespace

SKIKlassik::SKIKlassik()
    : betrag_(kZellen), harm_(kZellen), perk_(kZellen), mitte_(kZellen), tief_(kZeilen), band_(kZeilen),
      maske_(4 * kZellen) {
    freq_.form = {1, 4, 4, kZeilen, kBilder};
    freq_.schritte = {4 * 4 * kZellen, 4 * kZellen, kZellen, kBilder, 1};
    freq_.f32.assign(std::size_t(16 * kZellen), 0.0f);
    zeit_.form = {1, 4, 2, kSeg};
    zeit_.schritte = {4 * 2 * kSeg, 2 * kSeg, kSeg, 1};
    // Stays zero: SKIKern adds this output to the inverted spectrogram, so the stems come from
    // freq_out alone.
    zeit_.f32.assign(std::size_t(8 * kSeg), 0.0f);
    // Holds a window of 17 values, so the medians need not allocate.
    fenster_.reserve(2 * std::max(kZeitRadius, kFreqRadius) + 2);
    for (std::int64_t b = 0; b < kZeilen; ++b) {
        const float hz = float(b) * float(SKIK::sr) / float(SKIK::nfft);
        // One bin is 10.77 Hz. Bin 20 at 215.3 Hz gets tief_ = 1 − 35.3 / 140 = 0.75 and band_ =
        // 95.3 / 100 = 0.95, so its vocal weight is at most about 0.95 · 0.25 = 0.24.
        tief_[b] = 1.0f - rampe(hz, 180.0f, 320.0f);
        band_[b] = rampe(hz, 120.0f, 220.0f) * (1.0f - rampe(hz, 7000.0f, 11000.0f));
    }
}

void SKIKlassik::masken(const float* mag) {
    const float* lr = mag;
    const float* li = mag + kZellen;
    const float* rr = mag + 2 * kZellen;
    const float* ri = mag + 3 * kZellen;
    // Masks for frames [von, bis); their time medians reach kZeitRadius
    // frames further, the centre's smoothing one.
    const std::int64_t von = bildVon_, bis = bildBis_;
    const std::int64_t e0 = std::max<std::int64_t>(von - kZeitRadius, 0);
    const std::int64_t e1 = std::min<std::int64_t>(bis + kZeitRadius, kBilder);
    // Level and stereo centre per cell; the centre measure is the in-phase
    // share of the two channels, smoothed over three frames.
    for (std::int64_t b = 0; b < kZeilen; ++b) {
        const std::int64_t z = b * kBilder;
        for (std::int64_t f = e0; f < e1; ++f) {
            const std::int64_t i = z + f;
            const float pl = lr[i] * lr[i] + li[i] * li[i], pr = rr[i] * rr[i] + ri[i] * ri[i];
            betrag_[i] = std::sqrt(0.5f * (pl + pr));
            harm_[i] = pl + pr;                                // reused below as scratch
            perk_[i] = 2.0f * (lr[i] * rr[i] + li[i] * ri[i]); // in-phase cross power
        }
        // Has to run before the medians, which overwrite harm_ and perk_. The neighbours f − 1 and
        // f + 1 are filled because the loop above reaches up to eight frames past both ends.
        for (std::int64_t f = von; f < bis; ++f) {
            const std::int64_t a = std::max<std::int64_t>(f - 1, 0),
                               e = std::min<std::int64_t>(f + 1, kBilder - 1);
            float zaehler = 0, nenner = 0;
            for (std::int64_t k = a; k <= e; ++k) {
                zaehler += perk_[z + k];
                nenner += harm_[z + k];
            }
            // Equal channels give 1, a single channel 0, and opposite phase is clamped to 0. In
            // phase with one channel twice as strong it is 2 · 0.5 / 1.25 = 0.8, where the ramp
            // from kMitteAb still gives no vocals.
            mitte_[z + f] = std::clamp(zaehler / (nenner + kEps), 0.0f, 1.0f);
        }
    }
    // Harmonic: median across time per bin; percussive: across bins per frame.
    for (std::int64_t b = 0; b < kZeilen; ++b)
        laufenderMedian(betrag_.data() + b * kBilder, 1, kBilder, von, bis, kZeitRadius,
                        harm_.data() + b * kBilder, 1, fenster_);
    for (std::int64_t f = von; f < bis; ++f)
        laufenderMedian(betrag_.data() + f, kBilder, kZeilen, 0, kZeilen, kFreqRadius, perk_.data() + f,
                        kBilder, fenster_);

    float* md = maske_.data();
    float* mb = md + kZellen;
    float* mo = mb + kZellen;
    float* mv = mo + kZellen;
    for (std::int64_t b = 0; b < kZeilen; ++b)
        for (std::int64_t f = von; f < bis; ++f) {
            const std::int64_t i = b * kBilder + f;
            const float m = betrag_[i] * betrag_[i], h = harm_[i] * harm_[i], p = perk_[i] * perk_[i];
            // A median of 3 across bins against 1 across time gives 9 / 10 = 0.9. In silence the
            // half epsilon yields 0.5 instead of a division by zero.
            const float wp = (p + kEps * 0.5f) / (h + p + kEps);
            // Vocals first: the centre of the vocal band, where the cell stands
            // out of its spectral neighbourhood (a partial, not a broadband hit).
            const float mitte = rampe(mitte_[i], kMitteAb, 1.0f);
            // A cell level with its spectral median gets 0.71, one three times as strong 0.95.
            const float teilton = std::sqrt(m / (m + p + kEps));
            const float v = band_[b] * (1.0f - tief_[b]) * mitte * teilton;
            // The rest by harmonic/percussive separation and the low band.
            md[i] = (1.0f - v) * wp;
            mb[i] = (1.0f - v) * (1.0f - wp) * tief_[b];
            mo[i] = (1.0f - v) * (1.0f - wp) * (1.0f - tief_[b]);
            // The four weights add up to 1, as wp and tief_ each split what v leaves, so the stems
            // sum to the input spectrogram. Changing one formula alone breaks this.
            mv[i] = v;
        }
}

void SKIKlassik::vorhersage(std::span<const Eingabe> eingaben) {
    const float* mag = nullptr;
    for (const auto& e : eingaben)
        if (e.name == "mag") {
            if (!e.daten || e.form != std::vector<std::int64_t>{1, 4, kZeilen, kBilder})
                throw SKIModellFehler("Eingabe „mag“ hat die falsche Form");
            mag = e.daten;
        }
    if (!mag) throw SKIModellFehler("Eingabe „mag“ fehlt");
    masken(mag);
    float* aus = freq_.f32.data();
    for (int t = 0; t < 4; ++t) {
        const float* m = maske_.data() + t * kZellen;
        // One real weight for all four planes keeps a cell's phase and its balance between the
        // channels. Frames outside the range keep values of earlier runs.
        for (int p = 0; p < 4; ++p) {
            const float* q = mag + p * kZellen;
            float* z = aus + (t * 4 + p) * kZellen;
            for (std::int64_t b = 0; b < kZeilen; ++b)
                for (std::int64_t i = b * kBilder + bildVon_, e = b * kBilder + bildBis_; i < e; ++i)
                    z[i] = q[i] * m[i];
        }
    }
}

std::pair<std::int64_t, std::int64_t> SKIKlassik::nurBilder(std::int64_t von, std::int64_t bis) noexcept {
    bildVon_ = std::clamp<std::int64_t>(von, 0, kBilder);
    bildBis_ = std::clamp<std::int64_t>(bis, bildVon_, kBilder);
    if (bildBis_ == bildVon_) return {0, 0};
    // Frames [100, 110) need input [92, 118) for the medians across time.
    return {std::max<std::int64_t>(bildVon_ - kZeitRadius, 0),
            std::min<std::int64_t>(bildBis_ + kZeitRadius, kBilder)};
}

const SKIFeld* SKIKlassik::ausgabe(std::string_view name) const {
    if (name == "freq_out") return &freq_;
    if (name == "time_out") return &zeit_;
    return nullptr;
}
