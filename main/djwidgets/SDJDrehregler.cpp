/*
 * A small knob for a value from 0 to 1, set by vertical dragging, keys or a double click. It keeps
 * no copy of the value: painting reads the binding, and each input writes to it and asks for a
 * repaint. A press stores the pointer's height and the value at that moment, and each move is
 * reckoned from these two, so rounding does not add up during a drag.
 */
#include "main/djwidgets/SDJDrehregler.h"

#include "main/djwidgets/SDJFarbe.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SZeichnung.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {
constexpr double seite = 34;
QFont titelSchrift() {
    return sSchrift(9, QFont::DemiBold);
}
} // namespace

SDJDrehregler::SDJDrehregler(QString titel, SBindung<double> wert, double standard, QWidget* eltern)
    : QWidget(eltern), titel_(std::move(titel)), wert_(std::move(wert)), standard_(standard) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

double SDJDrehregler::ziehWert(double start, double dy) {
    return std::clamp(start + dy / -140.0, 0.0, 1.0);
}

// In degrees clockwise from straight up: 0 gives -135, 0.5 gives 0 and 1 gives 135, leaving a gap
// of 90 at the bottom.
double SDJDrehregler::zeigerWinkel(double wert) {
    return 270.0 * wert - 135.0;
}

// Painting and the hit test for the mouse share this rectangle; the title below it does not react
// to presses.
QRectF SDJDrehregler::scheibe() const {
    return {(width() - seite) / 2, 0, seite, seite};
}

QSize SDJDrehregler::sizeHint() const {
    const QFontMetricsF fm(titelSchrift());
    return {int(std::ceil(std::max(seite, fm.horizontalAdvance(titel_) + 2))),
            int(std::ceil(seite + 2 + fm.height()))};
}

void SDJDrehregler::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF k = scheibe();
    const QPointF c = k.center();
    // The binding may deliver a value outside the range; clamped, the arc and pointer stay within
    // their 270 degrees.
    const double w = std::clamp(wert_(), 0.0, 1.0);

    QLinearGradient koerper(k.topLeft(), k.bottomLeft());
    koerper.setColorAt(0, SDJFarbe::grau(0.28));
    koerper.setColorAt(1, SDJFarbe::grau(0.1));
    p.setPen(Qt::NoPen);
    p.setBrush(koerper);
    p.drawEllipse(k);

    // Arc from the lower left (7:30), clockwise over the top; QPainter counts
    // counter-clockwise from 3 o'clock.
    const QRectF bogenFeld = k.adjusted(3, 3, -3, -3);
    const QPen stift(QBrush(SFarbe::markeKurz().waagrecht(k)), 2.5, Qt::SolidLine, Qt::RoundCap);
    if (w > 0) {
        QPainterPath bogen;
        bogen.arcMoveTo(bogenFeld, -135);
        // A negative sweep runs clockwise: at 0.5 it covers 135 degrees and ends at the top.
        bogen.arcTo(bogenFeld, -135, -270 * w);
        p.strokePath(bogen, stift);
    } else {
        // A dot-sized round cap at the start.
        QPainterPath punkt;
        punkt.arcMoveTo(bogenFeld, -135);
        const QPointF a = punkt.currentPosition();
        p.setBrush(QBrush(SFarbe::markeKurz().waagrecht(k)));
        // The radius is half the pen width of 2.5, so the dot matches the arc's round end.
        p.drawEllipse(a, 1.25, 1.25);
    }

    p.save();
    p.translate(c);
    p.rotate(zeigerWinkel(w));
    // Drawn pointing straight up from the centre, between 4 and 14 units out; the rotation before
    // it turns it to the value.
    p.fillPath(sKapsel(QRectF(-1.2, -9 - 5, 2.4, 10)), Qt::white);
    p.restore();

    p.setFont(titelSchrift());
    p.setPen(SDJFarbe::weiss(0.6));
    p.drawText(QRectF(0, seite + 2, width(), height() - seite - 2), Qt::AlignHCenter | Qt::AlignTop, titel_);
    if (sFokusSichtbar(*this)) {
        QPainterPath ring;
        ring.addEllipse(k.adjusted(1, 1, -1, -1));
        sFokusRing(p, ring);
    }
}

void SDJDrehregler::aendern(double dy) {
    // The first call of a drag remembers the value; later calls must find it unchanged, because dy
    // counts from the press.
    if (!start_) start_ = wert_();
    wert_.setze(ziehWert(*start_, dy));
    update();
}

void SDJDrehregler::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !scheibe().contains(e->position()))
        return QWidget::mousePressEvent(e);
    druckY_ = e->position().y();
    // A distance of 0 stores the starting value without moving the knob.
    aendern(0);
}

void SDJDrehregler::mouseMoveEvent(QMouseEvent* e) {
    // Moves count just after a press on the disc, but may then leave it.
    if (druckY_ && (e->buttons() & Qt::LeftButton)) aendern(e->position().y() - *druckY_);
}

void SDJDrehregler::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    // Both are cleared, so that the next drag starts from the value the binding has then.
    druckY_.reset();
    start_.reset();
}

void SDJDrehregler::keyPressEvent(QKeyEvent* e) {
    const auto neu = sWertNachTaste(*e, wert_(), 0, 1);
    // Keys that yield no new value go on to the base class, which lets the parent see them.
    if (!neu) return QWidget::keyPressEvent(e);
    wert_.setze(*neu);
    update();
}

// Qt sends this in place of the second press, so no drag begins and moving the held pointer leaves
// the standard value alone.
void SDJDrehregler::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !scheibe().contains(e->position())) return;
    wert_.setze(standard_);
    update();
}
