#pragma once

#include "main/einstellungen/SFremd.h"
#include "main/einstellungen/SUUID.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The stored form of an automation rule, as the settings file keeps it.
// The rules engine and the rule texts build on these records elsewhere.

struct SAusloeser {
    enum class Art { programmLaeuft, programmSpielt, geraetDa, uhrzeit };
    Art art = Art::programmLaeuft;
    std::string ziel;
    SFremd fremd{}; // keys of a newer version

    static std::string_view rawValue(Art art);
    static std::optional<Art> ausRawValue(std::string_view text);

    bool operator==(const SAusloeser&) const = default;
};

struct SRegelAktion {
    enum class Art { ausgang, eingang, programmLautstaerke, programmStumm, obergrenze };
    Art art = Art::ausgang;
    std::string ziel;
    float wert = 0.0f; // 0…1 where used
    SFremd fremd{};    // keys of a newer version

    static std::string_view rawValue(Art art);
    static std::optional<Art> ausRawValue(std::string_view text);

    // What the action controls: raw value, ":", and the target for the two
    // per-program kinds only.
    std::string schluessel() const;
    // Every kind but the volume cap restores the previous value.
    bool stelltWiederHer() const { return art != Art::obergrenze; }

    bool operator==(const SRegelAktion&) const = default;
};

struct SRegel {
    SUUID id;
    std::string name;
    bool an = true;
    SAusloeser ausloeser;
    std::vector<SRegelAktion> aktionen;
    bool zurueck = true;
    // Unknown keys, and actions that could not be read (an unknown kind
    // perhaps), as a newer version wrote them; not used, written back.
    SFremd fremd{};

    bool operator==(const SRegel&) const = default;

    // A non-finite or out-of-range action value is written as its limit (0…1).
    nlohmann::json alsJson() const;
    // Strict: every member required, a known trigger; otherwise none. An
    // action that cannot be read is kept in fremd at its place; the rule
    // runs with the others.
    static std::optional<SRegel> ausJson(const nlohmann::json& wert);
};
