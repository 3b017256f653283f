/*
 * Supplies the shared colours as constants built on first use, a gradient made of four of them and
 * a helper that scales opacity.
 */
#include "installer/main/IFarbe.h"

const QColor& IFarbe::feuer() {
    static const QColor c = QColor::fromRgbF(1.0f, 0.38f, 0.1f);
    return c;
}

const QColor& IFarbe::glut() {
    static const QColor c = QColor::fromRgbF(1.0f, 0.7f, 0.25f);
    return c;
}

const QColor& IFarbe::eis() {
    static const QColor c = QColor::fromRgbF(0.38f, 0.78f, 1.0f);
    return c;
}

const QColor& IFarbe::tief() {
    static const QColor c = QColor::fromRgbF(0.2f, 0.45f, 1.0f);
    return c;
}

const QColor& IFarbe::grund() {
    static const QColor c = QColor::fromRgbF(0.05f, 0.05f, 0.09f);
    return c;
}

QLinearGradient IFarbe::marke(const QRectF& r) {
    // With `r` from 0 to 90, glut sits at 30 and eis at 60.
    QLinearGradient g(r.left(), r.center().y(), r.right(), r.center().y());
    g.setColorAt(0.0, feuer());
    g.setColorAt(1.0 / 3.0, glut());
    g.setColorAt(2.0 / 3.0, eis());
    g.setColorAt(1.0, tief());
    return g;
}

// Multiplies the alpha already there: 0.5 with `a` = 0.5 gives 0.25.
QColor IFarbe::mit(const QColor& c, double a) {
    QColor x = c;
    x.setAlphaF(float(c.alphaF() * a));
    return x;
}
