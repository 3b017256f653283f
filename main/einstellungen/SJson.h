#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

// Small helpers shared by the JSON forms of the persisted records.
namespace SJson {

// Thrown inside a strict reader; the record's public reader turns it into
// "not readable". Never leaves this library.
struct Lesefehler : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A float as a JSON number with its shortest decimal form (0.45f is written
// as 0.45, not as the nearest double's seventeen digits).
nlohmann::json zahl(float wert);

// A JSON number that is a whole number in range; none otherwise (2.5, text,
// true, 1e30).
std::optional<std::int64_t> ganzzahl(const nlohmann::json& wert);
// A JSON number that fits a float; none otherwise.
std::optional<float> gleitzahl(const nlohmann::json& wert);
// Any JSON number as a double; none otherwise.
std::optional<double> doppelzahl(const nlohmann::json& wert);

// Strict member access: absent or null gives none, a present value of the
// wrong type throws Lesefehler.
const nlohmann::json* mitglied(const nlohmann::json& objekt, const char* schluessel);
std::string text(const nlohmann::json& wert, const char* was);

} // namespace SJson
