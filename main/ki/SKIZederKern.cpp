/*
 * Extracts vocals from a stereo window by masking its spectrogram. The window is transformed into
 * rows that interleave the channels, the model predicts a complex mask per band, and overlapping
 * bands are averaged back onto the rows. The masked rows are then inverted by overlap-add, and
 * subtracting the vocals from the input gives the accompaniment. Work buffers are members reused
 * from window to window, so calls on one instance must not overlap.
 */
#include "main/ki/SKIZederKern.h"

#include "main/ki/SKIKonfig.h"
#include "plattform/fft/SFft.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace {
constexpr std::int64_t kSeg = SKIZeder::seg, kBilder = SKIZeder::bilder, kIndizes = SKIZeder::indizes,
                       kBaender = SKIZeder::baender, kLang = SKIZeder::lang;
constexpr int kN = SKIZeder::nfft;
} // namespace

// Neighbouring bands overlap: rows 8 to 13 belong to the first two. The lengths must add up to
// baender, 3958, because the mask loop indexes the concatenated rows by that count, and the last
// band must end at row 2049.
const std::array<std::pair<int, int>, 60> SKIZeder::laeufe{{
    {0, 14},     {8, 12},     {14, 12},    {20, 12},    {26, 12},    {32, 12},    {38, 12},    {44, 12},
    {50, 12},    {56, 12},    {62, 12},    {68, 12},    {74, 12},    {80, 12},    {86, 12},    {92, 14},
    {98, 14},    {106, 14},   {112, 18},   {120, 18},   {130, 18},   {138, 20},   {148, 20},   {158, 22},
    {168, 26},   {180, 26},   {194, 26},   {206, 30},   {220, 32},   {236, 34},   {252, 38},   {270, 40},
    {290, 40},   {310, 44},   {330, 48},   {354, 52},   {378, 56},   {406, 58},   {434, 62},   {464, 66},
    {496, 72},   {530, 78},   {568, 82},   {608, 88},   {650, 94},   {696, 100},  {744, 108},  {796, 114},
    {852, 122},  {910, 132},  {974, 142},  {1042, 152}, {1116, 160}, {1194, 172}, {1276, 186}, {1366, 198},
    {1462, 210}, {1564, 226}, {1672, 244}, {1790, 260},
}};

const std::vector<std::int32_t>& SKIZeder::freqIndex() {
    // Built once on first use. Band 0 fills entries 0 to 13 with rows 0 to 13, so entry 14 holds
    // row 8, the start of band 1.
    static const std::vector<std::int32_t> idx = [] {
        std::vector<std::int32_t> v;
        for (auto [erste, anzahl] : laeufe)
            for (int i = 0; i < anzahl; ++i)
                v.push_back(erste + i);
        return v;
    }();
    return idx;
}

const std::vector<float>& SKIZeder::nenner() {
    static const std::vector<float> n = [] {
        std::vector<float> v(kIndizes, 0.0f);
        // Row 8, for example, lies in two bands and gets 2.
        for (auto r : freqIndex())
            v[r] += 1.0f;
        for (auto& x : v)
            x = std::max(x, 1e-8f);
        return v;
    }();
    return n;
}

std::int64_t SKIZederStrom::hopWaehlen(double rechenzeit) noexcept {
    // NaN would compare as not slower, hence the separate finiteness test. Exactly 0.6 still takes
    // the normal step.
    return !std::isfinite(rechenzeit) || rechenzeit > langsamAb ? hopSparsam : hop;
}

