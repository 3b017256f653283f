/*
 * Paints a tone arm at the angle that the animation winkel_ has reached. setzeSpielt gives the
 * animation a new target, its callback asks for a repaint, and paintEvent passes the current value
 * to zeichne, which needs no widget.
 */
#include "main/djwidgets/SDJTonarm.h"

#include "main/djwidgets/SDJFarbe.h"
#include "main/panel/SZeichnung.h"

#include <QLinearGradient>
#include <QPainter>

SDJTonarm::SDJTonarm(bool spielt, QWidget* eltern)
    : QWidget(eltern), spielt_(spielt),
      winkel_(this, spielt ? spielWinkel : ruheWinkel, 0.8, SDJBewegung::Kurve::weich, [this] { update(); }) {
    setFixedSize(int(breite), int(hoehe));
}

void SDJTonarm::setzeSpielt(bool spielt) {
    // A repeated call with the same state leaves a running swing alone.
    if (spielt == spielt_) return;
    spielt_ = spielt;
    winkel_.nach(spielt ? spielWinkel : ruheWinkel);
}

void SDJTonarm::zeichne(QPainter& p, double winkel) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Pivot in the top right corner.
    p.setBrush(SDJFarbe::grau(0.3));
    p.drawEllipse(QRectF(breite - 18, 0, 18, 18));
    p.setBrush(SDJFarbe::grau(0.12));
    p.drawEllipse(QRectF(breite - 13, 5, 8, 8));

    // Arm: its frame's top right corner is the turning point.
    p.save();
    p.translate(breite, 0);
    p.rotate(winkel);
    const QRectF arm(-4 - 7, 14, 4, 92);
    QLinearGradient glanz(arm.topLeft(), arm.bottomLeft());
    glanz.setColorAt(0, SDJFarbe::grau(0.75));
    glanz.setColorAt(1, SDJFarbe::grau(0.45));
    p.fillPath(sKapsel(arm), glanz);
    p.restore();

    // Head: turns about a point four heights above its frame's right edge.
    p.save();
    // The turning point lies 60 above the frame, four times the head's height of 15. Adding the 60
    // again below puts the head at y 98 to 113 when the angle is 0.
    p.translate(breite, -60);
    p.rotate(winkel);
    p.fillPath(sKontinuierlich(QRectF(-10 - 17, 60 + 98, 10, 15), 2), SDJFarbe::grau(0.2));
    p.restore();
    p.restore();
}

void SDJTonarm::paintEvent(QPaintEvent*) {
    QPainter p(this);
    zeichne(p, winkel_.wert());
}
