/*
 * Works out how loud a clip should be against the running music, levels it, and can shorten its
 * fading tail. ziel turns the music loudness into a target, vorbereiten passes that target to
 * SDJPegel, and sprache takes the same path with the fixed speech values. ausklangKuerzen edits a
 * clip in place and expects it to be levelled already, because it compares block levels directly
 * with the music's loudness.
 */
#include "main/autodj/SDJEinlage.h"

#include "main/djpult/SDJPegel.h"

#include <algorithm>
#include <cmath>
#include <vector>

float SDJEinlage::ziel(float musik, float duck, float vordergrund, float minimum) {
    const float m = std::isfinite(musik) ? musik : 0.0f;
    // The ceiling is applied last, so it wins even over a larger minimum. Music 0.2, duck 0.35 and
    // foreground 3 give 0.21, which a minimum of 0.22 lifts to 0.22.
    return std::min(std::max(vordergrund * duck * m, minimum), decke);
}

SDJStereo SDJEinlage::vorbereiten(const std::vector<float>& links, const std::vector<float>& rechts,
                                  float musik, float duck, float vordergrund, float minimum) {
    return SDJPegel::laut(links, rechts, ziel(musik, duck, vordergrund, minimum));
}

SDJStereo SDJEinlage::sprache(const std::vector<float>& mono, float musik) {
    return vorbereiten(mono, mono, musik, sprachDuck, sprachVordergrund, sprachBoden);
}

void SDJEinlage::ausklangKuerzen(SDJStereo& s, float musik, float duck) {
    if (!(musik > 0) || !std::isfinite(musik) || !(duck > 0)) return;
    constexpr std::size_t block = 441;
    const std::size_t n = std::min(s.links.size(), s.rechts.size());
    std::vector<float> pegel((n + block - 1) / block, 0.0f);
    for (std::size_t b = 0; b < pegel.size(); ++b) {
        double q = 0;
        const std::size_t bis = std::min(n, (b + 1) * block);
        for (std::size_t i = b * block; i < bis; ++i)
            q += double(s.links[i]) * s.links[i] + double(s.rechts[i]) * s.rechts[i];
        // Dividing by the real sample count of both channels keeps a short last block comparable
        // with the full ones.
        pegel[b] = static_cast<float>(std::sqrt(q / (2.0 * double(bis - b * block))));
    }
    if (pegel.empty()) return;
    const float spitze = *std::max_element(pegel.begin(), pegel.end());
    // Below 0.65 of the music's own level, the sound and the ducked music
    // together fall more than 3 dB under the music alone; the hit itself
    // (within 6 dB of its loudest part) always stays.
    const float schwelle = std::min(0.65f * musik, 0.5f * spitze);
    // The threshold is at most half the peak, so the loudest block reaches it and letzter marks
    // real sound.
    std::size_t letzter = 0;
    for (std::size_t b = 0; b < pegel.size(); ++b)
        if (pegel[b] >= schwelle) letzter = b;
    const std::size_t blende = 2205;
    const std::size_t ende = std::min(n, (letzter + 1) * block + blende);
    // Past this return ende is unclamped, so ende - blende is exactly the end of block letzter and
    // cannot underflow.
    if (ende >= n) return;
    for (std::size_t i = ende - blende; i < ende; ++i) {
        const auto g = static_cast<float>(double(ende - 1 - i) / double(blende - 1));
        s.links[i] *= g;
        s.rechts[i] *= g;
    }
    s.links.resize(ende);
    s.rechts.resize(ende);
}
