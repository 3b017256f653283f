/*
 * Computes positions, sizes, values and texts for the panel's controls from plain numbers, without
 * drawing or keeping state. Positions are measured from the top left with y growing downwards, so
 * bars and gains are turned over by subtracting from the height. The equalizer functions share one
 * frequency scale and one range of ±12 dB, which keeps curve, handles and spectrum bars aligned.
 */
#include "main/panel/SBausatzRechnung.h"

#include "main/klang/SFilter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace SRechnung {

// The result is not clamped, so a value outside the range gives a share below 0 or above 1. An
// empty or non-finite range gives 0 instead of a division by zero.
double anteil(double wert, double lo, double hi) noexcept {
    const double spanne = hi - lo;
    if (spanne == 0 || !std::isfinite(spanne)) return 0;
    return (wert - lo) / spanne;
}

std::vector<double> gleichVerteilt(int n) {
    std::vector<double> stopps;
    if (n <= 0) return stopps;
    // A single stop is handled apart because n - 1 would be zero below. Three stops give 0, 0.5
    // and 1.
    if (n == 1) return {0.0};
    for (int i = 0; i < n; ++i)
        stopps.push_back(double(i) / double(n - 1));
    return stopps;
}

// ---- slider -----------------------------------------------------------------

namespace schieber {

// Positions beyond the ends count as the ends, and a track without width gives lo. For x = 30 on a
// width of 120 and a range of 0 to 1, the value is 0.25.
double wertAusX(double x, double breite, double lo, double hi) noexcept {
    const double g = breite > 0 ? std::clamp(x / breite, 0.0, 1.0) : 0.0;
    return lo + (hi - lo) * g;
}

double fuellBreite(double f, double breite, double spurHoehe) noexcept {
    return std::max(f * breite, spurHoehe);
}

// The thumb is centred on the value but held inside the track, so near both ends it stops while
// the value still moves.
double daumenLinks(double f, double breite) noexcept {
    return std::min(breite - daumen, std::max(0.0, f * breite - daumen / 2));
}

} // namespace schieber

// ---- rotary knob ------------------------------------------------------------

namespace regler {

// With mitte the arc starts at the middle position and grows to either side; min and max keep von
// below bis in both directions. An arc of half a degree or less is reported as not visible.
Bogen wertBogen(double g, bool mitte) noexcept {
    const double a = mitte ? 0.5 : 0.0;
    Bogen b;
    b.von = std::min(a, g) * schwenk + startWinkel;
    b.bis = std::max(a, g) * schwenk + startWinkel;
    b.sichtbar = b.bis - b.von > 0.5;
    return b;
}

double zeigerWinkel(double g) noexcept {
    return g * schwenk + startWinkel;
}

// Dragging up gives a negative dy and raises the value when hi is above lo; a drag of zugVoll
// covers the whole range. The bounds are sorted because std::clamp requires them in order.
double ziehWert(double start, double dy, double lo, double hi) noexcept {
    const double v = start + (hi - lo) * (dy / -zugVoll);
    return std::clamp(v, std::min(lo, hi), std::max(lo, hi));
}

std::string wertText(double wert, int nachkomma, const std::string& einheit) {
    nachkomma = std::clamp(nachkomma, 0, 17);
    // Large enough for any double: up to 309 digits before the point, 17 after it, the point and a
    // sign. std::to_chars ignores the locale, so the decimal mark is a point.
    char puffer[400];
    const auto [ende, fehler] =
        std::to_chars(puffer, puffer + sizeof puffer, wert, std::chars_format::fixed, nachkomma);
    std::string text = fehler == std::errc{} ? std::string(puffer, ende) : std::string("–");
    return text + einheit;
}

Punkt aufKreis(double cx, double cy, double abstand, double winkel) noexcept {
    const double w = winkel * std::numbers::pi / 180.0;
    return {cx + abstand * std::cos(w), cy + abstand * std::sin(w)};
}

double radius(double breite, double hoehe) noexcept {
    return std::min(breite, hoehe) / 2 - 5;
}
double knopfRadius(double breite, double hoehe) noexcept {
    return radius(breite, hoehe) - 9;
}

// Tests against the circle inscribed in the square, rim included. With a size of 60, the point (5,
// 5) lies in a corner and misses: 1250 exceeds 900.
bool trifftScheibe(double x, double y, double groesse) noexcept {
    const double r = groesse / 2;
    const double dx = x - r, dy = y - r;
    return dx * dx + dy * dy <= r * r;
}

double spaltenBreite(double groesse) noexcept {
    return std::max(70.0, groesse);
}

} // namespace regler

// ---- spectrum bars ----------------------------------------------------------

namespace spektrum {

std::vector<Rechteck> balken(std::span<const float> v, double breite, double hoehe) {
    std::vector<Rechteck> liste;
    const auto n = v.size();
    if (n == 0) return liste;
    // The gaps of 2 are taken off before dividing. Sixteen values on a width of 94 give bars 4
    // wide, placed every 6, and the last one ends at 94.
    const double bw = (breite - double(n - 1) * 2) / double(n);
    const double schritt = bw + 2;
    liste.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // A silent band still shows a bar 2 high.
        const double h = std::max(2.0, double(v[i]) * hoehe);
        liste.push_back({double(i) * schritt, hoehe - h, bw, h});
    }
    return liste;
}

