#include "main/player/SPlayerTitel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <sys/mman.h>

namespace {

int64_t kapazitaetVon(int64_t frames) {
    return std::max<int64_t>(frames, 0);
}

// A track's samples in large pages where the system gives them: a
// five-minute track is 100 MB, and touching it first in 4 KB pages costs a
// page fault every 512 samples, more than decoding a WAV file into it takes.
// The hint goes in before the first write (the zeroing), so the pages are
// large from the start.
float* nullProben(std::size_t n) {
    auto* p = new float[n];
    constexpr std::uintptr_t gross = 2u << 20;
    const auto anfang = (reinterpret_cast<std::uintptr_t>(p) + gross - 1) & ~(gross - 1);
    const auto ende = reinterpret_cast<std::uintptr_t>(p + n) & ~(gross - 1);
    if (ende > anfang) ::madvise(reinterpret_cast<void*>(anfang), ende - anfang, MADV_HUGEPAGE);
    std::fill(p, p + n, 0.0f);
    return p;
}

} // namespace

SPlayerTitel::SPlayerTitel(int64_t frames)
    : basis_(nullProben(static_cast<std::size_t>(2 * (kapazitaetVon(frames) + 2 * rand)))),
      l(basis_.get() + rand), r(basis_.get() + kapazitaetVon(frames) + 3 * rand),
      frames(kapazitaetVon(frames)), kapazitaet_(kapazitaetVon(frames)) {}

SPlayerTitel::SPlayerTitel(const std::vector<float>& links, const std::optional<std::vector<float>>& rechts)
    : SPlayerTitel(static_cast<int64_t>(links.size())) {
    std::copy(links.begin(), links.end(), l);
    if (!rechts || rechts->empty()) {
        std::copy(links.begin(), links.end(), r);
        return;
    }
    const std::size_t letzter = rechts->size() - 1;
    for (std::size_t i = 0; i < links.size(); ++i)
        r[i] = (*rechts)[std::min(i, letzter)];
}

void SPlayerTitel::bereiteDezimiertVor() {
    if (dezimiert) return;
    const int64_t n = frames / 4;
    dezimiertBasis.reset(new float[static_cast<std::size_t>(n + 2056)]());
    float* d = dezimiertBasis.get() + 1024;
    for (int64_t i = 0; i < n; ++i) {
        const int64_t k = 4 * i;
        d[i] = (l[k] + l[k + 1] + l[k + 2] + l[k + 3] + r[k] + r[k + 1] + r[k + 2] + r[k + 3]) * 0.125f;
    }
    dezimiert = d;
}

int64_t SPlayerTitel::schlagAnzahl() const noexcept {
    if (!(periode > 0)) return 0;
    const double n = std::trunc((static_cast<double>(frames) - anker) / periode);
    // A grid damaged by outside values counts no beats rather than overflowing.
    if (!std::isfinite(n) || std::fabs(n) > 9e15) return 0;
    return static_cast<int64_t>(n) + 1;
}
