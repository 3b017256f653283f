/*
 * Splits stereo sound into centre and rest with overlapping spectral frames, and builds three
 * effects on that engine. Samples enter an input ring one at a time; each full hop turns the
 * newest 4096 of them into spectra, weights every bin by a smoothed mask and the voice band, and
 * adds the result to an output ring read 4096 samples later. The sample counter ties both rings
 * together. The effects set mode, strength and band, then feed their blocks through; the voice
 * reverb mixes its result back into the input.
 */
#include "main/klang/SMitteMaschine.h"

#include "main/klang/SZeitEffekte.h"
#include "main/klang/SoundKette.h"
#include "plattform/fft/SFft.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

float glaettung(float h) noexcept {
    // Smoothstep for inputs from 0 to 1: the ends map to themselves with zero slope, so the masks
    // and band edges built on it have no corners.
    return (3.0f - 2.0f * h) * h * h;
}

} // namespace

SMitteMaschine::SMitteMaschine(float fs)
    : fs_(fs), fftL_(std::make_unique<SFft>(N)), fftR_(std::make_unique<SFft>(N)) {
    fenster_.resize(N);
    for (int k = 0; k < N; ++k)
        fenster_[static_cast<size_t>(k)] =
            static_cast<float>(0.5 - 0.5 * std::cos(6.283185307179586 * k / static_cast<double>(N)));
    inL_.assign(ringMaske + 1, 0.0f);
    inR_.assign(ringMaske + 1, 0.0f);
    olaL_.assign(ringMaske + 1, 0.0f);
    olaR_.assign(ringMaske + 1, 0.0f);
    maske_.assign(bins, 0.0f);
    glatt_.assign(bins, 0.0f);
    bandGew_.assign(bins, 0.0f);
    setzeBand(200.0f, 12000.0f);
}

SMitteMaschine::~SMitteMaschine() = default;

// Weights each bin by its frequency. With b = 200 the weight is 0 up to 200 Hz, 0.5 at 250 Hz and
// 1 from 300 Hz; with o = 12000 it falls again above 12000 Hz and reaches 0 at 15600 Hz.
void SMitteMaschine::setzeBand(float b, float o) noexcept {
    for (int k = 0; k < bins; ++k) {
        const float f = static_cast<float>(k) * fs_ / static_cast<float>(N);
        float g;
        if (f <= b)
            g = 0.0f;
        else if (f < 1.5f * b)
            g = glaettung((f - b) / (0.5f * b));
        else
            g = 1.0f;
        if (f >= 1.3f * o)
            g = 0.0f;
        else if (f > o)
            g *= glaettung(1.0f - (f - o) / (0.3f * o));
        bandGew_[static_cast<size_t>(k)] = g;
    }
}

void SMitteMaschine::schritt(float& l, float& r) noexcept {
    const auto i = static_cast<size_t>(s_ & ringMaske);
    inL_[i] = l;
    inR_[i] = r;
    if (s_ >= N) {
        // The last frame covering this sample ended one step earlier, so its overlap sum is
        // complete. The slot must be cleared after reading, because later frames add to it when
        // the ring comes round.
        const auto a = static_cast<size_t>((s_ - N) & ringMaske);
        l = olaL_[a];
        r = olaR_[a];
        olaL_[a] = 0.0f;
        olaR_[a] = 0.0f;
    } else {
        l = 0.0f;
        r = 0.0f;
    }
    // The first frame runs at s_ = 4095, once N samples exist, and then every 1024 samples. It
    // must run before the counter moves on, since rahmen takes s_ as the newest sample.
    if (s_ + 1 >= N && (s_ + 1) % hop == 0) rahmen();
    ++s_;
}

