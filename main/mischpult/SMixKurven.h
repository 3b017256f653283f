#pragma once

#include "main/mischpult/SMixTypen.h"

// How the four transition kinds sound: the states of the outgoing (ab) and
// the incoming (an) channel at a position of a transition. Positions and
// lengths share one unit chosen by the caller (beats, or seconds for the
// fallback crossfade). Pure arithmetic: any thread, render threads included.
namespace SMixKurven {
inline constexpr double bassRampe = 0.5;
inline constexpr double filterStartHochpass = 3000;
inline constexpr double filterEndeTiefpass = 120;

struct Paar {
    SMixZustand ab;
    SMixZustand an;
};

// Smoothstep of x clamped to 0…1.
double glatt(double x) noexcept;
// Smooth ramp between two positions; a step at `bis` when the ramp is empty.
double teil(double x, double von, double bis) noexcept;
// Exactly 0 below 1e-12 in magnitude.
double snap(double x) noexcept;
// Geometric interpolation of a frequency (t not clamped).
double hz(double von, double bis, double t) noexcept;
// Where the basses swap in a transition of length n.
double tauschSchlag(double n) noexcept;
// The two states at position u of a transition of length n (n > 0); the
// vocal transition takes its length from the plan.
Paar berechne(SMixArt art, const SMixStimmenPlan& plan, double u, double n) noexcept;
} // namespace SMixKurven
