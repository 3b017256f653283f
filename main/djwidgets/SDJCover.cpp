/*
 * Paints a square picture clipped to a rounded shape over a soft shadow, or a gradient with a note
 * symbol when there is no usable picture. The edge length given at construction determines the
 * corner radius, the shadow and the margin, and through them the widget's size. A new picture or
 * colour is stored first and then drawn by the repaint it asks for.
 */
#include "main/djwidgets/SDJCover.h"

#include "main/djwidgets/SDJFarbe.h"
#include "main/panel/SZeichnung.h"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>

SDJCover::SDJCover(std::optional<QImage> bild, double groesse, QColor farbe, QWidget* eltern)
    : QWidget(eltern), bild_(std::move(bild)), groesse_(groesse), farbe_(farbe) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SDJCover::setze(std::optional<QImage> bild, QColor farbe) {
    const auto schluessel = [](const std::optional<QImage>& b) { return b ? b->cacheKey() : qint64(0); };
    // Pictures are compared by cache key, not by pixels, so a copy sharing the same data causes no
    // repaint. A null image also has key 0; the bool test tells it from no picture.
    if (schluessel(bild) == schluessel(bild_) && bool(bild) == bool(bild_) && farbe == farbe_) return;
    bild_ = std::move(bild);
    farbe_ = farbe;
    update();
}

// An edge of 60 gives ceil(4.8) + 2 = 7, so the widget is 74 wide and the square starts at (7, 6).
double SDJCover::rand() const {
    return std::ceil(schattenRadius()) + 2;
}

QRectF SDJCover::feld() const {
    return {rand(), rand() - 1, groesse_, groesse_};
}

QSize SDJCover::sizeHint() const {
    const int s = int(std::ceil(groesse_ + 2 * rand()));
    return {s, s};
}

// Scaled to fill the square, centred, cut at its edges.
static void fuellend(QPainter& p, const QImage& bild, const QRectF& ziel) {
    // A null image has width 0 and would divide by zero below.
    if (bild.isNull()) return;
    // The larger factor covers both directions: 200 x 100 into 50 x 50 gives 0.5, so 100 x 50 is
    // drawn and the caller's clip cuts 25 from each side.
    const double k = std::max(ziel.width() / bild.width(), ziel.height() / bild.height());
    const QSizeF s(bild.width() * k, bild.height() * k);
    p.drawImage(
        QRectF(ziel.center().x() - s.width() / 2, ziel.center().y() - s.height() / 2, s.width(), s.height()),
        bild);
}

void SDJCover::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF f = feld();
    const QPainterPath form = sKontinuierlich(f, eckRadius());
    sLeuchten(p, form.translated(0, 2), QColor::fromRgbF(0, 0, 0, 0.45f), schattenRadius());
    p.save();
    p.setClipPath(form);
    if (bild_ && !bild_->isNull()) {
        fuellend(p, *bild_, f);
    } else {
        QLinearGradient v(f.topLeft(), f.bottomRight());
        v.setColorAt(0, SDJFarbe::mit(farbe_, 0.55));
        v.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.5f));
        p.fillRect(f, v);
        const double s = 0.42 * groesse_;
        p.drawImage(QRectF(f.center().x() - s / 2, f.center().y() - s / 2, s, s),
                    SDJFarbe::symbol("music.note", s, SDJFarbe::weiss(0.7)));
    }
    // The clip ends before the outline, which would otherwise lose its outer half.
    p.restore();
    p.strokePath(form, QPen(SDJFarbe::weiss(0.15), 1));
}
