/*
 * Paints the breathing logo and the word mark. The first show event records a start time, atem
 * turns the time since then into a value between 0 and 1, and malen scales both glow and icon by
 * it, so they swell together. Both pieces size themselves from their content and let mouse events
 * through.
 */
#include "installer/main/LogoGross.h"

#include "installer/main/IFarbe.h"
#include "installer/main/IZeit.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace {

QFont titelSchrift() {
    QFont f = iSchrift(40, QFont::Black);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 7);
    return f;
}

} // namespace

LogoGross::LogoGross(double groesse, QWidget* eltern) : IStueck(eltern), groesse_(groesse) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(inhalt());
}

QSize LogoGross::inhalt() const {
    // The glow's radius is groesse_, so the box needs twice that; the icon fills only the middle
    // half. At 120 the box is 240 wide and the icon 120.
    const int g = int(std::ceil(2 * groesse_));
    return QSize(g, g);
}

void LogoGross::showEvent(QShowEvent*) {
    // Only the first show sets the start, so hiding and showing again does not make the breathing
    // jump back.
    if (atmenSeit_ < 0) atmenSeit_ = IZeit::jetzt();
}

double LogoGross::atem(double t) const {
    if (atmenSeit_ < 0) return 0;
    const double phase = std::max(0.0, t - atmenSeit_) / 2.6;
    const double teil = IZeit::einAus(phase - std::floor(phase), 1.0);
    // Even half-cycles of 2.6 s rise and odd ones fall, which joins them without a jump. After 3.9
    // s the phase is 1.5: the eased value of 0.5 is taken from 1.
    return (long long)std::floor(phase) % 2 == 0 ? teil : 1 - teil;
}

void LogoGross::malen(QPainter& p, const QRectF& r) {
    const double g = groesse_;
    const double v = atem(IZeit::jetzt());
    const QPointF mitte = r.center();

    p.save();
    const double glanz = 0.92 + 0.16 * v;
    p.translate(mitte);
    p.scale(glanz, glanz);
    QRadialGradient rg(QPointF(0, 0), g);
    // Gradient stops are shares of the radius, so this puts the first colour 10 units from the
    // centre. With g = 120 that is 0.083, and the middle stop lies at 0.542.
    const double innen = 10 / g;
    rg.setColorAt(innen, IFarbe::mit(IFarbe::glut(), 0.55));
    rg.setColorAt(innen + (1 - innen) / 2, IFarbe::mit(IFarbe::eis(), 0.25));
    rg.setColorAt(1, IFarbe::mit(IFarbe::eis(), 0));
    p.setPen(Qt::NoPen);
    p.setBrush(rg);
    p.drawEllipse(QPointF(0, 0), g, g);
    p.restore();

    p.save();
    const double bild = 0.98 + 0.05 * v;
    p.translate(mitte);
    p.scale(bild, bild);
    const QRectF symbol(-g / 2, -g / 2, g, g);
    QPainterPath schatten;
    const QRectF form = symbol.adjusted(g * 0.03, g * 0.03, -g * 0.03, -g * 0.03).translated(0, 8);
    schatten.addRoundedRect(form, g * 0.21, g * 0.21);
    iGlanz(p, schatten, IFarbe::mit(Qt::black, 0.5), 14);
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull()) icon = QIcon(QStringLiteral(":/installer/kalvero.svg"));
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Rendered at the device's pixel ratio and drawn into the g × g square, so the icon stays
    // sharp on scaled displays.
    const QPixmap pm = icon.pixmap(QSize(int(g), int(g)), dpr);
    p.drawPixmap(symbol, pm, QRectF(pm.rect()));
    p.restore();
}

Titel::Titel(const QString& text, QWidget* eltern) : IStueck(eltern), text_(text) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(inhalt());
}

QSize Titel::inhalt() const {
    const QFontMetricsF m(titelSchrift());
    return QSize(int(std::ceil(m.horizontalAdvance(text_))) + 2, int(std::ceil(m.height())));
}

void Titel::malen(QPainter& p, const QRectF& r) {
    const QFont f = titelSchrift();
    const QFontMetricsF m(f);
    QPainterPath pfad;
    // addText places the baseline, hence the ascent. The 1 on the left is half of the 2 that
    // inhalt adds to the width.
    pfad.addText(r.left() + 1, r.top() + m.ascent(), f, text_);
    p.fillPath(pfad, IFarbe::marke(pfad.boundingRect()));
}
