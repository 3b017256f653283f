/*
 * Moves a number towards a target over time. feder and ausklingen only record the target and the
 * kind of motion; schritt does the work when called with the elapsed seconds and ends the motion
 * through setze, which puts the value exactly on the target. Both kinds share value and speed, so
 * a new target can take over in the middle of a motion.
 */
#include "main/panel/SAnimation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

bool SAnimiert::sofort = false;

void SAnimiert::setze(double wert) noexcept {
    wert_ = ziel_ = wert;
    tempo_ = 0;
    art_ = Art::keine;
}

void SAnimiert::feder(double ziel, double antwort, double daempfung) noexcept {
    // A target that is not finite ends the motion where it stands, so NaN does not get into the
    // value.
    if (sofort || !std::isfinite(ziel)) return setze(std::isfinite(ziel) ? ziel : wert_);
    ziel_ = ziel;
    // The lower bound keeps the division by antwort_ in schritt finite.
    antwort_ = std::max(antwort, 0.01);
    daempfung_ = std::max(daempfung, 0.0);
    art_ = Art::feder;
}

void SAnimiert::ausklingen(double ziel, double dauer) noexcept {
    // A duration of zero or less jumps straight to the target, since schritt divides by it.
    if (sofort || dauer <= 0 || !std::isfinite(ziel)) return setze(std::isfinite(ziel) ? ziel : wert_);
    start_ = wert_;
    ziel_ = ziel;
    dauer_ = dauer;
    zeit_ = 0;
    tempo_ = 0;
    art_ = Art::ausklingen;
}

bool SAnimiert::schritt(double dt) noexcept {
    // A zero, negative or NaN interval changes nothing and only reports whether a motion is
    // running.
    if (art_ == Art::keine || !(dt > 0)) return art_ != Art::keine;
    if (art_ == Art::ausklingen) {
        zeit_ += dt;
        if (zeit_ >= dauer_) {
            setze(ziel_);
            return false;
        }
        wert_ = start_ + (ziel_ - start_) * sAusklingKurve(zeit_ / dauer_);
        return true;
    }
    // Unit mass: stiffness (2π/response)², damping 2·ζ·ω. Small fixed steps
    // keep the integration stable for any frame interval.
    const double omega = 2 * std::numbers::pi / antwort_;
    const double steife = omega * omega;
    const double reibung = 2 * daempfung_ * omega;
    const double h = 1.0 / 480;
    for (double rest = dt; rest > 0; rest -= h) {
        const double s = std::min(h, rest);
        // The speed is updated first and the position then uses the new speed. A frame of 1/60 s
        // is split into about eight such steps, with the last one taking what remains.
        tempo_ += (-steife * (wert_ - ziel_) - reibung * tempo_) * s;
        wert_ += tempo_ * s;
    }
    // The tolerance grows with the target: at 200 the spring rests within 0.02 and below a speed
    // of 0.2, while targets under 1 use the plain limits. Speed is tested too, as an overshooting
    // spring passes its target while still fast.
    const double spanne = std::max(1.0, std::fabs(ziel_));
    if (std::fabs(wert_ - ziel_) < 1e-4 * spanne && std::fabs(tempo_) < 1e-3 * spanne) {
        setze(ziel_);
        return false;
    }
    return true;
}

double sAusklingKurve(double t) noexcept {
    if (!(t > 0)) return 0;
    if (t >= 1) return 1;
    // With the control points (0, 0) and (0.58, 1): x(s) = 3(1−s)s²·0.58 + s³
    // and y(s) = 3(1−s)s² + s³; find s for x = t by bisection.
    const auto bx = [](double s) { return 3 * (1 - s) * s * s * 0.58 + s * s * s; };
    const auto by = [](double s) { return 3 * (1 - s) * s * s + s * s * s; };
    double lo = 0, hi = 1;
    // bx rises steadily from 0 to 1, so halving the interval closes in on s. For t = 0.5, s comes
    // to about 0.626 and the progress to about 0.68.
    for (int i = 0; i < 40; ++i) {
        const double m = (lo + hi) / 2;
        (bx(m) < t ? lo : hi) = m;
    }
    return by((lo + hi) / 2);
}
