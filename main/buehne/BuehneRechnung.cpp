/*
 * Computes the values and texts that the stage's views display, from arguments alone and without
 * keeping state. The functions are largely independent; auraPegel() builds on auraRuhe(), and
 * gruppeAnlegbar() on ohneRand().
 */
#include "main/buehne/BuehneRechnung.h"

#include "main/einstellungen/SGruppe.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace BuehneRechnung {

double ringWert(double x, double y, double w, double h) {
    // Screen y grows downwards, so the angle runs clockwise from the right. Top centre of a 100 ×
    // 100 handle: -90 becomes 270, minus 135 is 135, and 135 / 270 = 0.5. Straight down gives 90,
    // then -45, then 315, which falls in the gap and returns 0.
    double a = std::atan2(y - h / 2, x - w / 2) * 180 / std::numbers::pi;
    if (a < 0) a += 360;
    a -= 135;
    if (a < 0) a += 360;
    if (a <= 270) return a / 270;
    if (a < 315) return 1;
    return 0;
}

double gezeigteLautstaerke(const SEinstellung& s) {
    return s.stumm ? 0.0 : double(s.lautstaerke);
}

std::optional<std::string> abzeichen(const SEinstellung& s) {
    const bool effekt = std::any_of(s.effekte.begin(), s.effekte.end(), [](const auto& e) { return e.an; });
    if (!(s.eqAn || s.bass != 0 || s.hoehen != 0 || effekt || s.verstaerkung >= 2)) return std::nullopt;
    // A turbo of 2 or more takes precedence over "FX", even when effects are on as well.
    if (s.verstaerkung >= 2) return "×" + std::to_string(s.verstaerkung);
    return "FX";
}

double auraRuhe(double t, bool spielt) {
    return spielt ? (std::sin(2.4 * t) * 0.5 + 0.5) * 0.35 : 0.0;
}

double auraPegel(double p, double t, bool spielt) {
    // The resting pulse peaks at 0.35, so from p = 0.25 upwards the level alone decides.
    return std::max(1.4 * p, auraRuhe(t, spielt));
}

std::array<double, 2> auraWellen(double t) {
    const double phase = 0.55 * t;
    auto bruch = [](double v) { return v - std::floor(v); };
    return {bruch(phase), bruch(phase + 0.5)};
}

double pegelBreite(float pegel, double w) {
    // The bar is full from a level of 0.625 and never narrower than 4: level 0.5 in a track of 100
    // gives 80.
    const float anteil = std::min(1.6f * pegel, 1.0f);
    return std::max(4.0, double(anteil) * w);
}

double dockProzent(float wert) {
    return double(wert * 100.0f);
}

int laborProzent(float lautstaerke) {
    const float p = lautstaerke * 100.0f;
    // Converting NaN or infinity to int is undefined, so those show as 0.
    return std::isfinite(p) ? int(std::trunc(p)) : 0;
}

std::optional<std::string_view> lautAbzeichen(std::int64_t stufe) {
    if (stufe < 1) return std::nullopt;
    return stufe == 2 ? std::string_view("ULTRA LAUT an") : std::string_view("MEGA LAUT an");
}

std::pair<int, int> zaehlung(const std::vector<SProgramm>& sichtbar, const std::vector<SProgramm>& programme,
                             bool djMixerDa) {
    const int laufend =
        int(std::count_if(sichtbar.begin(), sichtbar.end(), [](const auto& p) { return p.laeuft(); }));
    return {laufend, int(programme.size()) + (djMixerDa ? 1 : 0)};
}

std::string ohneRand(std::string_view text) {
    return SGruppe::bereinigterName(text);
}

std::vector<SGeraet> gruppenAngebot(const std::vector<SGeraet>& ausgaenge) {
    std::vector<SGeraet> r;
    for (const auto& g : ausgaenge)
        if (g.art != "Virtuell") r.push_back(g);
    return r;
}

bool gruppeAnlegbar(std::string_view name, const std::set<std::string>& gewaehlt) {
    return gewaehlt.size() >= 2 && !ohneRand(name).empty();
}

std::vector<std::string> gruppenMitglieder(const std::vector<SGeraet>& ausgaenge,
                                           const std::set<std::string>& gewaehlt) {
    std::vector<std::string> r;
    // Walking the outputs rather than the set gives list order and drops ticked devices that are
    // no longer listed.
    for (const auto& g : ausgaenge)
        if (gewaehlt.count(g.uid)) r.push_back(g.uid);
    return r;
}

} // namespace BuehneRechnung
