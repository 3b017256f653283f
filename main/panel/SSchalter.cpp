/*
 * Paints and operates a two-state switch whose truth lives in the caller's binding. Mouse and
 * keyboard only write the negated value and ask for a repaint; paintEvent then compares the
 * binding with the spring's target and starts the animation. While the spring moves, takt_ keeps
 * requesting frames, and each new position makes a new key for the cached picture.
 */
#include "main/panel/SSchalter.h"

#include "main/panel/SBausatzRechnung.h"
#include "main/panel/SFarbe.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace sr = SRechnung::schalter;

// The position starts at the bound value, so a switch that is on when created does not slide into
// place.
SSchalter::SSchalter(SBindung<bool> an, QString titel, QWidget* eltern)
    : QWidget(eltern), an_(std::move(an)), titel_(std::move(titel)), lage_(an_() ? 1.0 : 0.0),
      takt_(this, {&lage_}) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

QSize SSchalter::sizeHint() const {
    double w = sr::breite, h = sr::hoehe;
    if (!titel_.isEmpty()) {
        const QFontMetricsF mass(sSchrift(12, QFont::Medium));
        w += sr::abstand + mass.horizontalAdvance(titel_);
        h = std::max(h, mass.height());
    }
    return {int(std::ceil(w)), int(std::ceil(h))};
}

void SSchalter::paintEvent(QPaintEvent*) {
    const double ziel = an_() ? 1.0 : 0.0;
    // A change of the value is noticed here and nowhere else, so whoever changes it from outside
    // must also cause a repaint.
    if (lage_.ziel() != ziel) {
        lage_.feder(ziel, 0.3, 0.7);
        takt_.anstossen();
    }
    QPainter p(this);
    const QColor schrift = palette().color(QPalette::WindowText);
    SBildCache::Schluessel k;
    // Whatever zeichne() depends on besides the widget's size must be in this key, or an old
    // picture would be shown.
    k << lage_.wert() << schrift.rgba64() << titel_;
    bild_.male(p, *this, k, [&](QPainter& q) { zeichne(q, schrift); });
    // The ring is painted over the cached picture because focus is not part of the key.
    if (sFokusSichtbar(*this)) {
        const double oben = (height() - sr::hoehe) / 2;
        sFokusRing(p, sKapsel(QRectF(1, oben + 1, sr::breite - 2, sr::hoehe - 2)));
    }
}

void SSchalter::zeichne(QPainter& p, const QColor& schrift) const {
    // The spring can overshoot, but alpha and opacity need 0 to 1, so they use the limited value
    // while the thumb gets the raw one. Halfway, at t = 0.5, the pale track has alpha 0.07 and the
    // gradient half its opacity.
    const double t = std::clamp(lage_.wert(), 0.0, 1.0);
    p.setRenderHint(QPainter::Antialiasing);
    const double oben = (height() - sr::hoehe) / 2;
    const QRectF spur(0, oben, sr::breite, sr::hoehe);
    const QPainterPath form = sKapsel(spur);
    QColor glanz = SFarbe::glut();
    glanz.setAlphaF(float(0.5 * t));
    sLeuchten(p, form, glanz, 6);
    p.fillPath(form, QColor::fromRgbF(1, 1, 1, float(0.14 * (1 - t))));
    p.setOpacity(t);
    p.fillPath(form, SFarbe::markeKurz().waagrecht(spur));
    p.setOpacity(1);

    const QRectF daumen(sr::daumenLinks(lage_.wert()) + 2, oben + 2, 18, 18);
    QPainterPath kreis;
    kreis.addEllipse(daumen);
    sLeuchten(p, kreis, QColor::fromRgbF(0, 0, 0, 0.33f), 1);
    p.fillPath(kreis, Qt::white);

    if (!titel_.isEmpty()) {
        p.setFont(sSchrift(12, QFont::Medium));
        p.setPen(schrift);
        p.drawText(QRectF(sr::breite + sr::abstand, 0, width() - sr::breite - sr::abstand, height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, titel_);
    }
}

void SSchalter::mousePressEvent(QMouseEvent* e) {
    gedrueckt_ = e->button() == Qt::LeftButton;
    if (!gedrueckt_) QWidget::mousePressEvent(e);
}

void SSchalter::mouseReleaseEvent(QMouseEvent* e) {
    // A click needs a left press that began here and a release still inside; dragging off the
    // switch cancels it.
    const bool klick =
        gedrueckt_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    gedrueckt_ = false;
    if (!klick) return QWidget::mouseReleaseEvent(e);
    an_.setze(!an_());
    update();
}

void SSchalter::keyPressEvent(QKeyEvent* e) {
    if (e->key() != Qt::Key_Space || e->modifiers() != Qt::NoModifier) return QWidget::keyPressEvent(e);
    an_.setze(!an_());
    update();
}
