/*
 * Maps the visualiser's enum cases to stored texts and display names and back, and computes the
 * colours of each colour world. The tables carry the mapping: an enum value is the index of its
 * row, and a search turns a found index back into the enum. Stepping through styles goes from text
 * to index and back to text, while the palette is plain arithmetic, partly by way of hue.
 */
#include "main/klangbild/KlangVokabular.h"

#include <algorithm>
#include <cmath>

namespace {

struct Eintrag {
    std::string_view roh, name;
};

// Rows must stay in the declaration order of KlangStil; swapping two would silently exchange their
// texts in both directions.
constexpr std::array<Eintrag, 12> stilTafel{{
    {"balken", "Balken"},
    {"spiegel", "Spiegel-Balken"},
    {"welle", "Welle"},
    {"linie", "Schwingende Linie"},
    {"kreis", "Strahlenkranz"},
    {"orb", "Pulsierender Kreis"},
    {"ringe", "Ringe"},
    {"punkte", "Punkte-Matrix"},
    {"partikel", "Funkenflug"},
    {"sonne", "Sonne"},
    {"kaleidoskop", "Kaleidoskop"},
    {"nurBild", "Nur Bild (pulsiert)"},
}};

constexpr std::array<Eintrag, 4> farbTafel{{
    {"feuerEis", "Feuer & Eis"},
    {"neon", "Neon"},
    {"regenbogen", "Regenbogen"},
    {"weiss", "Weiß"},
}};

constexpr std::array<Eintrag, 6> reaktionsTafel{{
    {"puls", "Pulsieren"},
    {"leuchten", "Aufleuchten"},
    {"wackeln", "Wackeln im Takt"},
    {"farbe", "Farbwechsel"},
    {"kombi", "Alles zusammen"},
    {"aus", "Keine"},
}};

// Scans linearly and casts the row index to the enum: "welle" is row 2, hence KlangStil::welle.
template <typename E, std::size_t N>
std::optional<E> suche(const std::array<Eintrag, N>& tafel, std::string_view roh) {
    for (std::size_t i = 0; i < N; ++i)
        if (tafel[i].roh == roh) return static_cast<E>(i);
    return std::nullopt;
}

} // namespace

std::string_view rohwert(KlangStil s) {
    return stilTafel[static_cast<std::size_t>(s)].roh;
}
std::string_view rohwert(KlangFarbe f) {
    return farbTafel[static_cast<std::size_t>(f)].roh;
}
std::string_view rohwert(KlangReaktion r) {
    return reaktionsTafel[static_cast<std::size_t>(r)].roh;
}
std::string_view name(KlangStil s) {
    return stilTafel[static_cast<std::size_t>(s)].name;
}
std::string_view name(KlangFarbe f) {
    return farbTafel[static_cast<std::size_t>(f)].name;
}
std::string_view name(KlangReaktion r) {
    return reaktionsTafel[static_cast<std::size_t>(r)].name;
}

std::optional<KlangStil> klangStilAus(std::string_view roh) {
    return suche<KlangStil>(stilTafel, roh);
}
std::optional<KlangFarbe> klangFarbeAus(std::string_view roh) {
    return suche<KlangFarbe>(farbTafel, roh);
}
std::optional<KlangReaktion> klangReaktionAus(std::string_view roh) {
    return suche<KlangReaktion>(reaktionsTafel, roh);
}

KlangRGB ausHSB(double h, double s, double v) {
    // Wraps the hue into one turn: -0.25 becomes 0.75.
    h = h - std::floor(h);
    const double sechstel = h * 6;
    // A tiny negative hue can round up to exactly 1 and give 6; capped at 5 with f = 1, it still
    // yields the red of hue 0.
    const int i = std::min(5, static_cast<int>(sechstel));
    const double f = sechstel - i;
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
    case 0:
        return {v, t, p};
    case 1:
        return {q, v, p};
    case 2:
        return {p, v, t};
    case 3:
        return {p, q, v};
    case 4:
        return {t, p, v};
    default:
        return {v, p, q};
    }
}

KlangRGB palette(KlangFarbe f, double x) {
    // NaN is caught first because clamp would pass it through.
    x = std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0);
    switch (f) {
    case KlangFarbe::feuerEis:
        if (x < 0.5)
            return {1, 0.38 + 0.4 * x, 0.1 + 0.4 * x};
        else {
            // Both halves meet at x = 0.5 in (1, 0.58, 0.3); from there the colour runs to (0.4,
            // 0.75, 1) at x = 1.
            const double d = x - 0.5;
            return {1 - 1.2 * d, 0.58 + 0.34 * d, 0.3 + 1.4 * d};
        }
    case KlangFarbe::neon:
        return ausHSB(0.83 - 0.33 * x, 0.85, 1);
    case KlangFarbe::regenbogen:
        // Stopping at hue 0.85 keeps the end distinct from the red at the start.
        return ausHSB(0.85 * x, 0.8, 1);
    case KlangFarbe::weiss:
        break;
    }
    const double g = 0.75 + 0.25 * x;
    return {g, g, g};
}

std::string_view weiterStil(std::string_view roh, int schritt) {
    const int n = static_cast<int>(stilTafel.size());
    const int i = static_cast<int>(klangStilAus(roh).value_or(KlangStil::balken));
    // The remainder can be negative, so n is added before the second one: from row 0, step -1
    // gives -1, then 11, the last style.
    const int ziel = ((i + schritt) % n + n) % n;
    return stilTafel[static_cast<std::size_t>(ziel)].roh;
}
