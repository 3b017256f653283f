/*
 * Paints a dark ground, three large soft glows and 46 rising sparks straight from the clock. No
 * spark is stored: its place, size and speed are worked out anew from its index and the time. The
 * layers are painted from back to front, and the painter's state is restored afterwards for the
 * caller.
 */
#include "installer/main/Hintergrund.h"

#include "installer/main/IFarbe.h"
#include "installer/main/IZeit.h"

#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace {

double frac(double v) {
    return v - std::floor(v);
}

void glanz(QPainter& p, const QColor& farbe, double deckkraft, double r, double cx, double cy) {
    QRadialGradient g(cx, cy, r);
    g.setColorAt(0, IFarbe::mit(farbe, deckkraft));
    g.setColorAt(1, IFarbe::mit(farbe, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QPointF(cx, cy), r, r);
}

} // namespace

Hintergrund::Hintergrund(QWidget* eltern) : QWidget(eltern) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Hintergrund::malen(QPainter& p, double w, double h, double t) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, w, h), IFarbe::grund());
    glanz(p, IFarbe::feuer(), 0.4, 380, (0.15 + 0.08 * std::sin(0.35 * t)) * w,
          (0.8 + 0.07 * std::cos(0.5 * t)) * h);
    glanz(p, IFarbe::eis(), 0.34, 400, (0.85 + 0.07 * std::cos(0.3 * t)) * w,
          (0.2 + 0.08 * std::sin(0.4 * t)) * h);
    glanz(p, IFarbe::tief(), 0.16, 260, (0.5 + 0.2 * std::sin(0.22 * t)) * w,
          (0.55 + 0.1 * std::cos(0.3 * t)) * h);

    p.setPen(Qt::NoPen);
    for (int i = 0; i < 46; ++i) {
        const double a = 12.9898 * i;
        // Scattered but fixed values from 0 to below 1 for each index: x0 sets column, head start
        // and colour, s speed and size.
        const double x0 = frac(std::abs(std::sin(a) * 43758.5453));
        const double s = frac(std::abs(std::sin(1.7 * a) * 9631.31));
        // One rise takes 25 s at s = 0 and about 9 s as s nears 1.
        const double fortschritt = frac((0.04 + 0.07 * s) * t + x0);
        const double d = 1.2 + 2.6 * s;
        const double x = (x0 + 0.04 * std::sin(a + 0.6 * t)) * w;
        // Runs from 1.05 h, below the bottom edge, to -0.05 h; the opacity is down to 0 there, so
        // the jump back goes unseen.
        const double y = (1.05 - 1.1 * fortschritt) * h;
        p.setBrush(IFarbe::mit(x0 < 0.5 ? IFarbe::glut() : IFarbe::eis(), 0.8 * (1 - fortschritt)));
        p.drawEllipse(QRectF(x, y, d, d));
    }
    p.restore();
}

void Hintergrund::paintEvent(QPaintEvent*) {
    QPainter p(this);
    malen(p, width(), height(), IZeit::jetzt());
}
