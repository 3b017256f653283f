/*
 * Writes a key binding to JSON and reads it back, refusing the whole object if one field does not
 * fit.
 */
#include "plattform/tasten/TastenKuerzel.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace {

std::optional<std::uint32_t> u32(const nlohmann::json& j) {
    // The library keeps unsigned and signed integers apart, so both are range-checked: 4294967296
    // fails here, -1 below. A floating-point value such as 1.0 matches neither branch.
    if (j.is_number_unsigned()) {
        const auto v = j.get<std::uint64_t>();
        if (v <= std::numeric_limits<std::uint32_t>::max()) return std::uint32_t(v);
    } else if (j.is_number_integer()) {
        const auto v = j.get<std::int64_t>();
        if (v >= 0 && v <= std::int64_t(std::numeric_limits<std::uint32_t>::max())) return std::uint32_t(v);
    }
    return std::nullopt;
}

} // namespace

nlohmann::json TastenKuerzel::alsJson() const {
    return {{"taste", taste}, {"modifikatoren", modifikatoren}, {"zeichen", zeichen}};
}

std::optional<TastenKuerzel> TastenKuerzel::ausJson(const nlohmann::json& j) {
    if (!j.is_object()) return std::nullopt;
    const auto t = j.find("taste");
    const auto m = j.find("modifikatoren");
    const auto z = j.find("zeichen");
    // The type check has to precede get<std::string>(), which throws on anything but a text.
    // Further members are ignored.
    if (t == j.end() || m == j.end() || z == j.end() || !z->is_string()) return std::nullopt;
    const auto taste = u32(*t);
    const auto mod = u32(*m);
    if (!taste || !mod) return std::nullopt;
    return TastenKuerzel{*taste, *mod, z->get<std::string>()};
}
