#pragma once

#include <array>
#include <optional>
#include <string_view>

// The visualiser's three vocabularies: what is drawn, the colour world and
// how an own background image reacts to beats. Stored as their raw values;
// a raw value is matched exactly (case-sensitive). Plain C++, any thread.

enum class KlangStil {
    balken,
    spiegel,
    welle,
    linie,
    kreis,
    orb,
    ringe,
    punkte,
    partikel,
    sonne,
    kaleidoskop,
    nurBild
};

enum class KlangFarbe { feuerEis, neon, regenbogen, weiss };

enum class KlangReaktion { puls, leuchten, wackeln, farbe, kombi, aus };

// A colour with sRGB components 0…1, fully opaque.
struct KlangRGB {
    double r = 0, g = 0, b = 0;
    bool operator==(const KlangRGB&) const = default;
};

namespace KlangVokabular {

inline constexpr std::array<KlangStil, 12> stile{
    KlangStil::balken,   KlangStil::spiegel, KlangStil::welle,       KlangStil::linie,
    KlangStil::kreis,    KlangStil::orb,     KlangStil::ringe,       KlangStil::punkte,
    KlangStil::partikel, KlangStil::sonne,   KlangStil::kaleidoskop, KlangStil::nurBild};
inline constexpr std::array<KlangFarbe, 4> farben{KlangFarbe::feuerEis, KlangFarbe::neon,
                                                  KlangFarbe::regenbogen, KlangFarbe::weiss};
inline constexpr std::array<KlangReaktion, 6> reaktionen{KlangReaktion::puls,    KlangReaktion::leuchten,
                                                         KlangReaktion::wackeln, KlangReaktion::farbe,
                                                         KlangReaktion::kombi,   KlangReaktion::aus};

} // namespace KlangVokabular

// Raw value (the case name) and German display name; show the name through T.
std::string_view rohwert(KlangStil s);
std::string_view rohwert(KlangFarbe f);
std::string_view rohwert(KlangReaktion r);
std::string_view name(KlangStil s);
std::string_view name(KlangFarbe f);
std::string_view name(KlangReaktion r);

// None for a text that is no raw value (a display name included).
std::optional<KlangStil> klangStilAus(std::string_view roh);
std::optional<KlangFarbe> klangFarbeAus(std::string_view roh);
std::optional<KlangReaktion> klangReaktionAus(std::string_view roh);

// What a stored text draws: its case, or the first case when it names none.
inline KlangStil klangStilOder(std::string_view roh) {
    return klangStilAus(roh).value_or(KlangStil::balken);
}
inline KlangFarbe klangFarbeOder(std::string_view roh) {
    return klangFarbeAus(roh).value_or(KlangFarbe::feuerEis);
}
inline KlangReaktion klangReaktionOder(std::string_view roh) {
    return klangReaktionAus(roh).value_or(KlangReaktion::puls);
}

// The palette of a colour world at position x (clamped to 0…1; NaN counts as 0).
KlangRGB palette(KlangFarbe f, double x);

// Hue, saturation and brightness on the 0…1 scale to sRGB.
KlangRGB ausHSB(double farbton, double saettigung, double helligkeit);

// The raw value `schritt` cases away from `roh` in declaration order,
// wrapping round; a text that is no raw value counts as the first case.
std::string_view weiterStil(std::string_view roh, int schritt);