SKIZederFourier::SKIZederFourier()
    : fft_(std::make_unique<SFft>(kN)), hann_(kN), invEnv_(kSeg), pad_(kLang), akku_(kLang),
      summe_(kIndizes * kBilder * 2) {
    for (int i = 0; i < kN; ++i)
        hann_[i] = float(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / kN));
    std::vector<double> summe(kLang, 0.0);
    // Sums the squared window over all frames, since the Hann is applied once before the forward
    // and again after the inverse transform. The last frame starts at 350 · 441 = 154350 and ends
    // at 156398, exactly lang.
    for (std::int64_t f = 0; f < kBilder; ++f)
        for (int i = 0; i < kN; ++i) {
            const std::int64_t s = f * SKIZeder::hop + i;
            if (s < kLang) summe[s] += double(hann_[i]) * hann_[i];
        }
    // Skips the 1024 padded samples, so invEnv_ is indexed like the output window.
    for (std::int64_t s = 0; s < kSeg; ++s)
        invEnv_[s] = float(1.0 / std::max(summe[s + 1024], 1e-11));
}

SKIZederFourier::~SKIZederFourier() = default;

void SKIZederFourier::spektrum(const float* fenster, float* spek) noexcept {
    float* pad = pad_.data();
    float* zeit = fft_->zeit();
    const std::complex<float>* x = fft_->spektrum();
    for (int c = 0; c < 2; ++c) {
        const float* e = fenster + c * kSeg;
        // Mirrors the signal at both ends without repeating the edge sample: pad[1023] is e[1] and
        // pad[155374] is e[154348], the last but one.
        for (int j = 0; j < 1024; ++j)
            pad[j] = e[1024 - j];
        std::memcpy(pad + 1024, e, kSeg * sizeof(float));
        for (int j = 0; j < 1024; ++j)
            pad[155374 + j] = e[154348 - j];
        for (std::int64_t t = 0; t < kBilder; ++t) {
            const float* q = pad + t * SKIZeder::hop;
            for (int i = 0; i < kN; ++i)
                zeit[i] = q[i] * hann_[i];
            fft_->vorwaerts();
            for (std::int64_t b = 0; b < 1024; ++b) {
                // The row is bin · 2 + channel, so bin 3 of the right channel is row 7.
                float* z = spek + ((b * 2 + c) * kBilder + t) * 2;
                z[0] = x[b].real();
                // The lowest and highest bins of a real signal are real, so their imaginary parts
                // are written as zero.
                z[1] = b == 0 ? 0.0f : x[b].imag();
            }
            float* z = spek + ((2048 + c) * kBilder + t) * 2;
            z[0] = x[1024].real();
            z[1] = 0.0f;
        }
    }
}

// summe_ serves twice: first it collects the band masks per row, then it holds the masked
// spectrum, from which each channel is inverted.
void SKIZederFourier::stimme(const float* spek, const float* masken, float* aus) noexcept {
    float* summe = summe_.data();
    std::fill(summe_.begin(), summe_.end(), 0.0f);
    const auto& idx = SKIZeder::freqIndex();
    const auto& nenner = SKIZeder::nenner();
    for (std::int64_t i = 0; i < kBaender; ++i) {
        // Several bands may add to the same row, so the buffer has to start at zero.
        float* z = summe + std::int64_t(idx[i]) * kBilder * 2;
        const float* m = masken + i * kBilder * 2;
        for (std::int64_t k = 0; k < kBilder * 2; ++k)
            z[k] += m[k];
    }
    for (std::int64_t r = 0; r < kIndizes; ++r) {
        const float teiler = nenner[r];
        for (std::int64_t t = 0; t < kBilder; ++t) {
            float* z = summe + (r * kBilder + t) * 2;
            const float* s = spek + (r * kBilder + t) * 2;
            // The mean mask is read out first because the complex product overwrites it in place.
            const float mr = z[0] / teiler, mi = z[1] / teiler;
            z[0] = mr * s[0] - mi * s[1];
            z[1] = mr * s[1] + mi * s[0];
        }
    }
    // Clears rows 0 and 1, bin 0 of both channels, so the vocals carry no constant offset; after
    // the subtraction in trenne it stays in the accompaniment.
    std::fill(summe, summe + 2 * kBilder * 2, 0.0f);
    std::complex<float>* x = fft_->spektrum();
    const float* zeit = fft_->zeit();
    float* akku = akku_.data();
    for (int c = 0; c < 2; ++c) {
        std::fill(akku_.begin(), akku_.end(), 0.0f);
        for (std::int64_t t = 0; t < kBilder; ++t) {
            for (std::int64_t b = 0; b < 1024; ++b) {
                const float* z = summe + ((b * 2 + c) * kBilder + t) * 2;
                x[b] = {z[0], b == 0 ? 0.0f : z[1]};
            }
            x[1024] = {summe[((2048 + c) * kBilder + t) * 2], 0.0f};
            fft_->rueckwaerts();
            float* ziel = akku + t * SKIZeder::hop;
            for (int i = 0; i < kN; ++i)
                ziel[i] += zeit[i] * (1.0f / 2048.0f) * hann_[i];
        }
        float* o = aus + c * kSeg;
        // Drops the leading padding and divides by the summed squared window, which undoes the
        // gain of the overlapping frames.
        for (std::int64_t s = 0; s < kSeg; ++s)
            o[s] = akku[1024 + s] * invEnv_[s];
    }
}

