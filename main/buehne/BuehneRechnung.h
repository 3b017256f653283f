#pragma once

#include "main/einstellungen/SEinstellung.h"
#include "main/steuerung/SGeraet.h"
#include "main/steuerung/SProgramm.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The numbers and texts the stage's views show, kept apart from the drawing
// so that they can be checked on their own. Plain C++; any thread.
namespace BuehneRechnung {

// --- Bubble and ring.

// The volume a pointer at (x, y) in a w × h handle sets: the clockwise angle
// from the arc's start at the lower left over the 270° arc, 0…1; in the gap
// below, the half next to the arc's end gives 1 and the other half 0.
double ringWert(double x, double y, double w, double h);
// The arc's fill: 0 while muted, else the volume.
double gezeigteLautstaerke(const SEinstellung& s);
// "×n" for a turbo of at least 2, else "FX" when anything processes the
// sound; none for a neutral sound.
std::optional<std::string> abzeichen(const SEinstellung& s);

// The aura at time t (seconds) for the level p: the resting pulse of a
// playing program, and the level the glow grows with.
double auraRuhe(double t, bool spielt);
double auraPegel(double p, double t, bool spielt);
// The two ripples' progress 0…1, half a period apart.
std::array<double, 2> auraWellen(double t);

// --- Dock and lab panel.

// Width of the dock's level bar in a track of width w.
double pegelBreite(float pegel, double w);
// A device volume scalar in percent as the dock keeps it.
double dockProzent(float wert);
// The lab panel's percentage: the volume × 100 in single precision, cut
// towards zero.
int laborProzent(float lautstaerke);

// --- Stage section.

// The loudness badge for a level; none for Normal.
std::optional<std::string_view> lautAbzeichen(std::int64_t stufe);
// The count line's two numbers: visible programs that run, and running
// programs (plus the DJ mixer's pseudo-program when present).
std::pair<int, int> zaehlung(const std::vector<SProgramm>& sichtbar, const std::vector<SProgramm>& programme,
                             bool djMixerDa);

// --- Device-group sheet.

// The name as the controller will store it: white space of every kind
// trimmed from both ends (SGruppe::bereinigterName).
std::string ohneRand(std::string_view text);
// Outputs the sheet offers: every output but virtual ones, in list order.
std::vector<SGeraet> gruppenAngebot(const std::vector<SGeraet>& ausgaenge);
// "Gruppe anlegen" is enabled.
bool gruppeAnlegbar(std::string_view name, const std::set<std::string>& gewaehlt);
// The member UIDs passed on: the ticked ones among the outputs now listed,
// in list order (virtual ones included).
std::vector<std::string> gruppenMitglieder(const std::vector<SGeraet>& ausgaenge,
                                           const std::set<std::string>& gewaehlt);

} // namespace BuehneRechnung
