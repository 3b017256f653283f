/*
 * Holds the fixed equalizer bands and curves as function-local statics, built on first use and
 * then shared by reference. The lookup walks the curve list and hands out a copy of the matching
 * entry, whose name still points at a string literal.
 */
#include "main/einstellungen/SEQVoreinstellung.h"

const SEQVoreinstellung::Kurve& SEQVoreinstellung::baender() {
    // A position here is the same position in a curve: index 5 is 1000 Hz, where "Rock" has -1 dB.
    static const Kurve b{31.25f, 62.5f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f};
    return b;
}

const std::vector<SEQVoreinstellung::Eintrag>& SEQVoreinstellung::alle() {
    // Gains run from the lowest band up: "Bass-Verstärker" lifts 31.25 Hz by 8 dB and leaves 1000
    // Hz and above at 0. A row with fewer than ten values would still compile, its missing high
    // bands being 0.
    static const std::vector<Eintrag> kurven{
        {"Flach (Aus)", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"Akustik", {4, 4, 3, 1, 1, 1, 3, 3, 3, 2}},
        {"AirPods", {3, 5, 2, -2, -1, 1, 2, 4, 4, 3}},
        {"Bass-Verstärker", {8, 7, 5, 3, 1, 0, 0, 0, 0, 0}},
        {"Bass-Dämpfer", {-8, -7, -5, -3, -1, 0, 0, 0, 0, 0}},
        {"Klassik", {4, 3, 2, 1, -1, -1, 0, 2, 3, 3}},
        {"Dance", {6, 5, 2, 0, 0, -3, -4, -4, 0, 0}},
        {"Tief", {6, 5, 3, 1, 2, 3, 4, 3, 2, 1}},
        {"Elektronik", {5, 4, 1, -1, -2, 1, 0, 1, 4, 5}},
        {"Hip-Hop", {6, 5, 1, 3, -1, -1, 1, -1, 2, 3}},
        {"Jazz", {4, 3, 1, 2, -2, -2, 0, 1, 3, 4}},
        {"Latin", {4, 2, 0, 0, -2, -2, -2, 0, 3, 5}},
        {"Loudness", {6, 4, 0, 0, -2, 0, -1, -5, 5, 1}},
        {"Lounge", {-3, -1, 1, 2, 4, 3, 0, -1, 2, 1}},
        {"Klavier", {2, 1, 0, 3, 3, 1, 3, 4, 3, 3}},
        {"Pop", {-2, -1, 0, 2, 4, 4, 2, 0, -1, -2}},
        {"R&B", {3, 7, 6, 1, -3, -2, 2, 3, 3, 4}},
        {"Rock", {5, 4, 3, 1, -1, -1, 1, 3, 4, 5}},
        {"Kleine Boxen", {5, 4, 3, 2, 1, 0, -1, -2, -3, -4}},
        {"Gesprochenes Wort", {-3, -2, 0, 1, 3, 4, 4, 3, 1, 0}},
        {"Höhen-Verstärker", {0, 0, 0, 0, 0, 1, 3, 5, 7, 8}},
        {"Höhen-Dämpfer", {0, 0, 0, 0, 0, -1, -3, -5, -7, -8}},
        {"Stimmen-Verstärker", {-2, -3, -3, 1, 4, 5, 5, 4, 2, 0}},
        {"Kraftvoll (mein Sound)", {7, 6, 4, 1, 0, 1, 2, 3, 3, 2}},
    };
    return kurven;
}

std::optional<SEQVoreinstellung::Eintrag> SEQVoreinstellung::finde(std::string_view name) {
    // The comparison is exact and case-sensitive, so "rock" finds nothing.
    for (const Eintrag& e : alle())
        if (e.name == name) return e;
    return std::nullopt;
}
