/*
 * Paints the progress ring and the level bars from the clock: each paint reads the time and
 * derives the arc, the accent's turn and the bar heights from it. setzeAnteil only gives the eased
 * value a new target, and the arc follows it through anteil in later paints.
 */
#include "installer/main/Ring.h"

#include "installer/main/IFarbe.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <cmath>

Ring::Ring(double anteil, QWidget* eltern) : IStueck(eltern, 24), anteil_(anteil) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The widget is larger than inhalt by the margin on each side, which leaves room for the glow
    // and the accent outside the ring.
    resize(inhalt() + QSize(2 * rand(), 2 * rand()));
}

void Ring::setzeAnteil(double anteil, int dauerMs) {
    const double jetzt = IZeit::jetzt();
    if (dauerMs > 0)
        anteil_.setze(anteil, jetzt, IWert::Kurve::einAus, dauerMs / 1000.0);
    else
        anteil_.setze(anteil, jetzt, IWert::Kurve::aus, 0.25);
    update();
}

void Ring::showEvent(QShowEvent*) {
    if (drehSeit_ < 0) drehSeit_ = IZeit::jetzt();
}

double Ring::dreh(double t) const {
    if (drehSeit_ < 0) return 0;
    const double runden = (t - drehSeit_) / 3.0;
    // Only the fraction of a turn counts: 4 s after the start is 1.33 turns, so 120 degrees.
    return (runden - std::floor(runden)) * 360.0;
}

void Ring::malen(QPainter& p, const QRectF& r) {
    const double t = IZeit::jetzt();
    const QPointF mitte = r.center();
    const double radius = r.width() / 2;
    const QRectF kreis(mitte.x() - radius, mitte.y() - radius, 2 * radius, 2 * radius);

    QPen spur(IFarbe::mit(Qt::white, 0.1), 10, Qt::SolidLine, Qt::FlatCap);
    p.setPen(spur);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(kreis);

    // Clockwise from twelve o'clock; Qt counts angles the other way round.
    const double teil = std::max(anteil(t), 0.01);
    QPainterPath bogen;
    bogen.arcMoveTo(kreis, 90);
    bogen.arcTo(kreis, 90, -teil * 360.0);
    QPainterPathStroker strich;
    strich.setWidth(10);
    strich.setCapStyle(Qt::RoundCap);
    // The arc becomes a filled outline so that the glow and the gradient share exactly one shape.
    const QPainterPath form = strich.createStroke(bogen);
    iGlanz(p, form, IFarbe::mit(IFarbe::glut(), 0.6), 10);
    // The gradient runs anticlockwise from twelve o'clock while the arc runs clockwise, so the arc
    // meets the stops from 1.0 downwards. A quarter done covers 1.0 to 0.75, from feuer towards
    // glut.
    QConicalGradient verlauf(mitte, 90);
    verlauf.setColorAt(0.0, IFarbe::tief());
    verlauf.setColorAt(1.0 / 3.0, IFarbe::eis());
    verlauf.setColorAt(2.0 / 3.0, IFarbe::glut());
    verlauf.setColorAt(1.0, IFarbe::feuer());
    p.fillPath(form, verlauf);

    // The accent starts at three o'clock, 9 points outside the ring.
    const QRectF aussen = kreis.adjusted(-9, -9, 9, 9);
    p.setPen(QPen(IFarbe::mit(Qt::white, 0.5), 3, Qt::SolidLine, Qt::RoundCap));
    // drawArc counts in sixteenths of a degree, and negative values go clockwise. The length is 8
    // % of a circle: 28.8 degrees, or 461 sixteenths.
    p.drawArc(aussen, int(std::lround(-dreh(t) * 16)), int(std::lround(-0.08 * 360 * 16)));
}

Pegelbalken::Pegelbalken(QWidget* eltern) : IStueck(eltern) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(inhalt());
}

void Pegelbalken::setzeRuhig(bool ruhig) {
    if (ruhig == ruhig_) return;
    ruhig_ = ruhig;
    update();
}

QRectF Pegelbalken::balken(int i, double w, double h, double t, bool ruhig) {
    // Nine bars and the eight gaps between them, all equally wide, make 17 units; bar 8 starts at
    // 16 u and ends flush with the box.
    const double u = w / 17;
    const double k = ruhig ? 0.15 : 1.0;
    // Speed and offset both depend on i, so the bars do not move in step.
    const double s = std::abs(std::sin((i * 0.37 + 2.2) * t + i));
    // A bar keeps at least a quarter of the box height: 15 to 60 in a box 60 high, or 2.25 to 9
    // when calm.
    const double hoehe = (s * 0.75 + 0.25) * h * k;
    return QRectF(2 * i * u, (h - hoehe) * 0.5, u, hoehe);
}

void Pegelbalken::malen(QPainter& p, const QRectF& r) {
    const double t = IZeit::jetzt();
    // Spans the whole box rather than one bar, so the colours run across all nine.
    QLinearGradient verlauf(r.topLeft(), r.bottomRight());
    verlauf.setColorAt(0, IFarbe::glut());
    verlauf.setColorAt(0.5, IFarbe::feuer());
    verlauf.setColorAt(1, IFarbe::eis());
    p.setPen(Qt::NoPen);
    p.setBrush(verlauf);
    const double u = r.width() / 17;
    for (int i = 0; i < 9; ++i) {
        const QRectF b = balken(i, r.width(), r.height(), t, ruhig_).translated(r.topLeft());
        p.drawRoundedRect(b, u * 0.5, u * 0.5);
    }
}
