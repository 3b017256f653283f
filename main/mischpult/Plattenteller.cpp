/*
 * Turns a record and paints it: a timer step moves the speed towards a target, adds it to an angle
 * and signals, and the widget repaints with that angle. The widget owns the rotation object and
 * ties its signal to update(), so painting reads the angle without changing it. New channel values
 * come in through setze(), which hands on a target while speed and angle carry on from where they
 * are. That is why a stopped record runs down instead of freezing.
 */
#include "main/mischpult/Plattenteller.h"

#include "main/panel/SFarbe.h"
#include "main/panel/SZeichnung.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

// Without the clock nothing turns by itself; the owner then has to call schritt().
SPlattenDreher::SPlattenDreher(QObject* eltern, bool mitUhr) : QObject(eltern) {
    if (!mitUhr) return;
    uhr_.setInterval(1000 / 30);
    connect(&uhr_, &QTimer::timeout, this, &SPlattenDreher::schritt);
    uhr_.start();
}

double SPlattenDreher::zielFuer(bool spielt, double bpm) {
    // A tempo outside 60 … 200, NaN included, turns at 200 degrees a second; 124 gives 186.
    if (!spielt) return 0;
    return bpm >= 60 && bpm <= 200 ? 1.5 * bpm : 200;
}

void SPlattenDreher::schritt() {
    tempo_ += (ziel_ - tempo_) * 0.1;
    // From 186 the run-down takes 57 steps, about 1.9 s, until the rest is under 0.5 and snaps to
    // 0. Returning before the signal means a record at rest causes no repaints.
    if (std::abs(tempo_) < 0.5 && ziel_ == 0) {
        tempo_ = 0;
        return;
    }
    winkel_ = std::fmod(winkel_ + tempo_ / 30, 360.0);
    if (winkel_ < 0) winkel_ += 360;
    emit gedreht();
}

Plattenteller::Plattenteller(QImage symbol, bool spielt, double bpm, double lautstaerke, QWidget* eltern,
                             bool mitUhr)
    : QWidget(eltern), dreher_(this, mitUhr) {
    setFixedSize(64, 64);
    connect(&dreher_, &SPlattenDreher::gedreht, this, qOverload<>(&QWidget::update));
    setze(std::move(symbol), spielt, bpm, lautstaerke);
}

void Plattenteller::setze(QImage symbol, bool spielt, double bpm, double lautstaerke) {
    const bool neuesZiel =
        spielt != spielt_ || bpm != bpm_ || dreher_.ziel() != SPlattenDreher::zielFuer(spielt, bpm);
    symbol_ = std::move(symbol);
    spielt_ = spielt;
    bpm_ = bpm;
    lautstaerke_ = lautstaerke;
    if (neuesZiel) dreher_.setzeZiel(spielt, bpm);
    update();
}

double Plattenteller::deckkraft(double lautstaerke) {
    // NaN and infinity count as silence. Volume 0 still gives 0.45, so a muted record stays
    // visible; 0.5 gives 0.725.
    const double v = std::isfinite(lautstaerke) ? std::clamp(lautstaerke, 0.0, 1.0) : 0.0;
    return 0.45 + 0.55 * v;
}

void Plattenteller::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r(0, 0, 64, 64);
    p.setOpacity(deckkraft(lautstaerke_));

    // The shadow under the disc, unrotated.
    QPainterPath scheibe;
    scheibe.addEllipse(r.adjusted(1, 1, -1, -1));
    sLeuchten(p, scheibe, QColor::fromRgbF(0, 0, 0, 0.4f), 3);

    p.translate(r.center());
    p.rotate(dreher_.winkel());
    p.translate(-r.center());
    const QRectF d = r.adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(d);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.07f), 0.6));
    // Ring diameters run from 52 down to 20 in steps of 8 and so stay outside the label, which is
    // 15 wide.
    for (int i = 0; i < 5; ++i) {
        const double e = 4.0 * i + 5;
        p.drawEllipse(d.adjusted(e, e, -e, -e));
    }
    QConicalGradient glanz(r.center(), 0);
    // Two bright streaks opposite each other; equal values at both ends avoid a seam.
    const float stufen[] = {0, 0.13f, 0, 0.13f, 0};
    for (int i = 0; i < 5; ++i)
        glanz.setColorAt(i / 4.0, QColor::fromRgbF(1, 1, 1, stufen[i]));
    p.setPen(Qt::NoPen);
    p.setBrush(glanz);
    p.drawEllipse(d.adjusted(2, 2, -2, -2));

    const QRectF etikett = d.adjusted(24, 24, -24, -24).adjusted(-0.5, -0.5, 0.5, 0.5);
    p.save();
    p.setOpacity(p.opacity() * 0.95);
    p.setBrush(SFarbe::markeKurz().waagrecht(etikett));
    p.drawEllipse(etikett);
    if (!symbol_.isNull()) {
        const QRectF feld = etikett.adjusted(5, 5, -5, -5);
        QSizeF s = symbol_.size();
        s.scale(feld.size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(feld.center() - QPointF(s.width() / 2, s.height() / 2), s), symbol_);
    }
    p.setBrush(Qt::white);
    // The mark sits 10 above the centre, so the rotation shows even without an icon.
    p.drawPath(sKapsel(QRectF(r.center().x() - 1, r.center().y() - 10 - 4.5, 2, 9)));
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(r.center().x() - 2, r.center().y() - 2, 4, 4));
    p.restore();
}
