/*
 * Draws a capsule whose look hangs on a single number, anteil_, running from 0 (not chosen) to 1
 * (chosen), and turns mouse and key input into calls of tippen_. Input leaves gewaehlt_ and
 * anteil_ alone; after construction only setzeGewaehlt moves them, and takt_ is nudged to carry
 * the spring.
 */
#include "main/panel/SChip.h"

#include "main/panel/SFarbe.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

SChip::SChip(QString text, bool gewaehlt, std::function<void()> tippen, Stil stil, QWidget* eltern)
    : QWidget(eltern), text_(std::move(text)), gewaehlt_(gewaehlt), tippen_(std::move(tippen)), stil_(stil),
      anteil_(gewaehlt ? 1.0 : 0.0), takt_(this, {&anteil_}) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

// An unchanged state returns early, so repeated calls do not start the spring again.
void SChip::setzeGewaehlt(bool gewaehlt) {
    if (gewaehlt == gewaehlt_) return;
    gewaehlt_ = gewaehlt;
    anteil_.feder(gewaehlt ? 1.0 : 0.0, 0.3, 0.7);
    takt_.anstossen();
}

QSize SChip::sizeHint() const {
    if (stil_.rahmen) return stil_.rahmen->toSize();
    const QFontMetricsF mass(sSchrift(stil_.schrift, stil_.gewicht));
    const double w = mass.horizontalAdvance(text_) + stil_.innen.left() + stil_.innen.right();
    const double h = mass.height() + stil_.innen.top() + stil_.innen.bottom();
    return {int(std::ceil(w)), int(std::ceil(h))};
}

void SChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A spring damped at 0.7 can run past its target; the limit keeps the colours and opacities
    // below within 0…1.
    const double a = std::clamp(anteil_.wert(), 0.0, 1.0);
    const QRectF r = rect();
    const QPainterPath form = sKapsel(r);
    p.fillPath(form, QColor::fromRgbF(1, 1, 1, float(stil_.grundDeckkraft * (1 - a))));
    p.setOpacity(a);
    p.fillPath(form, SFarbe::markeKurz().waagrecht(r));
    p.setOpacity(1);

    // Black over the gradient, white over the faint fill.
    const double w = 1 - a;
    // Halfway, at a = 0.5, the default style gives mid grey at opacity 0.8 + 0.2 · 0.5 = 0.9.
    p.setPen(QColor::fromRgbF(float(w), float(w), float(w),
                              float(stil_.textDeckkraft + (1 - stil_.textDeckkraft) * a)));
    p.setFont(sSchrift(stil_.schrift, stil_.gewicht));
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text_);
    if (sFokusSichtbar(*this)) sFokusRing(p, sKapsel(r.adjusted(1, 1, -1, -1)));
}

void SChip::mousePressEvent(QMouseEvent* e) {
    // Pressing another button while the left one is held clears the flag and so cancels the click.
    gedrueckt_ = e->button() == Qt::LeftButton;
    if (!gedrueckt_) QWidget::mousePressEvent(e);
}

void SChip::mouseReleaseEvent(QMouseEvent* e) {
    const bool klick =
        gedrueckt_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    // Cleared before tippen_ runs, so the callback meets a chip with no press pending.
    gedrueckt_ = false;
    if (klick && tippen_) tippen_();
}

void SChip::keyPressEvent(QKeyEvent* e) {
    if (!sAusloeseTaste(*e)) return QWidget::keyPressEvent(e);
    if (tippen_) tippen_();
}
