/*
 * Provides the clock and the easing curves, and moves single values along them. A value stores
 * only its start, target, curve and starting time; what it shows is computed on reading, so it
 * needs no ticking.
 */
#include "installer/main/IZeit.h"

#include <QDateTime>

#include <cmath>
#include <numbers>

namespace {

std::function<double()>& uhr() {
    static std::function<double()> u;
    return u;
}

} // namespace

double IZeit::jetzt() {
    if (uhr()) return uhr()();
    constexpr double referenz = 978307200.0; // 2001-01-01 in Unix seconds
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - referenz;
}

void IZeit::setzeUhr(std::function<double()> u) {
    uhr() = std::move(u);
}

double IZeit::feder(double t, double antwort, double daempfung) {
    if (t <= 0) return 0;
    const double w = 2 * std::numbers::pi / antwort;
    const double z = daempfung;
    // From damping 1 upwards the critically damped form is used, as the root below would be zero
    // or not real.
    if (z >= 1) return 1 - std::exp(-w * t) * (1 + w * t);
    const double wd = w * std::sqrt(1 - z * z);
    // With period 0.45 and damping 0.7 it peaks at about 1.05 after 0.32 s, then settles to 1.
    return 1 - std::exp(-z * w * t) * (std::cos(wd * t) + z * w / wd * std::sin(wd * t));
}

double IZeit::einAus(double t, double dauer) {
    // Tested first, so a duration of 0 is finished at once and never divides.
    if (t >= dauer) return 1;
    if (t <= 0) return 0;
    const double x = t / dauer;
    return x < 0.5 ? 2 * x * x : 1 - std::pow(-2 * x + 2, 2) / 2;
}

double IZeit::aus(double t, double dauer) {
    if (t >= dauer) return 1;
    if (t <= 0) return 0;
    const double x = 1 - t / dauer;
    // Half the time already covers 0.75 of the way.
    return 1 - x * x;
}

void IWert::setze(double ziel, double jetzt, Kurve k, double dauer, double daempfung) {
    // Has to come first: it still reads the old curve, which the lines below overwrite.
    von_ = wert(jetzt);
    nach_ = ziel;
    start_ = jetzt;
    kurve_ = k;
    dauer_ = dauer;
    daempfung_ = daempfung;
}

double IWert::wert(double jetzt) const {
    const double t = jetzt - start_;
    double f = 1;
    switch (kurve_) {
    case Kurve::sofort:
        f = 1;
        break;
    case Kurve::feder:
        // Once settled the value is exactly the target, without a remnant of the oscillation.
        f = ruhig(jetzt) ? 1 : IZeit::feder(t, dauer_, daempfung_);
        break;
    case Kurve::einAus:
        f = IZeit::einAus(t, dauer_);
        break;
    case Kurve::aus:
        f = IZeit::aus(t, dauer_);
        break;
    }
    return von_ + (nach_ - von_) * f;
}

bool IWert::ruhig(double jetzt) const {
    const double t = jetzt - start_;
    // A spring counts as settled after four of its periods.
    if (kurve_ == Kurve::feder) return t >= 4 * dauer_;
    return kurve_ == Kurve::sofort || t >= dauer_;
}
