/*
 * Draws four kinds of coffee cup as comic figures and builds the tip window and its panel button
 * around them. One static drawing function turns a table of proportions into a figure, and both
 * the plain picture widget and the clickable cards use it. The window's content owns the model;
 * the cards hold a reference to it, pass a click on as an order and read from it whether an order
 * is running. When the model signals a change, the whole column is thrown away and built again, so
 * the cards need no update path of their own.
 */
#include "main/update/SoundKaffeeAnsicht.h"

#include "main/panel/SFarbe.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SZeichnung.h"
#include "main/update/SUpdateFenster.h"
#include "main/update/SUpdateTeile.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// `a` is the opacity from 0 to 1; QColor::fromRgbF takes floats, so the narrowing is done here
// once.
QColor weiss(double a) {
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(a));
}
QColor rgb(double r, double g, double b, double a = 1) {
    return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                            static_cast<float>(a));
}

// QColor is a plain value that needs no running application, so these can be built before main()
// starts.
const QColor kaffeeBraun = rgb(0.36, 0.2, 0.1);
const QColor gruen(52, 199, 89);
const QColor gelb(255, 204, 0);

// The figure's geometry, in shares of width and height.
struct Masse {
    // Fill colour of the cup body; the coffee surface is brown for each kind.
    QColor tasse;
    double rand, links, rechts;            // rim at y, from x to x
    double untenRechts, untenLinks, unten; // bottom corners
    // A quadratic curve comes only halfway to its control point: with corners at 0.85 and control
    // at 0.9, the espresso cup's lowest point is at 0.875.
    double kontrolle;                      // bottom curve control y (at 0.5w)
    // `augenY` is a share of the height, but `augenD` a diameter in shares of the width, so the
    // eyes stay round in a rectangle that is not square.
    double augenY, augenD;                 // eyes (0: sunglasses)
    // The mouth is a curve as well: a control value below the corners, such as 0.81 against 0.77,
    // bends it into a smile.
    double mundLinks, mundRechts, mundY, mundKontrolle;
};

// The rows are filled by position, in the order the fields of Masse are declared, with the right
// bottom corner before the left. Nearly all are doubles, so the compiler does not notice two
// swapped values; a new or moved field means changing each row.
Masse masse(SKaffeeSorte s) {
    switch (s) {
    case SKaffeeSorte::espresso:
        return {Qt::white, 0.55, 0.24, 0.76, 0.68, 0.32, 0.85, 0.9, 0.67, 0.17, 0.44, 0.56, 0.77, 0.81};
    case SKaffeeSorte::americano:
        return {rgb(0.8, 0.62, 0.4), 0.22, 0.22, 0.78, 0.71, 0.29, 0.88, 0.93, 0, 0, 0.41, 0.59, 0.62, 0.69};
    case SKaffeeSorte::cappuccino:
        return {rgb(0.93, 0.35, 0.3),
                0.4,
                0.19,
                0.81,
                0.72,
                0.28,
                0.88,
                0.93,
                0.55,
                0.13,
                0.45,
                0.55,
                0.73,
                0.77};
    case SKaffeeSorte::karamell:
        return {rgb(0.45, 0.3, 0.75),
                0.46,
                0.17,
                0.83,
                0.72,
                0.28,
                0.92,
                0.97,
                0.64,
                0.14,
                0.39,
                0.61,
                0.74,
                0.84};
    }
    // Reached only with a value that has no case above; all measures are then 0.
    return {};
}

} // namespace

// ---- SKaffeeBild -------------------------------------------------------------------

SKaffeeBild::SKaffeeBild(SKaffeeSorte sorte, QWidget* eltern) : QWidget(eltern), sorte_(sorte) {
    // The picture holds no text, so a screen reader gets the kind's name from here.
    setAccessibleName(SKaffeeSorten::name(sorte));
}

