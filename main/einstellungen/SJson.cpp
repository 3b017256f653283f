/*
 * Converts between JSON values and C++ numbers and text for the record readers and writers. The
 * number readers answer a wrong type or range with none, while text throws Lesefehler. gleitzahl
 * builds on doppelzahl and adds the range check.
 */
#include "main/einstellungen/SJson.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace SJson {

nlohmann::json zahl(float wert) {
    if (!std::isfinite(wert)) return 0.0; // callers sanitise first; never write a non-number
    char puffer[32];
    auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, wert);
    // Widening 0.45f directly gives about 0.44999998807. The shortest text for the float is
    // "0.45", and parsing that as a double gives 0.45. The widened value stays as the result if
    // the text form fails.
    double d = wert;
    if (fehler == std::errc()) std::from_chars(puffer, ende, d);
    return d;
}

std::optional<std::int64_t> ganzzahl(const nlohmann::json& wert) {
    // The library counts unsigned numbers as integers too, so they are excluded here and get their
    // own upper limit check below.
    if (wert.is_number_integer() && !wert.is_number_unsigned()) return wert.get<std::int64_t>();
    if (wert.is_number_unsigned()) {
        const auto u = wert.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (wert.is_number_float()) {
        const double d = wert.get<double>();
        // 2^63 is the first double above the int64 range.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 ||
            d >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::optional<double> doppelzahl(const nlohmann::json& wert) {
    if (!wert.is_number()) return std::nullopt;
    return wert.get<double>();
}

std::optional<float> gleitzahl(const nlohmann::json& wert) {
    const auto d = doppelzahl(wert);
    // The range is checked before the cast because converting a double beyond the float range is
    // undefined; 1e39 gives none.
    if (!d || !std::isfinite(*d) || std::fabs(*d) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(*d);
}

const nlohmann::json* mitglied(const nlohmann::json& objekt, const char* schluessel) {
    auto it = objekt.find(schluessel);
    if (it == objekt.end() || it->is_null()) return nullptr;
    return &*it;
}

std::string text(const nlohmann::json& wert, const char* was) {
    if (!wert.is_string()) throw Lesefehler(std::string(was) + ": kein Text");
    return wert.get<std::string>();
}

} // namespace SJson
