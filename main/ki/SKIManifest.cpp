/*
 * Converts the model manifest between JSON text and a record. Reading checks the required fields
 * before it fills the record, so a caller gets a whole record or none, and malformed text does not
 * throw. Writing uses the same keys and types, so its output can be read back.
 */
#include "main/ki/SKIManifest.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

std::optional<SKIManifest> SKIManifest::ausJson(std::string_view text) {
    // With exceptions off, a syntax error yields a discarded value, which is not an object and
    // fails the next test.
    const json j = json::parse(text, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    auto textFeld = [&j](const char* name) -> const json* {
        const auto it = j.find(name);
        return it != j.end() && it->is_string() ? &*it : nullptr;
    };
    // A number written as 3.0 is a float to the parser and is refused.
    auto zahlFeld = [&j](const char* name) -> const json* {
        const auto it = j.find(name);
        return it != j.end() && it->is_number_integer() ? &*it : nullptr;
    };
    const json *modell = textFeld("modell"), *datei = textFeld("datei"), *ordner = textFeld("ordner"),
               *sha = textFeld("sha256"), *version = zahlFeld("version"), *groesse = zahlFeld("groesse");
    if (!modell || !datei || !ordner || !sha || !version || !groesse) return std::nullopt;
    // Unsigned values beyond the signed range do not fit the record.
    if (version->is_number_unsigned() && version->get<std::uint64_t>() > INT64_MAX) return std::nullopt;
    if (groesse->is_number_unsigned() && groesse->get<std::uint64_t>() > INT64_MAX) return std::nullopt;

    SKIManifest m;
    m.modell = modell->get<std::string>();
    m.version = version->get<std::int64_t>();
    m.datei = datei->get<std::string>();
    m.ordner = ordner->get<std::string>();
    m.sha256 = sha->get<std::string>();
    m.groesse = groesse->get<std::int64_t>();
    // A null note counts as absent; any other non-string refuses the whole manifest.
    if (const auto it = j.find("hinweis"); it != j.end() && !it->is_null()) {
        if (!it->is_string()) return std::nullopt;
        m.hinweis = it->get<std::string>();
    }
    return m;
}

std::string SKIManifest::alsJson() const {
    json j{{"modell", modell}, {"version", version}, {"datei", datei},
           {"ordner", ordner}, {"sha256", sha256},   {"groesse", groesse}};
    if (hinweis) j["hinweis"] = *hinweis;
    return j.dump();
}
