/*
 * Paints a device tile and reports clicks on it. Two animated shares, one for the active state and
 * one for hover, drive the look: events and setzeAktiv only set their targets and nudge takt_, and
 * paintEvent derives fill, glow, symbol, text and border from the current values. A click only
 * runs the callback; the lit state changes when the owner calls setzeAktiv.
 */
#include "main/panel/SGeraeteKachel.h"

#include "main/panel/SFarbe.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

// Leaves 4 points on each side of the 94-point tile.
static constexpr double innenBreite = 86;

// The active share starts at its final value, so a tile created active is lit from the first paint
// without fading in.
SGeraeteKachel::SGeraeteKachel(QString name, QString symbol, bool aktiv, std::function<void()> tippen,
                               QWidget* eltern)
    : QWidget(eltern), name_(std::move(name)), symbol_(std::move(symbol)), aktiv_(aktiv),
      tippen_(std::move(tippen)), aktivAnteil_(aktiv ? 1 : 0), takt_(this, {&aktivAnteil_, &hoverAnteil_}) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

void SGeraeteKachel::setzeAktiv(bool aktiv) {
    // An unchanged state returns early, so repeated calls do not restart the spring.
    if (aktiv == aktiv_) return;
    aktiv_ = aktiv;
    aktivAnteil_.feder(aktiv ? 1 : 0, 0.3, 0.75);
    takt_.anstossen();
}

// Lets QTextLayout place one line, breaking inside a word if need be, and splits the name where
// that line ended. Painting uses the result for both text and content height.
QStringList SGeraeteKachel::namenZeilen() const {
    const QFont schrift = sSchrift(10, QFont::DemiBold);
    const QFontMetricsF mass(schrift);
    QTextLayout satz(name_, schrift);
    QTextOption umbruch;
    umbruch.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    satz.setTextOption(umbruch);
    satz.beginLayout();
    QTextLine erste = satz.createLine();
    int ende = 0;
    if (erste.isValid()) {
        erste.setLineWidth(innenBreite);
        ende = erste.textStart() + erste.textLength();
    }
    satz.endLayout();
    QStringList zeilen;
    // Nothing was placed, as with an empty name: the tile then shows its symbol alone.
    if (ende == 0) return zeilen;
    zeilen << name_.left(ende).trimmed();
    // The second line takes the rest of the name, cut when too long.
    const QString rest = name_.mid(ende).trimmed();
    if (!rest.isEmpty()) zeilen << mass.elidedText(rest, Qt::ElideRight, innenBreite);
    return zeilen;
}

void SGeraeteKachel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A spring can swing past its target, but alpha and opacity must stay within 0 to 1.
    const double a = std::clamp(aktivAnteil_.wert(), 0.0, 1.0);
    const double h = std::clamp(hoverAnteil_.wert(), 0.0, 1.0);
    const QRectF k = kachel();

    // Hover grows the whole tile about its centre.
    const double massstab = 1 + 0.03 * h;
    // Scaling works about the origin, so the centre is moved there and back. At full hover the
    // width becomes 94 × 1.03 = 96.82, about 1.4 points more on each side, which fits in the
    // margin of 5.
    p.translate(k.center());
    p.scale(massstab, massstab);
    p.translate(-k.center());

    const QPainterPath form = sKontinuierlich(k, 14);
    const double ruhig = 0.05 + 0.04 * h;
    // Blends from the resting fill (0.05, or 0.09 hovered) to 0.13 when active. At a = 1 the hover
    // part cancels out; at a = 0.5 without hover the fill is 0.09.
    const double fuellung = ruhig + (0.13 - ruhig) * a;
    // The glow follows what the tile covers: strong under the border, faint
    // under the translucent fill.
    if (a > 0) {
        QColor glanz = SFarbe::glut();
        glanz.setAlphaF(float(0.35 * a));
        // The stroked outline has the same 1.6 width as the active border drawn at the end, so the
        // glow matches it.
        sLeuchten(p, QPainterPathStroker(QPen(Qt::black, 1.6)).createStroke(form), glanz, 9);
        glanz.setAlphaF(float(0.35 * a * fuellung));
        sLeuchten(p, form, glanz, 9);
    }
    p.fillPath(form, QColor::fromRgbF(1, 1, 1, float(fuellung)));

    // Content: symbol over name, centred in the 86 × 66 frame.
    const QFont schrift = sSchrift(10, QFont::DemiBold);
    const QFontMetricsF mass(schrift);
    const QStringList zeilen = namenZeilen();
    const double symbolGroesse = 22;
    const double inhaltHoehe = symbolGroesse + 5 + mass.height() * zeilen.size();
    double y = k.center().y() - inhaltHoehe / 2;
    const QRectF symbolFeld(k.center().x() - symbolGroesse / 2, y, symbolGroesse, symbolGroesse);
    // The hover scale is part of the pixel density, so the symbol is rendered for the size it has
    // on screen.
    const double dpr = devicePixelRatioF() * massstab;
    const QImage weiss = sSymbol(symbol_, symbolGroesse, QColor::fromRgbF(1, 1, 1, 0.7f), dpr);
    const QImage farbig = sSymbol(symbol_, symbolGroesse,
                                  SFarbe::markeKurz().waagrecht({0, 0, symbolGroesse, symbolGroesse}), dpr);
    // Cross-fades the white symbol into the coloured one; the two opacities add up to 1.
    p.setOpacity(1 - a);
    p.drawImage(symbolFeld, weiss);
    p.setOpacity(a);
    p.drawImage(symbolFeld, farbig);
    p.setOpacity(1);

    y += symbolGroesse + 5;
    p.setFont(schrift);
    p.setPen(QColor::fromRgbF(1, 1, 1, float(0.75 + 0.25 * a)));
    for (const QString& zeile : zeilen) {
        p.drawText(QRectF(k.center().x() - innenBreite / 2, y, innenBreite, mass.height()), Qt::AlignCenter,
                   zeile);
        y += mass.height();
    }

    // Border over the tile.
    p.setBrush(Qt::NoBrush);
    if (a > 0) {
        p.setOpacity(a);
        p.setPen(QPen(QBrush(SFarbe::markeKurz().waagrecht(k)), 1.6));
        p.drawPath(form);
    }
    if (a < 1) {
        p.setOpacity(1 - a);
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.08f), 1));
        p.drawPath(form);
    }
}

void SGeraeteKachel::mousePressEvent(QMouseEvent* e) {
    // Only the tile's rectangle counts, not the margin around it. Other presses go to the base
    // class, which passes them on to the parent.
    gedrueckt_ = e->button() == Qt::LeftButton && kachel().contains(e->position());
    if (!gedrueckt_) QWidget::mousePressEvent(e);
}

void SGeraeteKachel::mouseReleaseEvent(QMouseEvent* e) {
    // A click needs both press and release of the left button on the tile; dragging off before
    // release cancels it.
    const bool klick = gedrueckt_ && e->button() == Qt::LeftButton && kachel().contains(e->position());
    gedrueckt_ = false;
    if (klick && tippen_) tippen_();
}

void SGeraeteKachel::enterEvent(QEnterEvent*) {
    hover_ = true;
    hoverAnteil_.ausklingen(1, 0.15);
    takt_.anstossen();
}

void SGeraeteKachel::leaveEvent(QEvent*) {
    hover_ = false;
    hoverAnteil_.ausklingen(0, 0.15);
    takt_.anstossen();
}
