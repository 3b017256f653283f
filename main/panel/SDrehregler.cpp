/*
 * Draws the knob and turns drags, double clicks and keys into writes through wert_, leaving the
 * arithmetic to SRechnung::regler. The drawn fraction has two sources: the live value while
 * gezeigt_ rests, and gezeigt_ itself while a spring runs after a reset or gleiteVon. A drag lives
 * in startY_ and startWert_ from press to release, and each move computes the value afresh from
 * these two.
 */
#include "main/panel/SDrehregler.h"

#include "main/panel/SBausatzRechnung.h"
#include "main/panel/SFarbe.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace rg = SRechnung::regler;

static constexpr double abstand = 3;

// takt_ gets the addresses of three members that the class declares before it, so they exist
// before it and outlive it.
SDrehregler::SDrehregler(SBindung<double> wert, SBereich bereich, double standard, QString titel,
                         QString einheit, int nachkomma, double groesse, bool mitte, QWidget* eltern)
    : QWidget(eltern), wert_(std::move(wert)), bereich_(bereich), standard_(standard),
      titel_(std::move(titel)), einheit_(std::move(einheit)), nachkomma_(nachkomma), groesse_(groesse),
      mitte_(mitte), takt_(this, {&gezeigt_, &glanz_, &glanzRadius_}) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

double SDrehregler::anteil() const {
    return SRechnung::anteil(wert_(), bereich_.lo, bereich_.hi);
}

QString SDrehregler::wertZeile() const {
    return QString::fromStdString(rg::wertText(wert_(), nachkomma_, einheit_.toStdString()));
}

QSize SDrehregler::sizeHint() const {
    const QFontMetricsF wertMass(sSchrift(11, QFont::DemiBold));
    const QFontMetricsF titelMass(sSchrift(10));
    const double h = groesse_ + abstand + wertMass.height() + abstand + titelMass.height();
    // A caption longer than the column widens it: the rows of knobs have room.
    const double breite = std::max(rg::spaltenBreite(groesse_), titelMass.horizontalAdvance(titel_) + 2);
    return {int(std::ceil(breite)), int(std::ceil(h))};
}

QRectF SDrehregler::scheibe() const {
    return {(width() - groesse_) / 2, 0, groesse_, groesse_};
}

bool SDrehregler::trifft(const QPointF& punkt) const {
    // trifftScheibe counts from the corner of the dial's square, so the point is shifted first. In
    // a column 96 wide a 64-point dial starts at x = 16, and a pointer at x = 48 is tested as 32,
    // the centre.
    const QRectF s = scheibe();
    return rg::trifftScheibe(punkt.x() - s.left(), punkt.y() - s.top(), groesse_);
}

void SDrehregler::zeichneScheibe(QPainter& p, const QRectF& feld, double g) const {
    const double W = feld.width(), H = feld.height();
    const QPointF c = feld.center();
    const double r = rg::radius(W, H);
    const QRectF kreis(c.x() - r, c.y() - r, 2 * r, 2 * r);
    // QPainter counts angles counter-clockwise in 1/16 degree; ours run
    // clockwise on screen.
    const auto bogen = [&](double von, double bis) {
        QPainterPath pfad;
        // Only the signs flip for Qt: the track from 135 to 405 goes in as start -135 and sweep
        // -270, from the lower left over the top to the lower right. arcMoveTo avoids a line from
        // the origin to the start of the arc.
        pfad.arcMoveTo(kreis, -von);
        pfad.arcTo(kreis, -von, -(bis - von));
        return pfad;
    };

    p.strokePath(bogen(rg::startWinkel, rg::startWinkel + rg::schwenk),
                 QPen(QColor::fromRgbF(1, 1, 1, 0.12f), 5, Qt::SolidLine, Qt::RoundCap));

    const rg::Bogen wb = rg::wertBogen(g, mitte_);
    if (wb.sichtbar) {
        const QPainterPath pfad = bogen(wb.von, wb.bis);
        const QPen stift(QBrush(SFarbe::markeKurz().zwischen(feld.bottomLeft(), feld.topRight())), 5,
                         Qt::SolidLine, Qt::RoundCap);
        // The glow takes an area, not a line, so the arc is first widened to its stroked outline,
        // round caps included.
        QPainterPathStroker umriss(stift);
        QColor glanz = SFarbe::glut();
        glanz.setAlphaF(float(glanz_.wert()));
        sLeuchten(p, umriss.createStroke(pfad), glanz, glanzRadius_.wert());
        p.strokePath(pfad, stift);
    }

    const double r2 = rg::knopfRadius(W, H);
    // A small dial has no room for the knob: size 64 gives r = 27 and r2 = 18, but size 28 gives r
    // = 9 and r2 = 0, which leaves only the arcs.
    if (r2 > 0) {
        QRadialGradient knopf(QPointF(c.x() - 0.3 * r2, c.y() - 0.4 * r2), 1.4 * r2);
        knopf.setColorAt(0, QColor::fromRgbF(0.3f, 0.3f, 0.3f));
        knopf.setColorAt(1, QColor::fromRgbF(0.12f, 0.12f, 0.12f));
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.18f), 1));
        p.setBrush(knopf);
        p.drawEllipse(c, r2, r2);

        const double theta = rg::zeigerWinkel(g);
        const auto a = rg::aufKreis(c.x(), c.y(), 0.35 * r2, theta);
        const auto b = rg::aufKreis(c.x(), c.y(), 0.88 * r2, theta);
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(a.x, a.y), QPointF(b.x, b.y));
    }
}

