#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// What a newer version wrote into an object of the settings file that this
// version cannot read: keys it does not know, and entries of the object's
// list that it cannot read (an effect of an unknown kind, a rule with an
// unknown trigger, an unknown action). Kept as they were and written back at
// every save; never used. Each record that can meet such content holds one.
// A plain value, compared as text; empty in every record this version makes.
struct SFremd {
    // An unreadable list entry, with its place among the entries of the
    // list as it was read.
    struct Eintrag {
        std::size_t stelle = 0;
        std::string text; // compact JSON
        bool operator==(const Eintrag&) const = default;
    };

    std::string schluessel; // the unknown keys as a compact JSON object; empty: none
    std::vector<Eintrag> eintraege;

    bool leer() const { return schluessel.empty() && eintraege.empty(); }
    bool operator==(const SFremd&) const = default;

    // Keeps the members of `objekt` whose names are not in `bekannt`.
    void merkeSchluessel(const nlohmann::json& objekt, std::initializer_list<std::string_view> bekannt);
    void merkeEintrag(std::size_t stelle, const nlohmann::json& wert);

    // Adds the kept keys to `objekt`; a key the object holds already keeps
    // its value (the record's own values win).
    void ergaenze(nlohmann::json& objekt) const;
    // Puts the kept entries back into the array `liste` at their places; a
    // place beyond the end (the list has become shorter) is the end.
    void einfuegen(nlohmann::json& liste) const;

    // One short description per kept key or entry, for the log: "<ort>.<key>"
    // and "<ort>.<liste>[<place>] (<kind>)".
    void beschreibe(const std::string& ort, std::string_view liste, std::vector<std::string>& aus) const;
};
