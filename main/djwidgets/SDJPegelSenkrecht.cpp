/*
 * Turns a linear peak into a count of lit device pixel rows and paints them from the bottom.
 * setzeWert and paintEvent both count through helleZeilen, so the part marked for repainting
 * matches what is then drawn.
 */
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
    const double dpr = devicePixelRatioF();
    const int zeilen = int(std::ceil(height() * dpr));
    const int alt = helleZeilen(wert_, zeilen), neu = helleZeilen(wert, zeilen);
    wert_ = wert;
    if (alt == neu) return;
    // Only the rows between the old and the new top change.
    const int oben = int(std::floor((zeilen - std::max(alt, neu)) / dpr));
    // Rounded outwards to whole logical pixels. At 88 rows and a ratio of 1, going from 0.1 (44
    // rows) to 0.5 (75 rows) repaints rows 13 to 44.
    const int unten = int(std::ceil((zeilen - std::min(alt, neu)) / dpr));
    update(QRect(0, oben, width(), unten - oben));
}

int SDJPegelSenkrecht::helleZeilen(float wert, int zeilen) {
    return int(std::lround(anteil(wert) * zeilen));
}

double SDJPegelSenkrecht::anteil(float wert) {
    // NaN compares false and shows nothing.
    if (!(wert > 0.0005f)) return 0;
    // A peak of 0.1 is -20 dB and gives (-20 + 40) / 40 = 0.5; peaks above 1 are held at full.
    return std::clamp((20.0 * std::log10(double(wert)) + 40.0) / 40.0, 0.0, 1.0);
}

void SDJPegelSenkrecht::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, width(), height());
    const QPainterPath form = sKontinuierlich(r, 3);
    p.fillPath(form, SDJFarbe::weiss(0.08));
    const double dpr = devicePixelRatioF();
    const int zeilen = int(std::ceil(height() * dpr));
    const int hell = helleZeilen(wert_, zeilen);
    if (hell <= 0) return;
    QLinearGradient balken(r.topLeft(), r.bottomLeft());
    balken.setColorAt(0, SDJFarbe::rot());
    balken.setColorAt(1.0 / 3, SDJFarbe::gelb());
    balken.setColorAt(2.0 / 3, SDJFarbe::gruen());
    balken.setColorAt(1, SDJFarbe::gruen());
    p.setClipPath(form);
    p.fillRect(QRectF(0, (zeilen - hell) / dpr, r.width(), hell / dpr), balken);
}
