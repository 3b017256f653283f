/*
 * Keeps one stereo ring of past frames that several callers share. nimm writes the first block
 * offered under a new serial and only compares later offers under the same one; hole copies a
 * stretch out into a caller's ring. Frames carry absolute numbers that keep growing, and a number
 * modulo the capacity gives its slot. Until bereiten has run the capacity is 0 and nimm refuses.
 */
#include "main/klang/SVerlaufTeiler.h"

#include <algorithm>
#include <cassert>
#include <cstring>

void SVerlaufTeiler::bereiten() {
    if (kap_.load(std::memory_order_relaxed) > 0) return;
    const int kap = static_cast<int>(sekunden * static_cast<double>(fs_)) + 64;
    l_.reset(new float[static_cast<std::size_t>(kap)]());
    r_.reset(new float[static_cast<std::size_t>(kap)]());
    // Stored last with release, so a thread that reads this capacity through kapazitaet also sees
    // both buffers allocated.
    kap_.store(kap, std::memory_order_release);
}

namespace {

// The pieces of `n` frames from ring position `pos` on, split where the ring wraps.
template <class F> void stuecke(int kap, int pos, int n, F&& f) {
    // With kap 10, pos 8 and n 5, f gets (8, 2) and then (0, 3); pos must lie in [0, kap).
    while (n > 0) {
        const int k = std::min(n, kap - pos);
        f(pos, k);
        n -= k;
        pos += k;
        if (pos == kap) pos = 0;
    }
}

} // namespace

bool SVerlaufTeiler::nimm(std::int64_t block, const float* l, const float* r, int n,
                          std::int64_t& ab) noexcept {
    const int kap = kapazitaet();
    if (kap <= 0 || n <= 0 || n > kap) return false;
    if (block != block_) {
        block_ = block;
        blockAb_ = ende_;
        blockN_ = n;
        int von = 0;
        stuecke(kap, static_cast<int>(ende_ % kap), n, [&](int p, int k) {
            std::memcpy(l_.get() + p, l + von, sizeof(float) * static_cast<std::size_t>(k));
            std::memcpy(r_.get() + p, r + von, sizeof(float) * static_cast<std::size_t>(k));
            von += k;
        });
        ende_ += n;
        ab = blockAb_;
        return true;
    }
    if (n != blockN_) return false;
    bool gleich = true;
    int von = 0;
    stuecke(kap, static_cast<int>(blockAb_ % kap), n, [&](int p, int k) {
        gleich = gleich &&
                 std::memcmp(l_.get() + p, l + von, sizeof(float) * static_cast<std::size_t>(k)) == 0 &&
                 std::memcmp(r_.get() + p, r + von, sizeof(float) * static_cast<std::size_t>(k)) == 0;
        von += k;
    });
    // On a mismatch the first block stays in the history and ab is left untouched.
    if (!gleich) return false;
    ++geteilt_;
    ab = blockAb_;
    return true;
}

bool SVerlaufTeiler::haelt(std::int64_t ab, std::int64_t bis) const noexcept {
    // With ende_ 1000 and a capacity of 600, frame 400 is the oldest still held.
    return ab <= bis && bis <= ende_ && ende_ - ab <= kapazitaet();
}

void SVerlaufTeiler::hole(std::int64_t ab, std::int64_t bis, float* ringL, float* ringR, int kap,
                          int pos) const noexcept {
    const int eigene = kapazitaet();
    const auto n = static_cast<int>(bis - ab);
    assert(n <= kap && haelt(ab, bis));
    if (n <= 0 || eigene <= 0) return;
    // For pos 3, n 5 and kap 10 the copy starts at slot 8; one addition is enough because n <=
    // kap.
    int ziel = pos - n;
    if (ziel < 0) ziel += kap;
    int quelle = static_cast<int>(ab % eigene);
    // Both rings wrap, each at its own length.
    int rest = n;
    while (rest > 0) {
        const int k = std::min({rest, kap - ziel, eigene - quelle});
        std::memcpy(ringL + ziel, l_.get() + quelle, sizeof(float) * static_cast<std::size_t>(k));
        std::memcpy(ringR + ziel, r_.get() + quelle, sizeof(float) * static_cast<std::size_t>(k));
        rest -= k;
        ziel += k;
        quelle += k;
        if (ziel == kap) ziel = 0;
        if (quelle == eigene) quelle = 0;
    }
}
