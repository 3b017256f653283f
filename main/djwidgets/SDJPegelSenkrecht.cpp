#include "main/djwidgets/SDJPegelSenkrecht.h"

#include "main/djwidgets/SDJFarbe.h"
#include "main/panel/SZeichnung.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

SDJPegelSenkrecht::SDJPegelSenkrecht(float wert, QColor farbe, QWidget* eltern)
    : QWidget(eltern), wert_(wert), farbe_(farbe) {}

void SDJPegelSenkrecht::setzeWert(float wert) {
    if (wert == wert_) return;
    wert_ = wert;
    update();
}

double SDJPegelSenkrecht::anteil(float wert) {
    // NaN compares false and shows nothing.
    if (!(wert > 0.0005f)) return 0;
    return std::clamp((20.0 * std::log10(double(wert)) + 40.0) / 40.0, 0.0, 1.0);
}

void SDJPegelSenkrecht::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, width(), height());
    const QPainterPath form = sKontinuierlich(r, 3);
    p.fillPath(form, SDJFarbe::weiss(0.08));
    const double f = anteil(wert_);
    if (f <= 0) return;
    QLinearGradient balken(r.topLeft(), r.bottomLeft());
    balken.setColorAt(0, SDJFarbe::rot());
    balken.setColorAt(1.0 / 3, SDJFarbe::gelb());
    balken.setColorAt(2.0 / 3, SDJFarbe::gruen());
    balken.setColorAt(1, SDJFarbe::gruen());
    p.setClipPath(form);
    p.fillRect(QRectF(0, r.height() * (1 - f), r.width(), r.height() * f), balken);
}
