#pragma once

#include <cstdint>
#include <vector>

// Converts one channel of a continuous stream between two integer sample
// rates by an exact rational factor u/d, with a Kaiser-windowed sinc
// polyphase filter designed for the pair. Output sample m stands for input
// time m·d/u, with no added delay.
//
// Threads: not thread-safe; no allocation after construction.
class SKINeuabtaster {
public:
    static constexpr std::int64_t maxBlock = 8192;

    // Throws SKIFehler (rateUnmoeglich with `von`) when either rate is below
    // 8,000 or u or d exceeds 1,000.
    SKINeuabtaster(int von, int nach);

    // Consumes n samples and writes every output that can be completed;
    // returns their number. Size aus with maxAusgabe(n).
    std::int64_t verarbeite(const float* ein, std::int64_t n, float* aus) noexcept;
    // Ends the stream: the remaining outputs, up to ⌈N·u/d⌉ in all.
    std::int64_t abschliessen(float* aus) noexcept;
    std::int64_t maxAusgabe(std::int64_t n) const noexcept { return n * u_ / d_ + 4; }
    void zuruecksetzen() noexcept;

    std::int64_t u() const noexcept { return u_; }
    std::int64_t d() const noexcept { return d_; }
    std::int64_t halb() const noexcept { return halb_; }

private:
    std::int64_t ausgeben(float* aus) noexcept;

    std::int64_t u_, d_, halb_;
    std::vector<float> koef_, puf_;
    std::int64_t kap_, basis_ = 0, laenge_ = 0, m_ = 0;
};
