/*
 * Separates a stereo window into four waveforms by way of a model that works on spectrograms.
 * SKIKern::trenne has SKIFourier::spektrum make the frames, lets the model predict and passes each
 * stem's spectrogram and waveform to SKIFourier::rueck, which adds the two. nurBereich narrows
 * this work to a stretch and stays in force for later windows. The work buffers are reused and
 * hold old values outside the chosen frames, so each step must read just the range it was given.
 */
#include "main/ki/SKIKern.h"

#include "main/ki/SKIKonfig.h"
#include "plattform/fft/SFft.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <tuple>

namespace {
constexpr std::int64_t kSeg = SKIK::seg, kZeilen = SKIK::zeilen, kBilder = SKIK::bilder;
constexpr std::int64_t ebene = kZeilen * kBilder;
constexpr int n = SKIK::nfft;
} // namespace

SKIFourier::SKIFourier()
    : fft_(std::make_unique<SFft>(n)), hann_(n), invEnv_(kSeg), p1_(SKIK::lang1), p2_(SKIK::lang2),
      akku_(SKIK::lang2) {
    for (int i = 0; i < n; ++i)
        hann_[i] = float(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n));
    // The envelope of exactly the frames the inverse adds (frame f at
    // (f + 2)·hop), so that the round trip is exact up to the window's edges.
    std::vector<double> summe(SKIK::lang2, 0.0);
    for (std::int64_t f = 0; f < kBilder; ++f)
        for (int i = 0; i < n; ++i) {
            const std::int64_t s = (f + 2) * SKIK::hop + i;
            if (s < SKIK::lang2) summe[s] += double(hann_[i]) * hann_[i];
        }
    // The padding ahead of the window is 1,536 + 2,048 = 3,584 samples, hence the offset. Inside,
    // the squared Hann frames overlap to 1.5, so the factor is 2/3; sample 0 is reached by two
    // frames summing to 0.75, which gives 4/3.
    for (std::int64_t s = 0; s < kSeg; ++s)
        invEnv_[s] = float(1.0 / summe[s + 3584]);
}

SKIFourier::~SKIFourier() = default;

void SKIFourier::spektrum(const float* eingabe, float* mag, std::int64_t bildVon,
                          std::int64_t bildBis) noexcept {
    float* p1 = p1_.data();
    float* p2 = p2_.data();
    for (int c = 0; c < 2; ++c) {
        const float* x = eingabe + c * kSeg;
        // Reflection without repeating the edge sample, twice.
        for (int k = 0; k < 1536; ++k)
            p1[k] = x[1536 - k];
        std::memcpy(p1 + 1536, x, kSeg * sizeof(float));
        // The tail is 84 samples longer than the head, as 336 frames · 1,024 = 344,064 is 84 more
        // than the window's 343,980.
        for (int j = 0; j < 1620; ++j)
            p1[345516 + j] = x[343978 - j];
        for (int j = 0; j < 2048; ++j)
            p2[j] = p1[2048 - j];
        std::memcpy(p2 + 2048, p1, SKIK::lang1 * sizeof(float));
        for (int j = 0; j < 2048; ++j)
            p2[349184 + j] = p1[347134 - j];

        float* zeit = fft_->zeit();
        const std::complex<float>* spek = fft_->spektrum();
        float* re = mag + (2 * c) * ebene;
        float* im = mag + (2 * c + 1) * ebene;
        for (std::int64_t f = std::max<std::int64_t>(bildVon, 0), e = std::min(bildBis, kBilder); f < e;
             ++f) {
            const float* q = p2 + 2048 + 1024 * f;
            for (int i = 0; i < n; ++i)
                zeit[i] = q[i] * hann_[i];
            fft_->vorwaerts();
            for (std::int64_t b = 0; b < kZeilen; ++b) {
                re[b * kBilder + f] = spek[b].real() * (1.0f / 64.0f);
                // A real signal has no imaginary part in bin 0. The factor 1/64 here and again in
                // rueck makes 1/4,096, which an unnormalised transform pair of this length needs.
                im[b * kBilder + f] = b == 0 ? 0.0f : spek[b].imag() * (1.0f / 64.0f);
            }
        }
    }
}

std::pair<std::int64_t, std::int64_t> SKIFourier::bilderFuer(std::int64_t von, std::int64_t bis) noexcept {
    // Frame f adds to samples [f·hop − 1,536, f·hop + 2,560).
    if (bis <= von) return {0, 0};
    // Rounding down may take in one frame that ends before von; it adds nothing to the stretch.
    // For [4,096, 5,120): a = 1,536 / 1,024 = 1 and e = 6,655 / 1,024 + 1 = 7, so frames 1 to 6.
    const std::int64_t a = std::max<std::int64_t>((von + 1536 - n) / SKIK::hop, 0);
    const std::int64_t e = std::min<std::int64_t>((bis - 1 + 1536) / SKIK::hop + 1, kBilder);
    return {a, std::max(a, e)};
}

