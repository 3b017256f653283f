#pragma once

#include "main/djpult/SDJKlang.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The six build-ups the DJ player offers. The raw value is the case name.
enum class SDJAufbauArt : std::uint8_t { aufbau, wirbel, sog, rakete, hochdruck, feuer };

// Constant facts per kind; the texts are German and are shown through T.
struct SDJAufbauArten {
    static const std::array<SDJAufbauArt, 6>& allCases();
    static std::string_view rawValue(SDJAufbauArt a);
    // Exact, case-sensitive match; none otherwise.
    static std::optional<SDJAufbauArt> ausRawValue(std::string_view text);
    static std::string_view titel(SDJAufbauArt a);
    static std::string_view symbol(SDJAufbauArt a);
    static std::string_view hilfe(SDJAufbauArt a);
};

// Renders a build-up: a riser of 1…20 s on a beat of 0.25…1.2 s that ends in
// the impact. Pure, no state; any thread.
struct SDJAufbauKlang {
    static SDJStereo erzeuge(SDJAufbauArt art, double sekunden, double schlag);
};
