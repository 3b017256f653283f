#include "main/player/SPlayerTitel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace {

int64_t kapazitaetVon(int64_t frames) {
    return std::max<int64_t>(frames, 0);
}

constexpr std::size_t seite = 4096;
constexpr std::size_t grosseSeite = 2u << 20;
// More than any track can hold in memory (54 hours): the reservation is
// address space only, but a header's length is not trusted beyond this.
constexpr int64_t hoechstensFrames = int64_t{1} << 33;

std::size_t aufrunden(std::size_t n, std::size_t auf) {
    return (n + auf - 1) / auf * auf;
}

// Bytes of a channel of `frames` with its zeros on both sides.
std::size_t bytesFuer(int64_t frames) {
    const auto n = static_cast<std::size_t>(std::clamp<int64_t>(frames, 0, hoechstensFrames));
    const std::size_t b = (n + 2 * static_cast<std::size_t>(SPlayerTitel::rand)) * sizeof(float);
    // Large channels in whole large pages.
    return aufrunden(b, b >= grosseSeite ? grosseSeite : seite);
}

} // namespace

// A track's samples sit in large pages where the system gives them: a
// five-minute track is 100 MB, and touching it first in 4 KB pages costs a
// page fault every 512 samples, more than decoding a WAV file into it takes.
// Fresh pages are zero, so nothing is cleared by hand.
SPlayerTitel::Kanaele::Abbild SPlayerTitel::Kanaele::anlegen(int64_t frames, int64_t hoechstens) {
    Abbild a;
    const std::size_t noetig = bytesFuer(frames);
    std::size_t reserve = std::max(noetig, bytesFuer(hoechstens));
    for (;;) {
        // Inaccessible and uncounted until it is made usable.
        const std::size_t mehr = reserve >= grosseSeite ? grosseSeite : 0;
        void* p =
            ::mmap(nullptr, reserve + mehr, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p != MAP_FAILED) {
            auto* roh = static_cast<char*>(p);
            auto* anfang =
                reinterpret_cast<char*>(aufrunden(reinterpret_cast<std::uintptr_t>(roh), mehr ? mehr : 1));
            if (anfang > roh) ::munmap(roh, static_cast<std::size_t>(anfang - roh));
            if (char* ende = anfang + reserve; ende < roh + reserve + mehr)
                ::munmap(ende, static_cast<std::size_t>(roh + reserve + mehr - ende));
            a.basis = reinterpret_cast<float*>(anfang);
            a.reserviert = reserve;
            break;
        }
        // Less address space, down to what is needed now.
        if (reserve == noetig) throw std::bad_alloc();
        reserve = std::max(noetig, aufrunden(reserve / 2, seite));
    }
    ::madvise(a.basis, a.reserviert, MADV_HUGEPAGE);
    try {
        wachsen(a, frames);
    } catch (...) {
        freigeben(a);
        throw;
    }
    return a;
}

void SPlayerTitel::Kanaele::freigeben(Abbild& a) noexcept {
    if (a.basis) ::munmap(a.basis, a.reserviert);
    a = Abbild{};
}

void SPlayerTitel::Kanaele::wachsen(Abbild& a, int64_t frames) {
    const std::size_t noetig = bytesFuer(frames);
    if (noetig <= a.nutzbar) return;
    if (noetig > a.reserviert) {
        // Past the reservation: a new one, and the samples copied over.
        Abbild neu = anlegen(frames, static_cast<int64_t>(2 * noetig / sizeof(float)));
        std::memcpy(neu.basis, a.basis, a.nutzbar);
        freigeben(a);
        a = neu;
        return;
    }
    // Grows in steps, so a stream that arrives piece by piece does not
    // change the mapping for every piece.
    const std::size_t ziel = std::min(a.reserviert, std::max(noetig, 2 * a.nutzbar));
    if (::mprotect(reinterpret_cast<char*>(a.basis) + a.nutzbar, ziel - a.nutzbar, PROT_READ | PROT_WRITE) !=
        0)
        throw std::bad_alloc();
    a.nutzbar = ziel;
}

void SPlayerTitel::Kanaele::schrumpfen(Abbild& a, int64_t frames) noexcept {
    const std::size_t behalten = aufrunden(
        (static_cast<std::size_t>(std::max<int64_t>(frames, 0)) + 2 * static_cast<std::size_t>(rand)) *
            sizeof(float),
        seite);
    if (!a.basis || behalten >= a.reserviert) return;
    ::munmap(reinterpret_cast<char*>(a.basis) + behalten, a.reserviert - behalten);
    a.reserviert = behalten;
    a.nutzbar = std::min(a.nutzbar, behalten);
}

SPlayerTitel::Kanaele::Kanaele(int64_t frames, int64_t hoechstens) : kapazitaet_(kapazitaetVon(frames)) {
    l_ = anlegen(kapazitaet_, hoechstens);
    try {
        r_ = anlegen(kapazitaet_, hoechstens);
    } catch (...) {
        freigeben(l_);
        throw;
    }
}

SPlayerTitel::Kanaele::~Kanaele() {
    freigeben(l_);
    freigeben(r_);
}

SPlayerTitel::Kanaele::Kanaele(Kanaele&& k) noexcept
    : l_(std::exchange(k.l_, Abbild{})), r_(std::exchange(k.r_, Abbild{})),
      kapazitaet_(std::exchange(k.kapazitaet_, 0)) {}

SPlayerTitel::Kanaele& SPlayerTitel::Kanaele::operator=(Kanaele&& k) noexcept {
    if (this != &k) {
        freigeben(l_);
        freigeben(r_);
        l_ = std::exchange(k.l_, Abbild{});
        r_ = std::exchange(k.r_, Abbild{});
        kapazitaet_ = std::exchange(k.kapazitaet_, 0);
    }
    return *this;
}

void SPlayerTitel::Kanaele::reserviere(int64_t frames) {
    if (frames <= kapazitaet_) return;
    if (frames > hoechstensFrames) throw std::bad_alloc();
    wachsen(l_, frames);
    wachsen(r_, frames);
    kapazitaet_ = frames;
}

void SPlayerTitel::Kanaele::kuerze(int64_t frames) noexcept {
    frames = std::clamp<int64_t>(frames, 0, kapazitaet_);
    schrumpfen(l_, frames);
    schrumpfen(r_, frames);
    kapazitaet_ = frames;
}

SPlayerTitel::SPlayerTitel(int64_t frames) : SPlayerTitel(Kanaele(frames)) {}

SPlayerTitel::SPlayerTitel(Kanaele kanaele)
    : kanaele_(std::move(kanaele)), l(kanaele_.l()), r(kanaele_.r()), frames(kanaele_.kapazitaet()) {}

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
