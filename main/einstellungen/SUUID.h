#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// A 128-bit identifier in the usual 8-4-4-4-12 text form. Fresh ones are
// random (version 4) from libsodium's generator.
struct SUUID {
    std::array<std::uint8_t, 16> bytes{};

    static SUUID neu();
    // Accepts upper- and lower-case hex digits in the hyphenated form only.
    static std::optional<SUUID> ausText(std::string_view text);
    // 36 characters, upper-case hex.
    std::string text() const;

    bool operator==(const SUUID&) const = default;
};

// Entries are looked up by id (plug-in instances, chain slots).
template <> struct std::hash<SUUID> {
    std::size_t operator()(const SUUID& u) const noexcept {
        std::size_t h = 0;
        for (std::uint8_t b : u.bytes)
            h = h * 131 + b;
        return h;
    }
};
