/*
 * Draws a row of three capsules that marks the current step by width and colour. A change of step
 * only gives the animated values new targets; painting reads them at the clock's time and centres
 * the row again, since its total width shifts while the springs move.
 */
#include "installer/main/Fortschrittspunkte.h"

#include "installer/main/IFarbe.h"

#include <QPainter>
#include <QPainterPath>

Fortschrittspunkte::Fortschrittspunkte(int aktiv, QWidget* eltern) : QWidget(eltern), aktiv_(aktiv) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Room for one wide dot, two small ones and two gaps: 26 + 16 + 16 = 58.
    resize(26 + 2 * 8 + 2 * 8, 8);
    ziele(IZeit::jetzt(), false);
}

void Fortschrittspunkte::setzeAktiv(int aktiv) {
    if (aktiv == aktiv_) return;
    aktiv_ = aktiv;
    ziele(IZeit::jetzt(), true);
    update();
}

void Fortschrittspunkte::ziele(double jetzt, bool animiert) {
    const auto k = animiert ? IWert::Kurve::feder : IWert::Kurve::sofort;
    for (int i = 0; i < 3; ++i) {
        breite_[i].setze(i == aktiv_ ? 26 : 8, jetzt, k, 0.45, 0.7);
        marke_[i].setze(i == aktiv_ ? 1 : 0, jetzt, k, 0.45, 0.7);
        weiss_[i].setze(i < aktiv_ ? 0.55 : 0.2, jetzt, k, 0.45, 0.7);
    }
}

double Fortschrittspunkte::breite(int i, double t) const {
    return breite_[std::size_t(i)].wert(t);
}

void Fortschrittspunkte::paintEvent(QPaintEvent*) {
    const double t = IZeit::jetzt();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    double ganz = 2 * 8;
    for (int i = 0; i < 3; ++i)
        ganz += breite(i, t);
    double x = (width() - ganz) / 2;
    const double y = (height() - 8) / 2.0;
    for (std::size_t i = 0; i < 3; ++i) {
        const double w = breite_[i].wert(t);
        const QRectF r(x, y, w, 8);
        QPainterPath kapsel;
        kapsel.addRoundedRect(r, 4, 4);
        // The spring overshoots its target, so the share is held to 0…1 before it serves as an
        // opacity.
        const double m = std::clamp(marke_[i].wert(t), 0.0, 1.0);
        // White gives way as the gradient comes in: at m = 0.25 it keeps 75 % of its strength.
        if (m < 1) p.fillPath(kapsel, IFarbe::mit(Qt::white, weiss_[i].wert(t) * (1 - m)));
        if (m > 0) {
            p.setOpacity(m);
            p.fillPath(kapsel, IFarbe::marke(r));
            p.setOpacity(1);
        }
        x += w + 8;
    }
}