SKIZederKern::SKIZederKern(const std::filesystem::path& modellURL)
    : SKIZederKern(SKIModell::laden(modellURL)) {}

SKIZederKern::SKIZederKern(std::unique_ptr<SKIModell> modell)
    : modell_(std::move(modell)), spek_(kIndizes * kBilder * 2), masken_(kBaender * kBilder * 2) {
    // The model input points into spek_, which must therefore not be resized; refilling it in
    // place supplies the next window.
    eingabe_.push_back({"spek", spek_.data(), {1, kIndizes, kBilder, 2}});
}

SKIZederKern::~SKIZederKern() = default;

void SKIZederKern::stimme(const float* fenster, float* aus) {
    const auto start = std::chrono::steady_clock::now();
    fourier_.spektrum(fenster, spek_.data());
    modell_->vorhersage(eingabe_);
    const SKIFeld* m = modell_->ausgabe("masken");
    const auto leer = [] { return SKIFehler{SKIFehler::ModellLeer{"masken"}}; };
    if (!m || m->schritte.size() < 3 || m->anzahl() < kBaender * kBilder * 2) throw leer();
    // The last three strides address band, frame and re/im; leading dimensions stay at index 0.
    const std::size_t d = m->schritte.size();
    const std::int64_t sb = m->schritte[d - 3], st = m->schritte[d - 2], sp = m->schritte[d - 1];
    // Checks the highest index once for the whole copy. Tightly packed, the strides are 702, 2 and
    // 1, and the highest index is 2778515 of 2778516 values.
    if (sb < 0 || st < 0 || sp < 0 || (kBaender - 1) * sb + (kBilder - 1) * st + sp >= m->anzahl())
        throw leer();
    float* ziel = masken_.data();
    for (std::int64_t i = 0; i < kBaender; ++i)
        for (std::int64_t t = 0; t < kBilder; ++t)
            for (std::int64_t p = 0; p < 2; ++p)
                m->kopiere(i * sb + t * st + p * sp, 1, ziel++);
    fourier_.stimme(spek_.data(), masken_.data(), aus);
    // Reached on success; after a throw the previous time remains.
    letzteRechenzeit_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void SKIZederKern::trenne(const float* fenster, float* aus) {
    // The first four channels, drums and bass, stay silent; the other four are overwritten below.
    std::fill(aus, aus + 4 * kSeg, 0.0f);
    float* stimmeAus = aus + 6 * kSeg;
    stimme(fenster, stimmeAus);
    float* rest = aus + 4 * kSeg;
    // Input and stems both store left then right, so one loop covers both channels. The vocals
    // must be complete before this subtraction.
    for (std::int64_t i = 0; i < 2 * kSeg; ++i)
        rest[i] = fenster[i] - stimmeAus[i];
}
