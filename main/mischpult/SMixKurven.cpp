/*
 * Computes both channels' states from the position alone, keeping nothing between calls. The
 * position becomes a smoothed progress that drives cosine and sine gains, while some kinds ramp
 * over only part of the transition. Both states pass through bereinigt before they are returned.
 */
#include "main/mischpult/SMixKurven.h"

#include <algorithm>
#include <cmath>
#include <numbers>

double SMixKurven::glatt(double x) noexcept {
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3 - 2 * x);
}

double SMixKurven::teil(double x, double von, double bis) noexcept {
    // The test also keeps an empty range from dividing by zero.
    if (von < bis) return glatt((x - von) / (bis - von));
    return x >= bis ? 1.0 : 0.0;
}

double SMixKurven::snap(double x) noexcept {
    // cos(π/2) comes out near 6e-17 in floating point; this makes a faded-out channel exactly
    // silent.
    return std::abs(x) < 1e-12 ? 0.0 : x;
}

double SMixKurven::hz(double von, double bis, double t) noexcept {
    // Both ends must be above zero; halfway from 20 to 20000 gives about 632 Hz.
    return von * std::pow(bis / von, t);
}

double SMixKurven::tauschSchlag(double n) noexcept {
    return std::max(std::floor(n / 2), 1.0);
}

SMixKurven::Paar SMixKurven::berechne(SMixArt art, const SMixStimmenPlan& plan, double u, double n) noexcept {
    constexpr double viertel = std::numbers::pi / 2;
    // Negative, NaN and infinite positions all count as the start.
    const double p = std::isfinite(u) && u > 0 ? u : 0.0;
    const double v = glatt(p / n);
    const double w = v * viertel;
    Paar r;
    switch (art) {
    case SMixArt::ueberblenden:
        r.ab.lautstaerke = snap(std::cos(w));
        r.an.lautstaerke = std::sin(w);
        break;
    case SMixArt::bassTausch: {
        r.ab.lautstaerke = snap(std::cos(w));
        r.an.lautstaerke = std::sin(w);
        // The basses cross around the swap beat with equal power: never a
        // moment without bass, never both at full.
        const double c = tauschSchlag(n);
        // With n = 16 the ramp runs from 7.75 to 8.25; at 8 both basses are about 3 dB down.
        const double t = teil(p, c - bassRampe / 2, c + bassRampe / 2) * viertel;
        // The 1e-6 floor keeps log10 away from zero.
        r.ab.bassDB = std::max(SMixZustand::kill, 20 * std::log10(std::max(std::cos(t), 1e-6)));
        r.an.bassDB = std::max(SMixZustand::kill, 20 * std::log10(std::max(std::sin(t), 1e-6)));
        break;
    }
    case SMixArt::filter: {
        const double h = n / 2;
        // The incoming channel is at full volume by the middle, before the outgoing one starts to
        // fade.
        r.an.lautstaerke = std::sin(teil(p, 0, h) * viertel);
        r.ab.lautstaerke = snap(std::cos(teil(p, h, n) * viertel));
        r.an.hochpassHz = hz(filterStartHochpass, 20, v);
        r.ab.tiefpassHz = hz(20000, filterEndeTiefpass, v);
        break;
    }
    case SMixArt::stimmen: {
        const double p1 = static_cast<double>(plan.phase1);
        const double p12 = p1 + static_cast<double>(plan.phase2);
        const double p123 = p12 + static_cast<double>(plan.phase3);
        const double k = teil(p, 0, p1);
        r.ab.stimmenAnteil = k;
        r.ab.begleitungAnteil = 1 - k;
        r.ab.bassDB = SMixZustand::kill * teil(p, 0, 0.4 * p1);
        r.ab.lautstaerke = snap(std::cos(teil(p, p12, p123) * viertel));
        // Reaches half volume at the end of phase 1 and full volume at the end of phase 2.
        r.an.lautstaerke = 0.5 * teil(p, 0, p1) + 0.5 * teil(p, p1, p12);
        break;
    }
    }
    r.ab = r.ab.bereinigt();
    r.an = r.an.bereinigt();
    return r;
}
