/*
 * Paints the icon tiles as vector drawings. malen maps a fixed 128-unit square onto the target,
 * fills a rounded gradient and lays the symbol, whitened in an image of its own, over the centre.
 * kachel wraps the same drawing in an icon engine that stores just the symbol name and two
 * colours, and fuerProgramm takes those from the showcase table.
 */
#include "main/app/SDemoKachel.h"

#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <cmath>
#include <numbers>

// The symbols live in a resource of this static library; it is registered
// on first use (at global scope, as the resource macro needs).
static void symboleEinbinden() {
    // The initialiser of a local static runs once, however often tiles are painted. Without it the
    // linker may leave the static library's resource unregistered, and no symbol would be found.
    static const bool einmal = [] {
        Q_INIT_RESOURCE(demosymbole);
        return true;
    }();
    (void)einmal;
}

namespace {

// Point size of the symbol inside the 128-point tile.
constexpr double symbolGroesse = 64.0;

// Mode and state are ignored, so a disabled or selected icon looks like the normal one.
class KachelMotor final : public QIconEngine {
public:
    KachelMotor(QString symbol, QColor f1, QColor f2) : symbol_(std::move(symbol)), f1_(f1), f2_(f2) {}
    void paint(QPainter* p, const QRect& rect, QIcon::Mode, QIcon::State) override {
        SDemoKachel::malen(*p, rect, symbol_, f1_, f2_);
    }
    QPixmap pixmap(const QSize& groesse, QIcon::Mode modus, QIcon::State zustand) override {
        QImage bild(groesse, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and the tile leaves its margin and corners
        // unpainted.
        bild.fill(Qt::transparent);
        {
            QPainter p(&bild);
            paint(&p, QRect(QPoint(0, 0), groesse), modus, zustand);
        }
        return QPixmap::fromImage(bild);
    }
    // Any size is available as asked, since nothing is scaled from a stored picture.
    QSize actualSize(const QSize& groesse, QIcon::Mode, QIcon::State) override { return groesse; }
    QIconEngine* clone() const override { return new KachelMotor(symbol_, f1_, f2_); }

private:
    QString symbol_;
    QColor f1_, f2_;
};

} // namespace

void SDemoKachel::malen(QPainter& p, const QRectF& ziel, const QString& symbol, const QColor& farbe1,
                        const QColor& farbe2) {
    // An empty target would give a scale of zero.
    if (ziel.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(ziel.topLeft());
    // From here on coordinates are tile units: a 32-pixel target gives a scale of 0.25. A target
    // that is not square stretches the tile.
    p.scale(ziel.width() / seite, ziel.height() / seite);

    const QRectF flaeche(4, 4, seite - 8, seite - 8);
    QPainterPath form;
    form.addRoundedRect(flaeche, 28, 28);
    // The gradient runs at −60° (counter-clockwise from the x axis with y up,
    // so down and to the right here), spanning the tile along that direction.
    const double winkel = -60.0 * std::numbers::pi / 180.0;
    // The sine is negated because y points down in Qt; the direction becomes about (0.5, 0.87).
    const QPointF richtung(std::cos(winkel), -std::sin(winkel));
    // Half the square's extent along that direction: 60 × 0.5 + 60 × 0.87 is about 82, so the two
    // colours are reached exactly at opposite corners.
    const double halb =
        flaeche.width() / 2 * std::abs(richtung.x()) + flaeche.height() / 2 * std::abs(richtung.y());
    QLinearGradient verlauf(flaeche.center() - richtung * halb, flaeche.center() + richtung * halb);
    verlauf.setColorAt(0, farbe1);
    verlauf.setColorAt(1, farbe2);
    p.fillPath(form, verlauf);

    symboleEinbinden();
    const QString pfad = QStringLiteral(":/symbole/") + symbol + QStringLiteral(".svg");
    QSvgRenderer zeichner;
    if (QFile::exists(pfad) && zeichner.load(pfad) && zeichner.isValid()) {
        QSizeF groesse = zeichner.defaultSize();
        if (groesse.isEmpty()) groesse = QSizeF(symbolGroesse, symbolGroesse);
        // Fits the symbol into 64 × 64 without distortion: 20 × 10 becomes 64 × 32.
        groesse.scale(symbolGroesse, symbolGroesse, Qt::KeepAspectRatio);
        // The symbol's shape in white: draw it, then white over it, source-atop.
        const double dichte = std::max(1.0, p.deviceTransform().m11());
        QImage weiss((groesse * dichte).toSize(), QImage::Format_ARGB32_Premultiplied);
        weiss.fill(Qt::transparent);
        {
            QPainter w(&weiss);
            w.setRenderHint(QPainter::Antialiasing);
            zeichner.render(&w, QRectF(QPointF(0, 0), QSizeF(weiss.size())));
            // Source-atop keeps the alpha already there and replaces the colour. It needs the
            // separate image, as on the tile itself it would whiten the gradient too.
            w.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            w.fillRect(weiss.rect(), Qt::white);
        }
        const QRectF ort((seite - groesse.width()) / 2, (seite - groesse.height()) / 2, groesse.width(),
                         groesse.height());
        p.drawImage(ort, weiss);
    }
    p.restore();
}

QIcon SDemoKachel::kachel(const QString& symbol, const QColor& farbe1, const QColor& farbe2) {
    // QIcon takes ownership of the engine.
    return QIcon(new KachelMotor(symbol, farbe1, farbe2));
}

QColor SDemoKachel::farbe(SDemoInhalt::Farbe farbe) {
    const auto c = SDemoInhalt::rgb(farbe);
    return QColor(c.r, c.g, c.b);
}

QIcon SDemoKachel::fuerProgramm(std::string_view id) {
    const int i = SDemoInhalt::index(id);
    if (i < 0) return {};
    const auto& v = SDemoInhalt::vorlagen()[std::size_t(i)];
    // The length is passed along, so the symbol name need not end in a null character.
    return kachel(QString::fromUtf8(v.symbol.data(), qsizetype(v.symbol.size())), farbe(v.farbe1),
                  farbe(v.farbe2));
}
