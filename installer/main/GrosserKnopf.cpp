/*
 * Implements a capsule-shaped push button whose widget is larger than the capsule, so that glow
 * and growth have room. Measuring and painting use the same font and spacing and have to change
 * together. The capsule's rectangle serves both as the painted shape's bounds and as the area that
 * takes clicks. Pointer events only give a spring a new target; painting reads its value and
 * derives scale, glow and fill strength from it.
 */
#include "installer/main/GrosserKnopf.h"

#include "installer/main/IFarbe.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

QFont knopfSchrift() {
    return iSchrift(15, QFont::Bold);
}

constexpr double symbolGroesse = 16;

} // namespace

GrosserKnopf::GrosserKnopf(const QString& text, const QString& symbol, bool gedaempft,
                           std::function<void()> aktion, QWidget* eltern)
    : QAbstractButton(eltern), symbol_(symbol), gedaempft_(gedaempft) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    // An empty function is not connected, since calling it on a click would throw.
    if (aktion) connect(this, &QAbstractButton::clicked, this, [aktion = std::move(aktion)] { aktion(); });
    // Comes after the text is set, because the size is measured from it.
    resize(sizeHint());
}

// A text 100 wide with a symbol gives 100 + 8 + 16 + 2 · 26 = 176; the height is at least 16 + 2 ·
// 12 = 40. Fractions are rounded up so that the content still fits.
QSize GrosserKnopf::inhalt() const {
    const QFontMetricsF m(knopfSchrift());
    double breite = m.horizontalAdvance(text());
    if (!symbol_.isEmpty()) breite += 8 + symbolGroesse;
    const double hoehe = std::max(m.height(), symbolGroesse);
    return QSize(int(std::ceil(breite + 2 * 26)), int(std::ceil(hoehe + 2 * 12)));
}

QSize GrosserKnopf::sizeHint() const {
    return inhalt() + QSize(2 * rand(), 2 * rand());
}

void GrosserKnopf::setzeDeckkraft(double d) {
    if (d == deckkraft_) return;
    deckkraft_ = d;
    // An invisible button takes no clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents, d <= 0.01);
    update();
}

QRectF GrosserKnopf::kapsel() const {
    return QRectF(rect()).adjusted(rand(), rand(), -rand(), -rand());
}

bool GrosserKnopf::hitButton(const QPoint& pos) const {
    return kapsel().contains(pos);
}

void GrosserKnopf::enterEvent(QEnterEvent* e) {
    setzeHover(true);
    QAbstractButton::enterEvent(e);
}

void GrosserKnopf::leaveEvent(QEvent* e) {
    setzeHover(false);
    QAbstractButton::leaveEvent(e);
}

void GrosserKnopf::setzeHover(bool h) {
    if (h == hover_) return;
    hover_ = h;
    // The spring starts from the value now shown, so a pointer that leaves halfway causes no jump.
    schwebe_.setze(h ? 1 : 0, IZeit::jetzt(), IWert::Kurve::feder, 0.3, 0.65);
    update();
}

void GrosserKnopf::paintEvent(QPaintEvent*) {
    if (deckkraft_ <= 0) return;
    const double s = schwebe_.wert(IZeit::jetzt());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(deckkraft_);
    const QRectF k = kapsel();
    const QPointF mitte = k.center();
    const double skala = 1.0 + 0.05 * s;
    // Scaling works about the origin, so the centre is moved there and back; the capsule then
    // grows evenly on all sides.
    p.translate(mitte);
    p.scale(skala, skala);
    p.translate(-mitte);

    QPainterPath form;
    form.addRoundedRect(k, k.height() / 2, k.height() / 2);
    if (gedaempft_) {
        p.fillPath(form, IFarbe::mit(Qt::white, 0.12 + 0.08 * s));
    } else {
        // From rest to full hover the radius goes from 10 to 18 and the opacity from 0.45 to 0.8.
        // Drawn first, so that the fill covers its inner part.
        iGlanz(p, form, IFarbe::mit(IFarbe::feuer(), 0.45 + 0.35 * s), 10 + 8 * s);
        QLinearGradient g(k.left(), 0, k.right(), 0);
        g.setColorAt(0, IFarbe::feuer());
        g.setColorAt(1, IFarbe::glut());
        p.fillPath(form, g);
    }

    const QColor schrift = gedaempft_ ? IFarbe::mit(Qt::white, 0.8) : QColor(Qt::black);
    const QFont f = knopfSchrift();
    const QFontMetricsF m(f);
    const double textBreite = m.horizontalAdvance(text());
    const double ganz = textBreite + (symbol_.isEmpty() ? 0 : 8 + symbolGroesse);
    double x = mitte.x() - ganz / 2;
    p.setFont(f);
    p.setPen(schrift);
    // The extra pixel keeps rounding from clipping the last letter.
    p.drawText(QRectF(x, k.top(), textBreite + 1, k.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (!symbol_.isEmpty()) {
        x += textBreite + 8;
        ISymbol::malen(p, symbol_, QRectF(x, mitte.y() - symbolGroesse / 2, symbolGroesse, symbolGroesse),
                       schrift);
    }
}
