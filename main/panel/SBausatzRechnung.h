#pragma once

// The arithmetic of the control kit, kept apart from drawing so it can be
// checked with plain numbers. No Qt here; every function is pure and runs on
// the main thread like the controls that use it. Lengths are in points with
// the origin at the top-left corner and y pointing down; angles in degrees,
// increasing clockwise on screen.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace SRechnung {

// ---- shared -----------------------------------------------------------------

// Share of the way from lo to hi at which `wert` lies, not limited to 0…1.
// A range whose bounds are equal has no share: it gives 0 instead of a
// division by zero.
double anteil(double wert, double lo, double hi) noexcept;

// Positions of n equally spaced gradient stops: 0, 1/(n−1), …, 1.
std::vector<double> gleichVerteilt(int n);

struct Rechteck {
    double x = 0, y = 0, breite = 0, hoehe = 0;
    bool operator==(const Rechteck&) const = default;
};

// ---- slider -----------------------------------------------------------------

namespace schieber {
inline constexpr double hoehe = 24;  // the control's own height
inline constexpr double daumen = 18; // thumb diameter at rest
inline constexpr double daumenZieht = 22;

// Value for a pointer at x on a control W wide: the position maps absolutely,
// limited to the track. A control of width 0 maps every x to lo.
double wertAusX(double x, double breite, double lo, double hi) noexcept;
// Width of the fill: never less than a dot of the track's thickness.
double fuellBreite(double f, double breite, double spurHoehe) noexcept;
// Left edge of the thumb at rest, kept on the track.
double daumenLinks(double f, double breite) noexcept;
} // namespace schieber

// ---- rotary knob ------------------------------------------------------------

namespace regler {
inline constexpr double startWinkel = 135;
inline constexpr double schwenk = 270;
inline constexpr double zugVoll = 170; // points of upward travel for the whole range

struct Bogen {
    double von = 0, bis = 0; // degrees, von ≤ bis
    bool sichtbar = false;   // drawn only when it spans more than half a degree
};

// The value arc for the fraction g; with `mitte` it grows from the top.
Bogen wertBogen(double g, bool mitte) noexcept;
double zeigerWinkel(double g) noexcept;
// Value after a vertical drag of dy points (positive downwards) that began at
// `start`, limited to lo…hi.
double ziehWert(double start, double dy, double lo, double hi) noexcept;
// `wert` with exactly `nachkomma` decimals (point separator, rounded like
// printf's %.Nf, no grouping), followed by `einheit`. Locale-independent.
std::string wertText(double wert, int nachkomma, const std::string& einheit);

struct Punkt {
    double x = 0, y = 0;
};
// Point at `winkel` degrees and distance `abstand` from (cx, cy).
Punkt aufKreis(double cx, double cy, double abstand, double winkel) noexcept;
// Dial geometry for a W × H drawing area.
double radius(double breite, double hoehe) noexcept;      // r = min/2 − 5
double knopfRadius(double breite, double hoehe) noexcept; // r2 = r − 9
// Whether a point lies on the dial: the circle inscribed in its square.
bool trifftScheibe(double x, double y, double groesse) noexcept;
// Width of the knob's column.
double spaltenBreite(double groesse) noexcept;
} // namespace regler

// ---- spectrum bars ----------------------------------------------------------

namespace spektrum {
// The bars for the levels v in a W × H view: equal widths, 2-point gaps, each
// standing on the bottom edge and at least 2 points high. None for no levels.
std::vector<Rechteck> balken(std::span<const float> v, double breite, double hoehe);
// Corner radius of the bars for n levels.
double eckRadius(int n, double breite) noexcept;
// Levels to draw when the provider gives none.
std::vector<float> ohneWerte();
} // namespace spektrum

// ---- equalizer curve --------------------------------------------------------

namespace eq {
inline constexpr int punkte = 141;
inline constexpr float guete = 1.41f;
inline constexpr float abtastRate = 48000.0f;

double x(double frequenz, double breite) noexcept; // 20 Hz … 20 kHz on three decades
double y(double db, double hoehe) noexcept;        // +12 dB top, −12 dB bottom
// Frequency of curve point d (0…140).
double punktFrequenz(int d) noexcept;
// The combined response in dB at the 141 curve points, limited to ±12 dB,
// in single precision; bands within ±0.01 dB add nothing.
std::array<float, punkte> antwort(std::span<const float> gains, std::span<const float> baender);
// Band whose handle is nearest in x to `startX`; on a tie the lower band.
// -1 when there are no handles.
int bandWahl(double startX, std::span<const double> griffX) noexcept;
// Gain for a pointer at y on a control H high: +12 at and above the top,
// −12 at and below the bottom, rounded to halves of a dB (halves away from 0).
float gewinnAusY(double y, double hoehe) noexcept;
float halbeDB(double db) noexcept;
// Bars of the live spectrum over the plot: half-octave steps from 40 Hz.
std::vector<Rechteck> spektrumBalken(std::span<const float> v, double breite, double hoehe);
} // namespace eq

// ---- switch -----------------------------------------------------------------

namespace schalter {
inline constexpr double breite = 38;
inline constexpr double hoehe = 22;
inline constexpr double abstand = 8;
// Left edge of the 22 × 22 thumb frame for a thumb position 0 (off) … 1 (on).
double daumenLinks(double lage) noexcept;
} // namespace schalter

// ---- menu-bar icon ----------------------------------------------------------

namespace menue {
struct Wahl {
    std::string symbol;   // symbol name, empty when the colour image is shown
    double deckkraft = 1; // opacity of the colour image
    bool operator==(const Wahl&) const = default;
};
// Which icon stands for the given style, route count and image resource.
Wahl waehle(const std::string& symbolStil, int aktiveWege, bool bildDa);
} // namespace menue

} // namespace SRechnung
