#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Standard Base64 with padding (the form JSON records keep byte buffers in).
struct SBase64 {
    static std::string kodiere(const std::vector<std::uint8_t>& bytes);
    // Only the complete, padded standard alphabet; anything else is none.
    static std::optional<std::vector<std::uint8_t>> dekodiere(std::string_view text);
};