double eckRadius(int n, double breite) noexcept {
    if (n <= 0) return 0;
    const double bw = (breite - double(n - 1) * 2) / double(n);
    return std::min(2.0, bw / 2);
}

std::vector<float> ohneWerte() {
    return std::vector<float>(16, 0.0f);
}

} // namespace spektrum

// ---- equalizer curve --------------------------------------------------------

namespace eq {

// Logarithmic over three decades: 20 Hz lies at 0, 200 Hz at a third and 20 kHz at the full width.
double x(double frequenz, double breite) noexcept {
    return std::log10(frequenz / 20) / 3 * breite;
}
double y(double db, double hoehe) noexcept {
    return (1 - (db + 12) / 24) * hoehe;
}

// Must use the same spacing as the loop in antwort, so that point d of the curve is drawn at the
// frequency it was computed for.
double punktFrequenz(int d) noexcept {
    return double(20.0f * std::pow(1000.0f, float(d) / float(punkte - 1)));
}

std::array<float, punkte> antwort(std::span<const float> gains, std::span<const float> baender) {
    std::array<SFilter::K, 16> filter{};
    std::size_t anzahl = 0;
    // The shortest of the three lengths decides, so surplus gains or bands are ignored. Bands with
    // a gain of practically zero get no filter, as they would add nothing to the sum.
    const auto baenderZahl = std::min({gains.size(), baender.size(), filter.size()});
    for (std::size_t i = 0; i < baenderZahl; ++i)
        if (std::fabs(gains[i]) > 0.01f)
            filter[anzahl++] = SFilter::peak(baender[i], guete, gains[i], abtastRate);
    std::array<float, punkte> pegel{};
    for (int d = 0; d < punkte; ++d) {
        const float fr = 20.0f * std::pow(1000.0f, float(d) / float(punkte - 1));
        float summe = 0;
        // Filters in series multiply their gains, which in decibels is a sum. The clamp keeps the
        // curve inside the range that y() maps onto the height.
        for (std::size_t k = 0; k < anzahl; ++k)
            summe += SFilter::betragDB(filter[k], fr, abtastRate);
        pegel[std::size_t(d)] = std::clamp(summe, -12.0f, 12.0f);
    }
    return pegel;
}

int bandWahl(double startX, std::span<const double> griffX) noexcept {
    if (griffX.empty()) return -1;
    int wahl = 0;
    // The strict comparison lets the lower band win when two handles are equally near.
    for (std::size_t i = 1; i < griffX.size(); ++i)
        if (std::fabs(griffX[i] - startX) < std::fabs(griffX[std::size_t(wahl)] - startX)) wahl = int(i);
    return wahl;
}

float halbeDB(double db) noexcept {
    return float(std::round(db * 2) / 2);
}

// Inverse of y(), rounded to half decibels: 30 on a height of 120 gives 6 dB. Positions above the
// top stay at 12 and those below the bottom at -12.
float gewinnAusY(double y, double hoehe) noexcept {
    double db = 12;
    if (y > 0) db = hoehe > 0 ? 12 - 24 * std::min(1.0, y / hoehe) : -12;
    return halbeDB(db);
}

std::vector<Rechteck> spektrumBalken(std::span<const float> v, double breite, double hoehe) {
    std::vector<Rechteck> liste;
    const auto n = v.size();
    if (n == 0) return liste;
    const double bw = breite / double(n) * 0.55;
    liste.reserve(n);
    for (std::size_t c = 0; c < n; ++c) {
        // Bar c is centred on 40 Hz times 2^(c/2), half an octave apart, so bar 2 sits at 80 Hz.
        // Going through x() puts it under the same frequency of the curve.
        const double mitte = x(40 * std::pow(2.0, double(c) / 2), breite);
        const double h = double(v[c]) * hoehe * 0.85;
        liste.push_back({mitte - bw / 2, hoehe - h, bw, h});
    }
    return liste;
}

} // namespace eq

// ---- switch -----------------------------------------------------------------

namespace schalter {
double daumenLinks(double lage) noexcept {
    return lage * (breite - hoehe);
}
} // namespace schalter

// ---- menu-bar icon ----------------------------------------------------------

namespace menue {

Wahl waehle(const std::string& symbolStil, int aktiveWege, bool bildDa) {
    const bool aktiv = aktiveWege > 0;
    // This style is tested first, so it wins even when an image is present. A count of zero or
    // less is treated as inactive.
    if (symbolStil == "einfarbig") return {aktiv ? "waveform.circle.fill" : "waveform.circle", 1.0};
    if (bildDa) return {"", aktiv ? 1.0 : 0.85};
    return {"waveform.circle", 1.0};
}

} // namespace menue

} // namespace SRechnung
