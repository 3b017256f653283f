/*
 * Moves one number towards a target over a fixed time and calls a step function for each new
 * value.
 */
#include "main/djwidgets/SDJBewegung.h"

#include "main/panel/SAnimation.h"

#include <QEasingCurve>
#include <QPointF>

// The animation is a member yet also a child of besitzer, so this object must be destroyed before
// besitzer deletes its children; a member of the owning widget meets that.
SDJBewegung::SDJBewegung(QObject* besitzer, double wert, double sekunden, Kurve kurve,
                         std::function<void()> schritt)
    : anim_(besitzer), wert_(wert), ziel_(wert), sekunden_(sekunden), schritt_(std::move(schritt)) {
    if (kurve == Kurve::weich) {
        // The common ease-in-out timing curve (cubic Bézier 0.42, 0, 0.58, 1).
        QEasingCurve k(QEasingCurve::BezierSpline);
        k.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        anim_.setEasingCurve(k);
    }
    QObject::connect(&anim_, &QVariantAnimation::valueChanged, besitzer, [this](const QVariant& v) {
        wert_ = v.toDouble();
        if (schritt_) schritt_();
    });
    QObject::connect(&anim_, &QAbstractAnimation::finished, besitzer, [this] {
        if (fertig) fertig();
    });
}

void SDJBewegung::nach(double ziel) {
    // Repeating the current target does not restart the movement, so callers may pass it on every
    // refresh.
    if (ziel == ziel_ && (laeuft() || wert_ == ziel)) return;
    ziel_ = ziel;
    anim_.stop();
    if (SAnimiert::sofort || sekunden_ <= 0) return setze(ziel);
    anim_.setStartValue(wert_);
    anim_.setEndValue(ziel);
    anim_.setDuration(int(sekunden_ * 1000));
    anim_.start();
}

void SDJBewegung::setze(double wert) {
    // Stopping midway emits no finished signal, so a jump does not run fertig.
    anim_.stop();
    wert_ = ziel_ = wert;
    if (schritt_) schritt_();
}
