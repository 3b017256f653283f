/*
 * Feeds a decoded stereo track block by block through SKIStrom and gathers the four separated
 * stems as floats in an SPlayerStemsBau. The stream hands results back through its sink, which
 * writes straight into that buffer at the position given. Once the stream is closed, stem 2 can be
 * replaced by a remainder, and trenne then turns the floats into the finished stems.
 */
#include "main/ki/SPlayerStemsTrennung.h"

#include "main/ki/SKIStrom.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace {

// Infinity and NaN (exponent bits all ones) become 0.
void zaehmen(float* x, std::int64_t n) noexcept {
    for (std::int64_t i = 0; i < n; ++i) {
        float v = std::clamp(x[i], -16.0f, 16.0f);
        // Tests x[i], not v: the clamp has already turned an infinity into 16, while a NaN passes
        // through it.
        if ((std::bit_cast<std::uint32_t>(x[i]) & 0x7F800000u) == 0x7F800000u) v = 0.0f;
        x[i] = v;
    }
}

} // namespace

std::shared_ptr<SPlayerStems> SPlayerStemsTrennung::trenne(const SStemTitel& titel, SKITrenner& kern,
                                                           std::int64_t hop, std::int64_t rechts,
                                                           std::int64_t quer, SPlayerStemsRest rest,
                                                           const std::function<void(double)>& fortschritt,
                                                           const std::function<bool()>& abbruch) {
    auto bau = trenneGleitkomma(titel, kern, hop, rechts, quer, rest, fortschritt, abbruch);
    if (!bau) return nullptr;
    // A remainder is kept as such: the track minus the three others.
    auto stems = rest == SPlayerStemsRest::differenz ? bau->fertig(titel) : bau->fertig();
    if (fortschritt) fortschritt(1.0);
    return stems;
}

std::unique_ptr<SPlayerStemsBau>
SPlayerStemsTrennung::trenneGleitkomma(const SStemTitel& titel, SKITrenner& kern, std::int64_t hop,
                                       std::int64_t rechts, std::int64_t quer, SPlayerStemsRest rest,
                                       const std::function<void(double)>& fortschritt,
                                       const std::function<bool()>& abbruch) {
    const std::int64_t frames = titel.frames;
    if (frames <= 0 || !titel.l || !titel.r) return nullptr;
    auto bau = std::make_unique<SPlayerStemsBau>(frames);
    SKIStrom strom(kern, hop, rechts, quer);
    SPlayerStemsBau* ziel = bau.get();
    // A delivery holds eight runs of n samples, left and right for each stem in turn: j = 5 goes
    // to stem 2, right channel.
    strom.senke = [ziel, frames](const float* b, std::int64_t start, std::int64_t n) {
        // A delivery reaching outside the track is dropped whole, since the copy below has no
        // bounds of its own.
        if (start < 0 || start + n > frames) return;
        for (int j = 0; j < 8; ++j)
            std::memcpy(ziel->zeiger(j / 2, j % 2) + start, b + j * n, std::size_t(n) * 4);
    };
    std::vector<float> l(blockgroesse), r(blockgroesse);
    for (std::int64_t pos = 0; pos < frames;) {
        if (abbruch && abbruch()) return nullptr;
        const std::int64_t n = std::min(frames - pos, blockgroesse);
        // Copies, because zaehmen changes samples in place and the track must stay as it is.
        std::memcpy(l.data(), titel.l + pos, std::size_t(n) * 4);
        std::memcpy(r.data(), titel.r + pos, std::size_t(n) * 4);
        zaehmen(l.data(), n);
        zaehmen(r.data(), n);
        strom.schiebe(l.data(), r.data(), n);
        pos += n;
        // Counts frames delivered, not fed in, so progress lags behind pos.
        if (fortschritt) fortschritt(double(strom.ausgegeben()) * 0.98 / double(frames));
    }
    if (abbruch && abbruch()) return nullptr;
    // Must precede the remainder, which reads stems 0, 1 and 3 over the full length.
    strom.abschliessen();
    if (rest == SPlayerStemsRest::differenz) {
        for (int k = 0; k < 2; ++k) {
            const float* spur = k == 0 ? titel.l : titel.r;
            float* o = bau->zeiger(2, k);
            const float* d = bau->zeiger(0, k);
            const float* b = bau->zeiger(1, k);
            const float* v = bau->zeiger(3, k);
            for (std::int64_t i = 0; i < frames; ++i) {
                // Float sums depend on their order, so regrouping can change the last bits. With
                // 0.25, 0.125 and 0.0625 against a track sample of 0.5, 0.0625 remains.
                float s = d[i] + b[i];
                s = s + v[i];
                o[i] = spur[i] - s;
            }
        }
    }
    return bau;
}
