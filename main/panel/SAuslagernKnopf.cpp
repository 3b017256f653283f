/*
 * Paints a fixed-size symbol button and runs one stored callback, either on a left release inside
 * its bounds or on a trigger key. Both input paths check that the callback is set, so an empty one
 * makes the button do nothing.
 */
#include "main/panel/SAuslagernKnopf.h"

#include "main/panel/SPanelTeile.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

SAuslagernKnopf::SAuslagernKnopf(std::function<void()> tippen, QWidget* eltern)
    : QWidget(eltern), tippen_(std::move(tippen)) {
    setFixedSize(22, 22);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, but a click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    setToolTip(tq("In eigenem Fenster öffnen"));
}

void SAuslagernKnopf::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(QRectF(3, 3, 16, 16),
                sSymbolBild("rectangle.on.rectangle.angled", 16, QColor::fromRgbF(1, 1, 1, 0.7f)));
    if (sFokusSichtbar(*this)) sFokusRing(p, sKontinuierlich(QRectF(rect()).adjusted(1, 1, -1, -1), 5));
}

void SAuslagernKnopf::mouseReleaseEvent(QMouseEvent* e) {
    // Released elsewhere, the press is taken back, as with any button.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && tippen_) tippen_();
}

void SAuslagernKnopf::keyPressEvent(QKeyEvent* e) {
    // Other keys go to the base class, which lets them travel on to the parent.
    if (!sAusloeseTaste(*e)) return QWidget::keyPressEvent(e);
    if (tippen_) tippen_();
}