void SMitteMaschine::rahmen() noexcept {
    const long long start = s_ - (N - 1);
    float* zl = fftL_->zeit();
    float* zr = fftR_->zeit();
    for (int j = 0; j < N; ++j) {
        const auto q = static_cast<size_t>((start + j) & ringMaske);
        zl[j] = inL_[q] * fenster_[static_cast<size_t>(j)];
        zr[j] = inR_[q] * fenster_[static_cast<size_t>(j)];
    }
    fftL_->vorwaerts();
    fftR_->vorwaerts();
    std::complex<float>* sl = fftL_->spektrum();
    std::complex<float>* sr = fftR_->spektrum();

    // Mask: a bin whose side is under 8 % of its centre counts fully as voice.
    const float t = (1.0f - schaerfe) * 0.75f + 0.22f;
    for (int k = 0; k < bins; ++k) {
        const std::complex<float> m = (sl[k] + sr[k]) * 0.5f;
        const std::complex<float> s = (sl[k] - sr[k]) * 0.5f;
        // The tiny addend avoids a division by zero in silent bins. With schaerfe 0.5, t is 0.595:
        // a side at 37.75 % of the centre gives q = 0.5 and a mask of 0.5, and from 67.5 % the
        // mask is 0.
        const float q =
            std::clamp((std::sqrt(std::norm(s) / (std::norm(m) + 0.000000000001f)) - 0.08f) / t, 0.0f, 1.0f);
        const float maske = 1.0f - glaettung(q);
        float& g = glatt_[static_cast<size_t>(k)];
        // Smoothing from frame to frame: the mask opens quickly (80 % of the way) and closes more
        // slowly (45 %), which softens flicker in single bins.
        g += (maske - g) * (maske > g ? 0.8f : 0.45f);
        maske_[static_cast<size_t>(k)] = g;
    }
    // Smoothing across frequency, on the half spectrum. The full spectrum's
    // mirror bins carry the same values, so bin N/2 sees bin N/2-1 on both
    // sides, and bin 1 ends as the mean of its smoothed value and its
    // unsmoothed mirror.
    float vorher = maske_[0];
    // The loop overwrites the bins in place, so the raw value of bin 1 is kept here for the
    // averaging afterwards, just as vorher keeps the raw left neighbour.
    const float eins = maske_[1];
    for (int k = 1; k < bins; ++k) {
        const float selbst = maske_[static_cast<size_t>(k)];
        const float naechster = k + 1 < bins ? maske_[static_cast<size_t>(k + 1)] : vorher;
        maske_[static_cast<size_t>(k)] = 0.25f * vorher + 0.5f * selbst + 0.25f * naechster;
        vorher = selbst;
    }
    maske_[1] = (maske_[1] + eins) * 0.5f;

    for (int k = 0; k < bins; ++k) {
        const float p = maske_[static_cast<size_t>(k)] * bandGew_[static_cast<size_t>(k)];
        const std::complex<float> m = (sl[k] + sr[k]) * 0.5f;
        if (modus == Modus::nurStimme) {
            // Fades each channel towards the masked centre; at staerke 1 both channels carry the
            // same mono voice.
            sl[k] += staerke * (p * m - sl[k]);
            sr[k] += staerke * (p * m - sr[k]);
        } else {
            const float p2 = p * staerke;
            // Subtracts the centre and also lowers what remains in the bin, by up to 45 %. With p2
            // = 1, a side part of 0.2 comes out as 0.11.
            sl[k] = (1.0f - 0.45f * p2) * (sl[k] - p2 * m);
            sr[k] = (1.0f - 0.45f * p2) * (sr[k] - p2 * m);
        }
    }
    fftL_->rueckwaerts();
    fftR_->rueckwaerts();
    // 1/4096 for the transform, 2/3 for the summed squared windows.
    constexpr float skala = 1.0f / 6144.0f;
    for (int j = 0; j < N; ++j) {
        const auto a = static_cast<size_t>((start + j) & ringMaske);
        const float w = fenster_[static_cast<size_t>(j)] * skala;
        olaL_[a] += zl[j] * w;
        olaR_[a] += zr[j] * w;
    }
}

