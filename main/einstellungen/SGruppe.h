#pragma once

#include "main/einstellungen/SFremd.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A named group of output devices that a program plays to as if it were one.
struct SGruppe {
    static constexpr std::string_view praefix = "gruppe:";

    std::string id;
    std::string name;
    std::vector<std::string> uids;
    SFremd fremd{}; // keys of a newer version

    // The output key a setting's ausgabeUID holds to play to this group.
    std::string kennung() const { return std::string(praefix) + id; }

    // First eight characters of a fresh random UUID, lower case.
    static std::string neueId();
    // A typed group name without the white space at either end (spaces of
    // every width, tabs, line breaks); empty when nothing else is in it. The
    // one rule for the controller and the sheet that offers the creation.
    static std::string bereinigterName(std::string_view name);

    bool operator==(const SGruppe&) const = default;

    nlohmann::json alsJson() const;
    // Strict: all three keys with their types, else none. Unknown keys are
    // kept in fremd.
    static std::optional<SGruppe> ausJson(const nlohmann::json& wert);
};
