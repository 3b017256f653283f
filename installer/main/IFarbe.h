#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QRectF>

// The installer's colours. Main thread.
struct IFarbe {
    static const QColor& feuer();
    static const QColor& glut();
    static const QColor& eis();
    static const QColor& tief();
    // The window's ground, also under the background.
    static const QColor& grund();
    // feuer, glut, eis, tief evenly from the left edge of `r` to its right.
    static QLinearGradient marke(const QRectF& r);
    // `c` with opacity `a`.
    static QColor mit(const QColor& c, double a);
};
