/*
 * Keeps the stem effects in one constant table and answers questions about a single effect from
 * its row. von finds the row by enum value, aus by stored name. The string views handed out point
 * at literals and stay valid for the whole run, while titel and hilfe call T each time, so no
 * translated text is kept here.
 */
#include "main/djplayer/SDJStemEffekt.h"

#include "main/einstellungen/SoundSprache.h"

namespace {
struct Eintrag {
    SDJStemEffekt e;
    std::string_view roh, titel, symbol, hilfe;
    std::array<float, 4> spuren;
};

// A new effect needs a row here and a place in alle(). The size is written out, so a row left out
// would not stop the build: it would be filled with an empty name, which aus("") would then find.
constexpr std::array<Eintrag, 4> tafel{{
    {SDJStemEffekt::nurGesang,
     "nurGesang",
     "Nur Gesang",
     "mic.fill",
     "Vom laufenden Lied ist nur die Stimme zu hören. Nochmal drücken: alles wie vorher.",
     {0, 0, 0, 1.4f}},
    {SDJStemEffekt::ohneGesang,
     "ohneGesang",
     "Ohne Gesang",
     "mic.slash.fill",
     "Das laufende Lied ohne Stimme. Nochmal drücken: alles wie vorher.",
     {1, 1, 1, 0}},
    {SDJStemEffekt::drop,
     "drop",
     "Drop",
     "bolt.fill",
     "Schlagzeug und Bass verschwinden und knallen auf der nächsten „Eins“ zurück.",
     {0, 0, 0.9f, 1}},
    {SDJStemEffekt::ohneSchlagzeug,
     "ohneSchlagzeug",
     "Beat-Pause",
     "pause.circle.fill",
     "Das laufende Lied ohne Schlagzeug. Nochmal drücken: alles wie vorher.",
     {0, 1, 1, 1}},
}};

const Eintrag& von(SDJStemEffekt e) {
    for (const auto& t : tafel)
        if (t.e == e) return t;
    // Reached only by a value that has no row, such as one cast from a number; the first row keeps
    // the returned reference valid.
    return tafel[0];
}
} // namespace

const std::array<SDJStemEffekt, 4>& SDJStemEffekte::alle() {
    static const std::array<SDJStemEffekt, 4> a{SDJStemEffekt::nurGesang, SDJStemEffekt::ohneGesang,
                                                SDJStemEffekt::drop, SDJStemEffekt::ohneSchlagzeug};
    return a;
}

const std::array<SDJStemEffekt, 3>& SDJStemEffekte::knoepfe() {
    static const std::array<SDJStemEffekt, 3> k{SDJStemEffekt::nurGesang, SDJStemEffekt::ohneGesang,
                                                SDJStemEffekt::drop};
    return k;
}

std::string_view SDJStemEffekte::rohwert(SDJStemEffekt e) {
    return von(e).roh;
}

std::optional<SDJStemEffekt> SDJStemEffekte::aus(std::string_view rohwert) {
    // Compares the stored name, not the title: "ohneSchlagzeug" is found, "Beat-Pause" is not.
    for (const auto& t : tafel)
        if (t.roh == rohwert) return t.e;
    return std::nullopt;
}

std::string_view SDJStemEffekte::titelText(SDJStemEffekt e) {
    return von(e).titel;
}

std::string_view SDJStemEffekte::hilfeText(SDJStemEffekt e) {
    return von(e).hilfe;
}

std::string SDJStemEffekte::titel(SDJStemEffekt e) {
    return T(von(e).titel);
}

std::string SDJStemEffekte::hilfe(SDJStemEffekt e) {
    return T(von(e).hilfe);
}

std::string_view SDJStemEffekte::symbol(SDJStemEffekt e) {
    return von(e).symbol;
}

std::array<float, 4> SDJStemEffekte::spuren(SDJStemEffekt e) {
    return von(e).spuren;
}