void SKaffeeBild::paintEvent(QPaintEvent*) {
    QPainter p(this);
    zeichnen(p, QRectF(rect()), sorte_);
}

// Paints from back to front, since later shapes cover earlier ones: parts behind the cup, body,
// coffee surface, toppings, face, and last what lies in front. Positions are shares of `r`, while
// line widths, corner radii and sprinkles are fixed lengths that do not scale with it. The
// painter's state is saved first and restored at the end, so the caller's pen, brush and origin
// survive.
void SKaffeeBild::zeichnen(QPainter& p, const QRectF& r, SKaffeeSorte sorte) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // With the origin in the corner of `r`, the helpers below need not add its offset.
    p.translate(r.topLeft());
    const double w = r.width(), h = r.height();
    // Turns shares into coordinates: at 96 by 108, (0.5, 0.85) becomes (48, 91.8).
    auto pt = [&](double x, double y) { return QPointF(x * w, y * h); };
    // The diameter counts in shares of the width on both axes, which keeps the disc round: 0.17 at
    // a width of 96 gives a radius of 8.16.
    auto scheibe = [&](double cx, double cy, double d, const QColor& c) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(pt(cx, cy), d * w / 2, d * w / 2);
    };
    auto strich = [&](const QPainterPath& pfad, const QColor& c, double breite) {
        p.setPen(QPen(c, breite, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Without this, drawPath would also fill the open curve with the brush left by the step
        // before.
        p.setBrush(Qt::NoBrush);
        p.drawPath(pfad);
    };
    // Takes finished coordinates, not shares, so callers pass them through `pt`. Control points on
    // opposite sides of the line give the S shape.
    auto dampf = [&](QPointF von, QPointF k1, QPointF k2, QPointF bis) {
        QPainterPath d(von);
        d.cubicTo(k1, k2, bis);
        strich(d, weiss(0.55), 3);
    };
    const Masse m = masse(sorte);

    // Behind the cup.
    if (sorte == SKaffeeSorte::espresso) {
        // The ring for the handle spans 0.66 to 0.86 of the width; the body drawn later covers its
        // inner part and leaves the outer arc. The flat ellipse after it is the saucer.
        p.setPen(QPen(Qt::white, 5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(pt(0.66, 0.6), QSizeF(0.2 * w, 0.16 * h)));
        p.setPen(Qt::NoPen);
        p.setBrush(weiss(0.75));
        p.drawEllipse(QRectF(pt(0.12, 0.83), QSizeF(0.76 * w, 0.11 * h)));
    }

    // Cup body and coffee surface.
    QPainterPath tasse(pt(m.links, m.rand));
    // The outline runs along the rim to the right, down, back along the curved bottom and up
    // again; another order of points would cross the sides.
    tasse.lineTo(pt(m.rechts, m.rand));
    tasse.lineTo(pt(m.untenRechts, m.unten));
    tasse.quadTo(pt(0.5, m.kontrolle), pt(m.untenLinks, m.unten));
    tasse.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(m.tasse);
    p.drawPath(tasse);
    // The coffee surface is as wide as the rim and centred on it, so its upper half rises above
    // the straight edge and makes the opening look round.
    const double randBreite = (m.rechts - m.links) * w;
    p.setBrush(kaffeeBraun);
    p.drawEllipse(QPointF((m.links + m.rechts) / 2 * w, m.rand * h), randBreite / 2, 0.07 * h / 2);

    // On the coffee.
    if (sorte == SKaffeeSorte::cappuccino) {
        const QColor sahne = rgb(0.98, 0.93, 0.82);
        scheibe(0.3, 0.38, 0.2, sahne);
        scheibe(0.45, 0.33, 0.26, sahne);
        scheibe(0.62, 0.36, 0.24, sahne);
        scheibe(0.72, 0.39, 0.16, sahne);
    } else if (sorte == SKaffeeSorte::karamell) {
        // Each row is centre x, centre y and diameter for `scheibe`: four discs at the base, two
        // above them and one on top.
        const double haube[][3] = {{0.28, 0.45, 0.22}, {0.44, 0.39, 0.26}, {0.6, 0.4, 0.26},
                                   {0.73, 0.45, 0.2},  {0.42, 0.29, 0.22}, {0.57, 0.28, 0.22},
                                   {0.5, 0.19, 0.18}};
        for (const auto& s : haube)
            scheibe(s[0], s[1], s[2], Qt::white);
        QPainterPath sosse(pt(0.2, 0.44));
        sosse.cubicTo(pt(0.3, 0.34), pt(0.4, 0.42), pt(0.5, 0.3));
        sosse.cubicTo(pt(0.6, 0.18), pt(0.68, 0.46), pt(0.8, 0.45));
        // Starts a second, separate line in the same path, so one call strokes both.
        sosse.moveTo(pt(0.34, 0.28));
        sosse.quadTo(pt(0.52, 0.34), pt(0.66, 0.22));
        strich(sosse, rgb(0.86, 0.55, 0.16), 4.5);
        // The stalk comes before the red disc, which then covers its lower end.
        QPainterPath stiel(pt(0.5, 0.1));
        stiel.quadTo(pt(0.5, 0.02), pt(0.62, 0.01));
        strich(stiel, gruen, 2);
        scheibe(0.5, 0.12, 0.12, QColor(255, 59, 48));
        const std::pair<QPointF, QColor> streusel[] = {{pt(0.33, 0.33), QColor(255, 45, 85)},
                                                       {pt(0.4, 0.37), gelb},
                                                       {pt(0.55, 0.41), QColor(0, 199, 190)},
                                                       {pt(0.66, 0.33), QColor(255, 149, 0)},
                                                       {pt(0.48, 0.37), QColor(50, 173, 230)}};
        p.setPen(Qt::NoPen);
        // `ecke` is the top left corner of a sprinkle, not its centre.
        for (const auto& [ecke, farbe] : streusel) {
            p.setBrush(farbe);
            p.drawRoundedRect(QRectF(ecke, QSizeF(7, 3)), 1.5, 1.5);
        }
    }

    // The face.
    if (m.augenD > 0) {
        // The pupil has half the eye's diameter and must follow the white disc, or it would be
        // hidden.
        for (double x : {0.41, 0.59}) {
            scheibe(x, m.augenY, m.augenD, Qt::white);
            scheibe(x, m.augenY, m.augenD / 2, Qt::black);
        }
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        // The lenses span 0.26 to 0.48 and 0.52 to 0.74; the bridge from 0.47 to 0.53 reaches 0.01
        // into each, so no gap shows.
        p.drawRoundedRect(QRectF(pt(0.26, 0.4), QSizeF(0.22 * w, 0.11 * h)), 6, 6);
        p.drawRoundedRect(QRectF(pt(0.52, 0.4), QSizeF(0.22 * w, 0.11 * h)), 6, 6);
        p.setPen(QPen(Qt::black, 3));
        p.drawLine(pt(0.47, 0.43), pt(0.53, 0.43));
    }
    if (sorte == SKaffeeSorte::cappuccino) {
        // Two wings mirrored at 0.5: each curve goes from the middle to a tip (0.3 or 0.7) and
        // back along a flatter line. They are drawn before the mouth, so the mouth stays visible.
        QPainterPath bart(pt(0.5, 0.66));
        bart.quadTo(pt(0.38, 0.76), pt(0.3, 0.64));
        bart.quadTo(pt(0.38, 0.66), pt(0.5, 0.66));
        bart.moveTo(pt(0.5, 0.66));
        bart.quadTo(pt(0.62, 0.76), pt(0.7, 0.64));
        bart.quadTo(pt(0.62, 0.66), pt(0.5, 0.66));
        p.setPen(Qt::NoPen);
        p.setBrush(rgb(0.98, 0.93, 0.82));
        p.drawPath(bart);
    }
    QPainterPath mund(pt(m.mundLinks, m.mundY));
    mund.quadTo(pt(0.5, m.mundKontrolle), pt(m.mundRechts, m.mundY));
    strich(mund, Qt::black, 2.2);

    // In front.
    if (sorte == SKaffeeSorte::espresso) {
        for (double x : {0.38, 0.66})
            dampf(pt(x, 0.45), pt(x - 0.09, 0.38), pt(x + 0.09, 0.32), pt(x, 0.25));
        dampf(pt(0.52, 0.42), pt(0.43, 0.35), pt(0.61, 0.29), pt(0.52, 0.22));
    } else if (sorte == SKaffeeSorte::americano) {
        // The shared brown is constant, so a copy takes the transparency. The band from 0.26 to
        // 0.74 juts out a little over the cup, which is about 0.27 to 0.73 wide at that height.
        QColor aermel = kaffeeBraun;
        aermel.setAlphaF(0.75f);
        p.setPen(Qt::NoPen);
        p.setBrush(aermel);
        p.drawRect(QRectF(pt(0.26, 0.7), QSizeF(0.48 * w, 0.07 * h)));
        // This steam ends at -0.03, a little above `r`. A card has room for it, as its figure
        // starts 8 below the top; in a bare SKaffeeBild the widget's edge cuts the tip.
        dampf(pt(0.45, 0.17), pt(0.36, 0.1), pt(0.54, 0.04), pt(0.45, -0.03));
    }
    p.restore();
}

// ---- The cards -------------------------------------------------------------------

namespace {

// One kind as a clickable card: figure, name, saying and price. Whether it is enabled and shows
// the spinner is settled in the constructor, so a card is right only until the model changes and
// must then be replaced. The model is held by reference and has to outlive any use of the card.
class KaffeeKarte : public QWidget {
public:
    KaffeeKarte(SKaffee& m, SKaffeeSorte s) : m_(m), sorte_(s) {
        // Set before the spinner is placed, because that reads width().
        setFixedWidth(breite);
        setFixedHeight(hoehe());
        // One running order disables each card, whatever its kind; only the card of that kind gets
        // the spinner.
        setEnabled(!m_.laeuft());
        setCursor(Qt::PointingHandCursor);
        setObjectName(QString::fromUtf8(SKaffeeSorten::rohwert(s)));
        setAccessibleName(SKaffeeSorten::name(s));
        if (m_.laeuft() == sorte_) {
            auto* k = new SKreisel(22, this);
            // Centred on the figure: (122 - 22) / 2 = 50 across and 8 + 43 = 51 down.
            k->move((width() - 22) / 2, 8 + (108 - 22) / 2);
        }
    }

protected:
    static QFont schrift(double punkte, QFont::Weight g) {
        QFont f;
        f.setPointSizeF(punkte);
        f.setWeight(g);
        return f;
    }
    static constexpr int breite = 122;
    static constexpr int namensFlags = Qt::AlignCenter | Qt::TextWordWrap;
    // The name field is as tall as the longest name needs in the current
    // language (at least two lines' room), so no card cuts its name.
    static double namensHoehe() {
        // Measures with the font, flags and text width (122 - 16 = 106) that paintEvent uses; if
        // they differ, a name may wrap into more lines than were reserved. The 1000 only leaves
        // the wrapped text room to grow.
        const QFontMetricsF m(schrift(11.5, QFont::Black));
        double h = 30;
        for (auto s : SKaffeeSorten::alle)
            h = std::max(h, std::ceil(m.boundingRect(QRectF(0, 0, breite - 16, 1000), namensFlags,
                                                     SKaffeeSorten::name(s))
                                          .height()));
        return h;
    }
    // Adds up the same steps paintEvent walks down: margin 8, figure 108, name, saying and price
    // capsule with gaps of 5, margin 8. A change to one needs the same change in the other, or the
    // capsule runs out of the card.
    static int hoehe() {
        return static_cast<int>(8 + 108 + 5 + namensHoehe() + 5 +
                                QFontMetricsF(schrift(10, QFont::Normal)).height() + 5 +
                                QFontMetricsF(schrift(13, QFont::Black)).height() + 6 + 8);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(weiss(m_.laeuft() == sorte_ ? 0.2 : 0.07));
        p.drawRoundedRect(QRectF(rect()), 14, 14);
        // `y` is the top of the next element and moves on by its height plus the gap.
        double y = 8;
        SKaffeeBild::zeichnen(p, QRectF((width() - 96) / 2.0, y, 96, 108), sorte_);
        y += 108 + 5;
        p.setPen(Qt::white);
        p.setFont(schrift(11.5, QFont::Black));
        const double nh = namensHoehe();
        p.drawText(QRectF(8, y, width() - 16, nh), namensFlags, SKaffeeSorten::name(sorte_));
        y += nh + 5;
        const QFont spruchSchrift = schrift(10, QFont::Normal);
        p.setFont(spruchSchrift);
        p.setPen(weiss(0.6));
        const double sh = QFontMetricsF(spruchSchrift).height();
        p.drawText(QRectF(0, y, width(), sh), Qt::AlignCenter, SKaffeeSorten::spruch(sorte_));
        y += sh + 5;
        const QFont preisSchrift = schrift(13, QFont::Black);
        const QString preis = SKaffee::euro(SKaffeeSorten::cent(sorte_));
        const QFontMetricsF pm(preisSchrift);
        // The capsule leaves 10 on each side of the price: a text 40 wide gives a capsule 60 wide
        // that starts at (122 - 60) / 2 = 31.
        const QRectF kapsel((width() - pm.horizontalAdvance(preis) - 20) / 2, y,
                            pm.horizontalAdvance(preis) + 20, pm.height() + 6);
        p.setPen(Qt::NoPen);
        p.setBrush(SFarbe::markeKurz().waagrecht(kapsel));
        p.drawRoundedRect(kapsel, kapsel.height() / 2, kapsel.height() / 2);
        p.setPen(Qt::black);
        p.setFont(preisSchrift);
        p.drawText(kapsel, Qt::AlignCenter, preis);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Counts on release and only with the pointer still on the card, so a press can be called
        // off by dragging away.
        if (isEnabled() && rect().contains(e->position().toPoint())) m_.spendieren(sorte_);
    }

private:
    SKaffee& m_;
    SKaffeeSorte sorte_;
};

} // namespace

// ---- SoundKaffeeAnsicht --------------------------------------------------------------

SoundKaffeeAnsicht::SoundKaffeeAnsicht(std::unique_ptr<SKaffee> m, QWidget* eltern)
    : QWidget(eltern), m_(m ? std::move(m) : std::make_unique<SKaffee>()) {
    // `m_` is set from here on: a null argument was replaced by a new model, so modell() and
    // aufbauen() may dereference it.
    setFixedWidth(580);
    spalte_ = new QVBoxLayout(this);
    spalte_->setContentsMargins(20, 20, 20, 20);
    spalte_->setSpacing(14);
    // The layout hands its own size limits to the widget, so they follow the content when a
    // rebuild adds or drops a line.
    spalte_->setSizeConstraint(QLayout::SetMinAndMaxSize);
    // Rebuilt after the click that changed the model has been handled.
    connect(
        m_.get(), &SKaffee::geaendert, this, [this] { aufbauen(); }, Qt::QueuedConnection);
    // The signal covers only later changes, so the first build is called directly.
    aufbauen();
}

// Asks at each showing, not just once; a change the model signals afterwards rebuilds the column.
void SoundKaffeeAnsicht::showEvent(QShowEvent*) {
    m_->standHolen();
}

void SoundKaffeeAnsicht::paintEvent(QPaintEvent*) {
    // The temporary painter ends with this statement, so none is left active on the widget.
    QPainter(this).fillRect(rect(), rgb(0.08, 0.08, 0.12));
}

// Builds the column from the model's present state. It has to be emptied first, or each change
// would append a second set of widgets below the old one.
void SoundKaffeeAnsicht::aufbauen() {
    sLeeren(spalte_);
    auto* titel = new SText(tq("Gib Kalvero Energie mit Kaffee!"), 22, QFont::Black);
    titel->setzeVerlauf(&SFarbe::marke());
    spalte_->addWidget(titel, 0, Qt::AlignHCenter);
    auto* erklaerung =
        new SText(tq("Kalvero entsteht mit viel Liebe. Wenn es dir Freude macht, kannst du einen "
                     "Kaffee spendieren – freiwillig, ohne Abo. Es ist keine steuerlich absetzbare "
                     "Spende."),
                  11.5, QFont::Normal, weiss(0.65));
    erklaerung->setzeUmbruch(true);
    erklaerung->setzeAusrichtung(Qt::AlignHCenter | Qt::AlignTop);
    spalte_->addWidget(erklaerung);
    auto* reihe = new QHBoxLayout;
    reihe->setSpacing(10);
    // The stretches on both sides keep the cards centred: four of them take 4 * 122 + 3 * 10 = 518
    // of the 540 between the margins.
    reihe->addStretch(1);
    for (auto s : SKaffeeSorten::alle)
        reihe->addWidget(new KaffeeKarte(*m_, s));
    reihe->addStretch(1);
    spalte_->addLayout(reihe);
    // With less than one cent there is no line at all, rather than one that names zero.
    if (m_->klimaCent() >= 1) {
        QString zeile = tq("🌱 Bisher haben wir %@ für den Klimaschutz abgeführt (Stripe Climate).");
        // The amount goes in after the translation, so the text looked up stays the same for any
        // amount.
        zeile.replace(QStringLiteral("%@"), SKaffee::euro(m_->klimaCent()));
        auto* klima = new SText(zeile, 11.5, QFont::DemiBold, gruen);
        klima->setObjectName(QStringLiteral("klima"));
        spalte_->addWidget(klima, 0, Qt::AlignHCenter);
    }
    // A message from the model takes the place of the payment note; both carry the same object
    // name below.
    SText* status = m_->meldung() ? new SText(*m_->meldung(), 11, QFont::Normal, gelb)
                                  : new SText(tq("Bezahlt wird sicher über Stripe in deinem Browser."), 11,
                                              QFont::Normal, weiss(0.5));
    status->setzeUmbruch(true);
    status->setzeAusrichtung(Qt::AlignHCenter | Qt::AlignTop);
    status->setObjectName(QStringLiteral("status"));
    spalte_->addWidget(status);
}

// ---- SoundKaffeeKnopf -----------------------------------------------------------------

SoundKaffeeKnopf::SoundKaffeeKnopf(QWidget* eltern) : QWidget(eltern) {
    // Comes before the first paint, which draws one of these symbols.
    SUpdateFenster::symboleLaden();
    setToolTip(tq("Kaffee spendieren"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void SoundKaffeeKnopf::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // 14 * 1.2 = 16.8, so in the 20 by 20 button the symbol starts at 1.6 from each edge. The
    // device pixel ratio is passed along so it can be rendered for the screen's real resolution.
    const double s = 14 * 1.2;
    const QRectF r((width() - s) / 2, (height() - s) / 2, s, s);
    p.drawImage(r,
                sSymbol(QStringLiteral("cup.and.saucer.fill"), s, QBrush(weiss(0.85)), devicePixelRatioF()));
}

void SoundKaffeeKnopf::mouseReleaseEvent(QMouseEvent* e) {
    // As with the cards, dragging off the button before release cancels the click.
    if (rect().contains(e->position().toPoint())) SUpdateFenster::zeigeKaffee();
}
