/*
 * Holds the shared drawing and layout helpers: tinted symbols, glows, fonts, translated text,
 * fading pieces and a vertical column. A piece's paint event sets up opacity and scale and then
 * hands its content rectangle to the subclass, which paints as if nothing were transformed. The
 * column reads each piece's content size and margin and sets its geometry from them, so a text has
 * to be measured before it is laid out.
 */
#include "installer/main/ITeile.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <cmath>
#include <map>
#include <memory>

void ISymbol::malen(QPainter& p, const QString& name, const QRectF& ort, const QBrush& pinsel) {
    static std::map<QString, std::unique_ptr<QSvgRenderer>> cache;
    // Renderers are kept by name for the life of the program; one that failed to load is kept too
    // and paints nothing.
    auto& r = cache[name];
    if (!r) {
        Q_INIT_RESOURCE(installer);
        r = std::make_unique<QSvgRenderer>(QStringLiteral(":/installer/%1.svg").arg(name));
    }
    if (!r->isValid() || ort.isEmpty()) return;
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Rendered in device pixels to stay sharp: a 16 × 16 place at ratio 2 gives a 32 × 32 image.
    // At least one pixel, as an empty image could not be painted on.
    QImage bild((ort.size() * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    bild.fill(Qt::transparent);
    {
        QPainter b(&bild);
        b.setRenderHint(QPainter::Antialiasing);
        r->render(&b);
        // From here on the brush replaces the symbol's colours but keeps its alpha, so only the
        // shape is tinted.
        b.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // The brush is laid out in the symbol's own coordinates.
        b.scale(dpr, dpr);
        b.translate(-ort.topLeft());
        b.fillRect(ort, pinsel);
    }
    // Makes the image count in logical units again, so that it is drawn at the size of `ort`.
    bild.setDevicePixelRatio(dpr);
    p.drawImage(ort.topLeft(), bild);
}

void iGlanz(QPainter& p, const QPainterPath& form, const QColor& farbe, double radius) {
    if (radius <= 0 || farbe.alphaF() <= 0) return;
    // Outlines of growing width and falling strength add up to a soft edge;
    // what they lay over the form itself is covered by its own fill.
    constexpr int stufen = 8;
    p.save();
    for (int i = stufen; i >= 1; --i) {
        // The widest outline comes first with strength 1/8, the narrowest last with 1. A pen lies
        // half on each side of the edge, so the doubled width reaches `radius` outwards.
        const double staerke = 1.0 - double(i - 1) / stufen;
        QColor c = farbe;
        c.setAlphaF(float(farbe.alphaF() * staerke * staerke * 0.35));
        p.setPen(QPen(c, radius * 2.0 * i / stufen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(c);
        p.drawPath(form);
    }
    p.restore();
}

QFont iSchrift(double punkte, QFont::Weight gewicht) {
    QFont f;
    // Qt takes no pixel size below 1.
    f.setPixelSize(std::max(1, int(std::lround(punkte))));
    f.setWeight(gewicht);
    return f;
}

QString iText(const char* deutsch) {
    return QCoreApplication::translate("Installer", deutsch);
}

void IStueck::setzeAuftritt(double deckkraft, double skala) {
    if (deckkraft == deckkraft_ && skala == skala_) return;
    deckkraft_ = deckkraft;
    skala_ = skala;
    update();
}

void IStueck::paintEvent(QPaintEvent*) {
    if (deckkraft_ <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(deckkraft_);
    const QPointF mitte = QRectF(rect()).center();
    p.translate(mitte);
    p.scale(skala_, skala_);
    p.translate(-mitte);
    // The rectangle is unscaled; the painter's transform applies the scale.
    malen(p, QRectF(rect()).adjusted(rand_, rand_, -rand_, -rand_));
}

IText::IText(const QString& text, const QFont& schrift, const QBrush& farbe, int breite, QWidget* eltern)
    : IStueck(eltern), text_(text), schrift_(schrift), farbe_(farbe), breite_(breite) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    messen();
}

void IText::setzeText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    messen();
    update();
}

void IText::setzeFarbe(const QBrush& farbe) {
    farbe_ = farbe;
    update();
}

// Measures with the same wrapping that malen() uses, and sets the widget to that size. Without a
// width limit, 10000 stands for unlimited.
void IText::messen() {
    const QFontMetricsF m(schrift_);
    const double grenze = breite_ > 0 ? breite_ : 10000;
    const QRectF r = m.boundingRect(QRectF(0, 0, grenze, 10000), Qt::AlignHCenter | Qt::TextWordWrap, text_);
    // The two spare pixels keep rounding from wrapping a line again when it is painted; an empty
    // text still gets the height of one line.
    groesse_ = QSize(int(std::ceil(r.width())) + 2, int(std::ceil(std::max(r.height(), m.height()))));
    resize(groesse_);
}

void IText::malen(QPainter& p, const QRectF& r) {
    p.setFont(schrift_);
    // A pen made from a brush lets a gradient run through the letters.
    p.setPen(QPen(farbe_, 1));
    p.drawText(r, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text_);
}

// Works in two passes: the first adds up the fixed heights and counts the stretching spaces, the
// second places the pieces from top to bottom.
void ISpalte::anordnen(const std::vector<Eintrag>& eintraege, const QRectF& raum, double abstand) {
    double fest = 0;
    int raeume = 0;
    for (std::size_t i = 0; i < eintraege.size(); ++i) {
        fest += eintraege[i].hoehe + eintraege[i].davor + (i > 0 ? abstand : 0);
        if (!eintraege[i].w && eintraege[i].dehnbar) ++raeume;
    }
    const double rest = raum.height() - fest;
    // With 400 of room, 300 fixed and two stretching spaces, each space gets 50 on top of its
    // least height.
    const double zugabe = rest > 0 && raeume > 0 ? rest / raeume : 0;
    // Content of 340 in a room of 300 starts 20 above it. Without stretching spaces a shorter
    // column is centred.
    double y = raum.top() + (rest < 0 ? rest / 2 : (raeume == 0 ? rest / 2 : 0));
    for (std::size_t i = 0; i < eintraege.size(); ++i) {
        const auto& e = eintraege[i];
        if (i > 0) y += abstand;
        y += e.davor;
        if (!e.w) {
            y += e.hoehe + (e.dehnbar ? zugabe : 0);
            continue;
        }
        const auto* s = dynamic_cast<const IMass*>(e.w);
        const int rand = s ? s->rand() : 0;
        const QSize innen = s ? s->inhalt() : e.w->size();
        const double x = raum.left() + (raum.width() - innen.width()) / 2;
        const double oben = y + (e.hoehe - innen.height()) / 2 + e.versatz;
        // The widget is enlarged by its margin on each side, so the content itself lands on the
        // computed place and margins may overlap neighbours.
        e.w->setGeometry(int(std::lround(x)) - rand, int(std::lround(oben)) - rand, innen.width() + 2 * rand,
                         innen.height() + 2 * rand);
        y += e.hoehe;
    }
}
