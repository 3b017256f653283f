/*
 * Converts float stems to 16-bit rows and measures how closely the four rows add up to the track.
 * Floats are written through zeiger() first; fertig() then hands each pair of rows to setzeStem(),
 * which finds one peak over both channels and derives the step from it. Both channels must share
 * that step, since zeile() looks it up by stem alone. With a usable track, stem 2 gets no integers
 * and is computed on reading.
 */
#include "main/ki/SPlayerStems.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

SPlayerStems::SPlayerStems(std::int64_t frames) : SPlayerStems(frames, SStemTitel{}) {}

// The track is used only if it is held, has this frame count and offers both channels; otherwise
// rest_ stays empty and eight rows are allocated. rest_ must be initialised before basis_, because
// zeilen() reads it to size the allocation.
SPlayerStems::SPlayerStems(std::int64_t frames, const SStemTitel& rest)
    : frames_(frames < 0 ? 0 : frames), strich_(frames_ + 2 * rand),
      rest_(rest.halter && rest.frames == frames_ && rest.l && rest.r
                ? SStemTitel{rest.halter, rest.frames, rest.l, rest.r, std::nullopt}
                : SStemTitel{}),
      // calloc: zeroed pages that cost memory only when written.
      basis_(static_cast<std::int16_t*>(
          std::calloc(static_cast<std::size_t>(zeilen() * strich_), sizeof(std::int16_t)))) {
    if (!basis_) throw std::bad_alloc();
    schritt_.fill(schrittFuer(0.0f));
}

float SPlayerStems::schrittFuer(float spitze) noexcept {
    if (!std::isfinite(spitze)) spitze = 0.0f;
    return std::max(spitze, 1e-6f) / 32767.0f;
}

float SPlayerStems::spitze(const float* x, std::int64_t n) noexcept {
    float s = 0.0f;
    for (std::int64_t i = 0; i < n; ++i)
        if (std::isfinite(x[i])) s = std::max(s, std::abs(x[i]));
    return s;
}

std::int16_t SPlayerStems::quantisiere(float x, float kehrwert) noexcept {
    float v = x * kehrwert;
    v = std::isfinite(v) ? std::clamp(v, -32767.0f, 32767.0f) : 0.0f;
    return std::int16_t(std::lrint(v));
}

void SPlayerStems::setzeStem(int s, const float* l, const float* r) noexcept {
    // A peak of 0.5 gives the step 0.5 / 32,767, so 0.5 becomes 32,767 and −0.5 becomes −32,767.
    const float schritt = schrittFuer(std::max(spitze(l, frames_), spitze(r, frames_)));
    schritt_[std::size_t(s)] = schritt;
    const float kehrwert = 1.0f / schritt;
    for (int k = 0; k < 2; ++k) {
        const float* x = k == 0 ? l : r;
        std::int16_t* q = roh(s, k);
        for (std::int64_t i = 0; i < frames_; ++i)
            q[i] = quantisiere(x[i], kehrwert);
    }
}

double SPlayerStems::rekonstruktionDB(const SStemTitel& titel) const {
    if (frames_ < 1 || titel.frames != frames_ || !titel.l || !titel.r) return 0.0;
    constexpr std::int64_t block = 65536;
    std::vector<float> kratz(block);
    double fehler = 0.0, signal = 0.0;
    for (int k = 0; k < 2; ++k) {
        const float* spur = k == 0 ? titel.l : titel.r;
        const SStemZeile s0 = zeile(0, k), s1 = zeile(1, k), s2 = zeile(2, k), s3 = zeile(3, k);
        for (std::int64_t a = 0; a < frames_; a += block) {
            const std::int64_t n = std::min(block, frames_ - a);
            float eBlock = 0.0f, sBlock = 0.0f;
            for (std::int64_t i = 0; i < n; ++i) {
                const std::int64_t j = a + i;
                kratz[i] = s0[j] + s1[j] + s2[j] + s3[j] - spur[j];
                // Squares are summed in float within one block only, then added to the double
                // totals, which limits the rounding error on long tracks.
                eBlock += kratz[i] * kratz[i];
                sBlock += spur[j] * spur[j];
            }
            fehler += eBlock;
            signal += sBlock;
        }
    }
    return 10.0 * std::log10((fehler + 1e-30) / (signal + 1e-30));
}

SPlayerStemsBau::SPlayerStemsBau(std::int64_t frames) : frames_(frames < 0 ? 0 : frames) {
    for (auto& z : zeilen_)
        z.assign(static_cast<std::size_t>(frames_), 0.0f);
}

std::shared_ptr<SPlayerStems> SPlayerStemsBau::fertig() {
    return fertig(SStemTitel{});
}

std::shared_ptr<SPlayerStems> SPlayerStemsBau::fertig(const SStemTitel& rest) {
    auto stems = std::make_shared<SPlayerStems>(frames_, rest);
    for (int s = 0; s < 4; ++s) {
        if (s != 2 || !stems->restAbgeleitet()) stems->setzeStem(s, zeiger(s, 0), zeiger(s, 1));
        // Swapping with an empty vector releases the memory at once; clear() would keep the
        // capacity.
        std::vector<float>().swap(zeilen_[std::size_t(2 * s)]);
        std::vector<float>().swap(zeilen_[std::size_t(2 * s + 1)]);
    }
    frames_ = 0;
    return stems;
}
