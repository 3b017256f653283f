#pragma once

#include "main/ki/SKITrenner.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// Turns a window kernel into a stream separator: input pushed in pieces of
// any length, overlapping windows every `hop` frames, from each window only a
// central stretch (left context `links`, right context `rechts`), neighbouring
// stretches cross-faded over `quer` frames, the stems handed to `senke` in
// order without gaps. Frame counts at the kernel's 44.1 kHz.
//
// Output channels everywhere: drums L, drums R, bass L, bass R, other L,
// other R, vocals L, vocals R.
//
// Threads: not thread-safe; one thread calls schiebe/abschliessen/
// zuruecksetzen, and senke and the kernel run inside those calls. No
// allocation after construction.
class SKIStrom {
public:
    // (eight blocks of n floats, first output frame, n); valid during the call.
    using Senke = std::function<void(const float* bloecke, std::int64_t start, std::int64_t n)>;

    static constexpr std::int64_t kap = 1048576;
    static constexpr std::int64_t maske = kap - 1;
    static constexpr std::int64_t stueck = 65536;

    // The kernel must outlive the stream. quer is even and smaller than
    // 2·rechts and 2·links. Tells the kernel the stretch it reads.
    SKIStrom(SKITrenner& kern, std::int64_t hop, std::int64_t rechts, std::int64_t quer = 4096);
    SKIStrom(const SKIStrom&) = delete;
    SKIStrom& operator=(const SKIStrom&) = delete;

    Senke senke;

    // Appends n frames; computes every window whose input is complete.
    void schiebe(const float* l, const float* r, std::int64_t n);
    // Computes the rest, the last window aligned to the end of the input.
    void abschliessen();
    void zuruecksetzen();

    std::int64_t eingangszahl() const noexcept { return eingang_; }
    std::int64_t ausgegeben() const noexcept { return fertigBis_; }
    std::int64_t fehler() const noexcept { return fehler_; }
    std::int64_t hop() const noexcept { return hop_; }
    std::int64_t rechts() const noexcept { return rechts_; }
    std::int64_t links() const noexcept { return seg_ - rechts_ - hop_; }

    // The cross-fade length a stream uses for these values.
    static std::int64_t querFuer(std::int64_t seg, std::int64_t hop, std::int64_t rechts,
                                 std::int64_t quer) noexcept;
    // The frames of each window (but the one that ends the input) that a
    // stream reads: its stretch with half a cross-fade either side.
    static std::pair<std::int64_t, std::int64_t> gelesen(std::int64_t seg, std::int64_t hop,
                                                         std::int64_t rechts, std::int64_t quer) noexcept;

private:
    void fensterRechnen(bool letztes);
    void bereichSetzen() noexcept;

    std::int64_t hop_, rechts_, quer_;
    SKITrenner& kern_;
    std::int64_t seg_;
    std::vector<float> histL_, histR_, fenster_, erg_, traeger_, traegerG_, aus_;
    std::int64_t eingang_ = 0, k_ = 0, fertigBis_ = 0, fehler_ = 0;
};
