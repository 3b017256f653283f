#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

// The largest magnitude of two channels as the bit pattern of a float. Without
// the sign, finite floats order as their bit patterns do and every NaN or
// infinity lies above them all, so one integer pass (eight lanes, which the
// compiler turns into vector code) finds the peak and any non-finite sample
// at once. Real-time safe.
namespace SBetrag {

inline constexpr std::uint32_t unendlich = 0x7f800000u;

inline std::uint32_t groesster(const float* l, const float* r, int m) noexcept {
    constexpr std::uint32_t ohneVorzeichen = 0x7fffffffu;
    std::array<std::uint32_t, 8> g{};
    int i = 0;
    for (; i + 8 <= m; i += 8)
        for (int k = 0; k < 8; ++k) {
            const auto a = std::bit_cast<std::uint32_t>(l[i + k]) & ohneVorzeichen;
            const auto b = std::bit_cast<std::uint32_t>(r[i + k]) & ohneVorzeichen;
            g[static_cast<std::size_t>(k)] = std::max(g[static_cast<std::size_t>(k)], std::max(a, b));
        }
    for (; i < m; ++i)
        g[0] = std::max({g[0], std::bit_cast<std::uint32_t>(l[i]) & ohneVorzeichen,
                         std::bit_cast<std::uint32_t>(r[i]) & ohneVorzeichen});
    return *std::max_element(g.begin(), g.end());
}

} // namespace SBetrag