void SDrehregler::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double g = gezeigt_.ruht() ? anteil() : gezeigt_.wert();
    const QString wert = wertZeile();
    SBildCache::Schluessel k;
    // The key has to hold whatever zeichne draws from; the unit and decimals are covered by the
    // finished text in wert. The focus ring is not in the key and is therefore drawn separately.
    k << g << glanz_.wert() << glanzRadius_.wert() << groesse_ << mitte_ << wert << titel_;
    bild_.male(p, *this, k, [&](QPainter& q) { zeichne(q, g, wert); });
    if (sFokusSichtbar(*this)) {
        QPainterPath ring;
        ring.addEllipse(scheibe().adjusted(1, 1, -1, -1));
        sFokusRing(p, ring);
    }
}

void SDrehregler::zeichne(QPainter& p, double g, const QString& wert) const {
    p.setRenderHint(QPainter::Antialiasing);
    zeichneScheibe(p, scheibe(), g);

    const QFont wertSchrift = sSchrift(11, QFont::DemiBold);
    QFont titelSchrift = sSchrift(10);
    const double wertHoehe = QFontMetricsF(wertSchrift).height();
    const QRectF wertFeld(0, groesse_ + abstand, width(), wertHoehe);
    p.setFont(wertSchrift);
    p.setPen(QColor::fromRgbF(1, 1, 1, 0.9f));
    p.drawText(wertFeld, Qt::AlignHCenter | Qt::AlignTop, wert);

    const QRectF titelFeld(0, wertFeld.bottom() + abstand, width(), QFontMetricsF(titelSchrift).height());
    const QString gekuerzt = sEingepasst(titelSchrift, titel_, titelFeld.width(), 0.75);
    p.setFont(titelSchrift);
    p.setPen(QColor::fromRgbF(1, 1, 1, 0.55f));
    p.drawText(titelFeld, Qt::AlignHCenter | Qt::AlignTop, gekuerzt);
}

void SDrehregler::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !trifft(e->position())) return QWidget::mousePressEvent(e);
    startY_ = e->position().y();
    // Runs the first step of the drag with dy = 0: it records the start value, lights the glow and
    // writes the value back limited to the range.
    mouseMoveEvent(e);
}

void SDrehregler::mouseMoveEvent(QMouseEvent* e) {
    if (!startY_ || !(e->buttons() & Qt::LeftButton)) return;
    if (!startWert_) startWert_ = wert_();
    if (!aktiv_) {
        aktiv_ = true;
        glanz_.setze(0.9);
        glanzRadius_.setze(7);
    }
    // At rest gezeigt_ is not drawn, so the 0 stays unseen; it replaces a reset spring still under
    // way, and the arc follows the pointer directly.
    gezeigt_.setze(0);
    const double dy = e->position().y() - *startY_;
    // Counted from the start of the drag, so rounding does not add up. In a range 0…100 starting
    // at 80, 85 points up would give 130 and is limited to 100; on the way back the value drops
    // only once the pointer is less than 34 points above the press.
    wert_.setze(rg::ziehWert(*startWert_, dy, bereich_.lo, bereich_.hi));
    update();
}

void SDrehregler::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !startY_) return QWidget::mouseReleaseEvent(e);
    startY_.reset();
    startWert_.reset();
    aktiv_ = false;
    glanz_.ausklingen(0.5, 0.25);
    glanzRadius_.ausklingen(4, 0.25);
    takt_.anstossen();
}

// Call this after the value has changed, because the spring's target is read through wert_ here.
void SDrehregler::gleiteVon(double vorher, double antwort, double daempfung) {
    gezeigt_.setze(SRechnung::anteil(vorher, bereich_.lo, bereich_.hi));
    gezeigt_.feder(anteil(), antwort, daempfung);
    takt_.anstossen();
}

void SDrehregler::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !trifft(e->position())) return;
    // Read before the write, since anteil() afterwards already gives the target. Qt sends this
    // event in place of the second press, so no new drag begins.
    const double vorher = anteil();
    wert_.setze(standard_);
    gezeigt_.setze(vorher);
    gezeigt_.feder(anteil(), 0.4, 0.65);
    takt_.anstossen();
}

void SDrehregler::keyPressEvent(QKeyEvent* e) {
    const auto neu = sWertNachTaste(*e, wert_(), bereich_.lo, bereich_.hi);
    // A key that yields no new value goes on to QWidget, which leaves it open to the parent.
    if (!neu) return QWidget::keyPressEvent(e);
    wert_.setze(*neu);
    update();
}
