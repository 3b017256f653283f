#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

// A recorded key binding as every owner of global keys stores it: the macOS
// virtual key code, the Carbon modifier mask (⌘ 0x100, ⇧ 0x200, ⌥ 0x800,
// ⌃ 0x1000) and the character the key shows. Plain value; equal when all
// three fields are equal.
struct TastenKuerzel {
    std::uint32_t taste = 0;
    std::uint32_t modifikatoren = 0;
    std::string zeichen;
    bool operator==(const TastenKuerzel&) const = default;

    // Modifier glyphs ⌃⌥⇧⌘ (each when set) followed by zeichen.
    std::string text() const {
        std::string t;
        if (modifikatoren & 0x1000) t += "⌃";
        if (modifikatoren & 0x800) t += "⌥";
        if (modifikatoren & 0x200) t += "⇧";
        if (modifikatoren & 0x100) t += "⌘";
        return t + zeichen;
    }

    // The stored object {"taste", "modifikatoren", "zeichen"}.
    nlohmann::json alsJson() const;
    // Strict: an object with all three members, both numbers whole and
    // within 0…2³²−1, the character a text; none otherwise.
    static std::optional<TastenKuerzel> ausJson(const nlohmann::json& j);
};
