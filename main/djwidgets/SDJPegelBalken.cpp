/*
 * Paints a rounded track and lays the lit part over it, on the scale of SDJPegelSenkrecht::anteil;
 * setzeWert repaints only for a new value.
 */
#include "main/djwidgets/SDJPegelBalken.h"

#include "main/djwidgets/SDJFarbe.h"
#include "main/djwidgets/SDJPegelSenkrecht.h"
#include "main/panel/SZeichnung.h"

#include <QLinearGradient>
#include <QPainter>

SDJPegelBalken::SDJPegelBalken(float wert, QWidget* eltern) : QWidget(eltern), wert_(wert) {}

void SDJPegelBalken::setzeWert(float wert) {
    if (wert == wert_) return;
    wert_ = wert;
    update();
}

void SDJPegelBalken::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, width(), height());
    const QPainterPath form = sKontinuierlich(r, 2);
    p.fillPath(form, SDJFarbe::weiss(0.10));
    // The same decibel scale as the vertical meters.
    const double f = SDJPegelSenkrecht::anteil(wert_);
    if (f <= 0) return;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QLinearGradient verlauf(rtl ? r.topRight() : r.topLeft(), rtl ? r.topLeft() : r.topRight());
    verlauf.setColorAt(0, SDJFarbe::gruen());
    verlauf.setColorAt(1.0 / 3, SDJFarbe::gruen());
    verlauf.setColorAt(2.0 / 3, SDJFarbe::gelb());
    verlauf.setColorAt(1, SDJFarbe::rot());
    // The gradient spans the whole bar and the clip shows its lit share, so a colour keeps its
    // place as the level moves. Right to left, 0.25 of a bar 90 wide starts at 67.5 and is 22.5
    // wide.
    p.setClipRect(QRectF(rtl ? r.width() * (1 - f) : 0, 0, r.width() * f, r.height()));
    p.fillPath(form, verlauf);
}
