/*
 * Places a popup under an anchor widget and paints its body and arrow as one outline. Positioning
 * stores where the anchor's middle falls inside the popup, and each paint reads that place back
 * through pfeilX().
 */
#include "main/panel/SPopover.h"

#include "main/panel/SZeichnung.h"

#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>

SPopover::SPopover(QWidget* eltern) : QWidget(eltern, Qt::Popup | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setContentsMargins(0, pfeilHoehe, 0, 0);
}

void SPopover::zeigeUnter(const QWidget& anker) {
    const QPoint spitze = anker.mapToGlobal(QPoint(anker.width() / 2, anker.height()));
    int x = spitze.x() - width() / 2;
    if (const QScreen* s = anker.screen()) {
        const QRect frei = s->availableGeometry();
        // QRect::right() is the last pixel, hence the + 1. On a screen 1920 wide starting at 0, a
        // 300 wide popup with its tip at 1880 moves from 1730 to 1620, and the arrow lands at 260.
        x = std::clamp(x, frei.left(), std::max(frei.left(), frei.right() + 1 - width()));
    }
    pfeilX_ = spitze.x() - x;
    move(x, spitze.y());
    show();
    update();
}

double SPopover::pfeilX() const {
    // Off the rounded corners, so the arrow always meets a straight edge.
    const double abstand = radius + pfeilBreite / 2.0;
    const double hoechst = std::max(abstand, width() - abstand);
    return std::clamp(pfeilX_ < 0 ? width() / 2.0 : pfeilX_, abstand, hoechst);
}

void SPopover::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, pfeilHoehe + 0.5, -0.5, -0.5);
    const double x = pfeilX();
    QPainterPath pfeil;
    // The arrow's base reaches one pixel into the body so that the union has no seam.
    pfeil.moveTo(x - pfeilBreite / 2.0, r.top() + 1);
    pfeil.lineTo(x, 0.5);
    pfeil.lineTo(x + pfeilBreite / 2.0, r.top() + 1);
    pfeil.closeSubpath();
    const QPainterPath form = sKontinuierlich(r, radius).united(pfeil).simplified();
    p.fillPath(form, fuellung);
    p.strokePath(form, QPen(rand, 1));
}
