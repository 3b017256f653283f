#pragma once

#include <optional>
#include <string_view>

// Size rules of the DJ window: minimum content size, opening size and the
// scale of its content (designed for 1360 × 1060 points). Main thread.
struct SDJMasse {
    struct Groesse {
        double breite = 0;
        double hoehe = 0;
        bool operator==(const Groesse&) const = default;
    };

    // Small enough for a 1280 × 800 screen with its panel and the title bar.
    static constexpr double mindestBreite = 1200;
    static constexpr double mindestHoehe = 680;

    // 0.75…1.6 in steps of 0.05.
    static double stufe(Groesse inhalt);

    // The opening size from the main screen's visible frame (none: no
    // screen); in showcase mode a "<width>x<height>" value of KALVERO_FENSTER
    // wins, unlimited.
    static Groesse startGroesse(std::optional<Groesse> sichtbar, bool demo,
                                std::optional<std::string_view> fensterWert);
    // The same for the running program (screen, showcase flag, environment).
    static Groesse startGroesse();
};