// invEnv_ assumes the sum of all frames, so the range must hold every frame bilderFuer returns for
// the stretch, or the level is wrong near its ends. Unlike in spektrum the frame range is not
// clamped; the caller keeps it within 0 to 336.
void SKIFourier::rueck(const float* freq, const float* zeit, float* aus, std::int64_t von, std::int64_t bis,
                       std::int64_t bildVon, std::int64_t bildBis) noexcept {
    float* akku = akku_.data();
    std::complex<float>* spek = fft_->spektrum();
    const float* t = fft_->zeit();
    von = std::clamp<std::int64_t>(von, 0, kSeg);
    bis = std::clamp<std::int64_t>(bis, von, kSeg);
    for (int c = 0; c < 2; ++c) {
        // Clears what no frame may reach, so that an empty frame range leaves just zeit. The
        // second fill covers the full span the frames add to, which still holds the previous stem
        // or channel.
        std::fill(akku + 3584 + von, akku + 3584 + bis, 0.0f);
        if (bildBis > bildVon) {
            std::fill(akku + (bildVon + 2) * 1024, akku + (bildBis + 1) * 1024 + n, 0.0f);
        }
        const float* re = freq + (2 * c) * ebene;
        const float* im = freq + (2 * c + 1) * ebene;
        for (std::int64_t f = bildVon; f < bildBis; ++f) {
            spek[0] = {re[f], 0.0f};
            for (std::int64_t b = 1; b < kZeilen; ++b)
                spek[b] = {re[b * kBilder + f], im[b * kBilder + f]};
            spek[kZeilen] = {0.0f, 0.0f};
            fft_->rueckwaerts();
            float* ziel = akku + (f + 2) * 1024;
            for (int i = 0; i < n; ++i)
                ziel[i] += t[i] * (1.0f / 64.0f) * hann_[i];
        }
        float* o = aus + c * kSeg;
        const float* z = zeit + c * kSeg;
        std::fill(o, o + von, 0.0f);
        for (std::int64_t s = von; s < bis; ++s)
            o[s] = akku[3584 + s] * invEnv_[s] + z[s];
        std::fill(o + bis, o + kSeg, 0.0f);
    }
}

SKIKern::SKIKern(const std::filesystem::path& modellURL) : SKIKern(SKIModell::laden(modellURL)) {}

SKIKern::SKIKern(std::unique_ptr<SKIModell> modell)
    : modell_(std::move(modell)), mix_(2 * kSeg), mag_(4 * ebene), freqF_(4 * ebene), zeitF_(2 * kSeg) {
    // The inputs keep raw pointers into mix_ and mag_, so these vectors must not be resized;
    // trenne refills them in place.
    eingabe_.push_back({"mix", mix_.data(), {1, 2, kSeg}});
    eingabe_.push_back({"mag", mag_.data(), {1, 4, kZeilen, kBilder}});
}

SKIKern::~SKIKern() = default;

void SKIKern::trenne(const float* fenster, float* aus) {
    std::memcpy(mix_.data(), fenster, 2 * kSeg * sizeof(float));
    fourier_.spektrum(fenster, mag_.data(), magVon_, magBis_);
    modell_->vorhersage(eingabe_);
    const SKIFeld* fo = modell_->ausgabe("freq_out");
    const SKIFeld* to = modell_->ausgabe("time_out");
    const auto leer = [] { return SKIFehler{SKIFehler::ModellLeer{"freq_out/time_out"}}; };
    if (!fo || !to || fo->schritte.size() < 4 || to->schritte.size() < 4) throw leer();
    // A densely packed freq_out passes the check exactly: 3 · 2,752,512 + 3 · 688,128 + 2,047 ·
    // 336 + 336 = 11,010,048 values. That sum is the highest offset only while no stride is
    // negative.
    const std::int64_t f1 = fo->schritte[1], f2 = fo->schritte[2], f3 = fo->schritte[3];
    const std::int64_t t1 = to->schritte[1], t2 = to->schritte[2];
    // Never read past the arrays, whatever strides a model reports.
    if (f1 < 0 || f2 < 0 || f3 < kBilder || t1 < 0 || t2 < 0 ||
        3 * f1 + 3 * f2 + (kZeilen - 1) * f3 + kBilder > fo->anzahl() || 3 * t1 + t2 + kSeg > to->anzahl())
        throw leer();
    const std::int64_t bilder = bildBis_ - bildVon_, stueck = bis_ - von_;
    for (int t = 0; t < 4; ++t) {
        for (int p = 0; p < 4; ++p)
            for (std::int64_t b = 0; b < kZeilen; ++b)
                fo->kopiere(t * f1 + p * f2 + b * f3 + bildVon_, bilder,
                            freqF_.data() + p * ebene + b * kBilder + bildVon_);
        to->kopiere(t * t1 + von_, stueck, zeitF_.data() + von_);
        to->kopiere(t * t1 + t2 + von_, stueck, zeitF_.data() + kSeg + von_);
        fourier_.rueck(freqF_.data(), zeitF_.data(), aus + t * 2 * kSeg, von_, bis_, bildVon_, bildBis_);
    }
}

void SKIKern::nurBereich(std::int64_t von, std::int64_t bis) noexcept {
    von_ = std::clamp<std::int64_t>(von, 0, kSeg);
    bis_ = std::clamp<std::int64_t>(bis, von_, kSeg);
    std::tie(bildVon_, bildBis_) = SKIFourier::bilderFuer(von_, bis_);
    if (!modell_) return;
    // The model may read more frames than are inverted: SKIKlassik answers [1, 7) with [0, 15)
    // because of its medians, and spektrum must fill all of those.
    const auto [a, e] = modell_->nurBilder(bildVon_, bildBis_);
    magVon_ = std::clamp<std::int64_t>(a, 0, kBilder);
    magBis_ = std::clamp<std::int64_t>(e, magVon_, kBilder);
}
