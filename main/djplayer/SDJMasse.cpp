#include "main/djplayer/SDJMasse.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

double SDJMasse::stufe(Groesse g) {
    const double s = std::min(g.hoehe / 1060.0, g.breite / 1360.0);
    if (s < 1.6) {
        // The small guard keeps exact steps (0.85 × 20) from falling a step lower.
        return std::floor(std::max(s, 0.75) * 20.0 + 1e-9) / 20.0;
    }
    return 1.6;
}

namespace {

std::vector<double> zahlen(std::string_view text) {
    std::vector<double> aus;
    std::size_t anfang = 0;
    while (anfang <= text.size()) {
        std::size_t ende = text.find('x', anfang);
        if (ende == std::string_view::npos) ende = text.size();
        const std::string_view stueck = text.substr(anfang, ende - anfang);
        if (!stueck.empty()) {
            double d = 0;
            auto [p, fehler] = std::from_chars(stueck.data(), stueck.data() + stueck.size(), d);
            if (fehler == std::errc{} && p == stueck.data() + stueck.size()) aus.push_back(d);
        }
        anfang = ende + 1;
    }
    return aus;
}

} // namespace

SDJMasse::Groesse SDJMasse::startGroesse(std::optional<Groesse> sichtbar, bool demo,
                                         std::optional<std::string_view> fensterWert) {
    if (demo && fensterWert) {
        const auto z = zahlen(*fensterWert);
        if (z.size() == 2) return {z[0], z[1]};
    }
    Groesse g{1238.4, 860};
    if (sichtbar) g = {sichtbar->breite * 0.86, sichtbar->hoehe - 40};
    Groesse aus{std::clamp(std::round(g.breite), 1340.0, 1900.0), std::clamp(g.hoehe, 860.0, 1500.0)};
    // Never larger than the screen it opens on, frame and title bar included
    // (a 1280 × 800 laptop screen); the content scales and scrolls below that.
    if (sichtbar) {
        aus.breite = std::max(std::min(aus.breite, sichtbar->breite - 16), mindestBreite);
        aus.hoehe = std::max(std::min(aus.hoehe, sichtbar->hoehe - 40), mindestHoehe);
    }
    return aus;
}