namespace {

void maschineProzess(SMitteMaschine& m, float* l, float* r, int n) noexcept {
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(l[i]) || !std::isfinite(r[i])) l[i] = r[i] = 0.0f;
        m.schritt(l[i], r[i]);
    }
}

void stelle(SMitteMaschine& m, const SEffekt::Parameter& p) noexcept {
    m.staerke = p[0];
    // The default 0.5 for both gives a band from 200 Hz to 11000 Hz. Each call recomputes the
    // weights of all bins.
    m.setzeBand(p[1] * 200.0f + 100.0f, p[2] * 10000.0f + 6000.0f);
    m.schaerfe = p[3];
}

} // namespace

SKaraoke::SKaraoke(float fs) : SEffekt(fs), m_(fs) {
    m_.modus = SMitteMaschine::Modus::karaoke;
    p_ = {1.0f, 0.5f, 0.5f, 0.5f};
    aktualisiere();
}

void SKaraoke::aktualisiere() noexcept {
    stelle(m_, p_);
}

void SKaraoke::prozess(float* l, float* r, int n) noexcept {
    maschineProzess(m_, l, r, n);
}

SNurStimme::SNurStimme(float fs) : SEffekt(fs), m_(fs) {
    m_.modus = SMitteMaschine::Modus::nurStimme;
    p_ = {1.0f, 0.5f, 0.5f, 0.5f};
    aktualisiere();
}

void SNurStimme::aktualisiere() noexcept {
    stelle(m_, p_);
}

void SNurStimme::prozess(float* l, float* r, int n) noexcept {
    maschineProzess(m_, l, r, n);
}

SStimmenHall::SStimmenHall(float fs)
    : SEffekt(fs), stimme_(fs), hall_(std::make_unique<SHall>(fs)), vin_(SoundKette::maxBloecke),
      tl_(SoundKette::maxBloecke), tr_(SoundKette::maxBloecke) {
    stimme_.modus = SMitteMaschine::Modus::nurStimme;
    stimme_.staerke = 1.0f;
    stimme_.schaerfe = 0.5f;
    stimme_.setzeBand(180.0f, 12000.0f);
    p_ = {0.6f, 0.45f, 0.8f, 0.6f};
    aktualisiere();
}

SStimmenHall::~SStimmenHall() = default;

void SStimmenHall::aktualisiere() noexcept {
    // The hall's fourth value stays at 1; p_[3] takes effect in prozess as the amount added.
    const float hall[] = {p_[0], p_[1], p_[2], 1.0f};
    hall_->setze(hall);
}

void SStimmenHall::prozess(float* l, float* r, int n) noexcept {
    const int m = std::min(n, SoundKette::maxBloecke);
    for (int i = 0; i < m; ++i) {
        if (!std::isfinite(l[i]) || !std::isfinite(r[i])) l[i] = r[i] = 0.0f;
        // schritt overwrites its arguments, so it works on copies and the input stays intact for
        // the final sum.
        float a = l[i], b = r[i];
        stimme_.schritt(a, b);
        const float v = (a + b) * 0.5f;
        vin_[static_cast<size_t>(i)] = v;
        tl_[static_cast<size_t>(i)] = v;
        tr_[static_cast<size_t>(i)] = v;
    }
    hall_->prozess(tl_.data(), tr_.data(), m);
    const float menge = p_[3] * 1.6f;
    for (int i = 0; i < m; ++i) {
        // Subtracting the voice that went in leaves what the hall changed. The input itself is not
        // delayed, so the reverberation follows it by the engine's 4096 samples, about 85 ms at 48
        // kHz. The default p_[3] = 0.6 gives a factor of 0.96.
        l[i] += (tl_[static_cast<size_t>(i)] - vin_[static_cast<size_t>(i)]) * menge;
        r[i] += (tr_[static_cast<size_t>(i)] - vin_[static_cast<size_t>(i)]) * menge;
    }
}
