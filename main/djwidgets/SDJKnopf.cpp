/*
 * Paints a button from one value, its Aussehen, and turns left clicks and keys into a call of its
 * action. setze replaces the look and drops the measured size; paintEvent then asks bild_ for a
 * picture under a key of everything shown, and zeichne draws it. passendeSchrift does the text
 * fitting for both zeichne and gekuerzt, so what is reported as cut matches what is drawn. Mouse
 * and keyboard both end in tippe, which checks that the button is enabled.
 */
#include "main/djwidgets/SDJKnopf.h"

#include "main/djwidgets/SDJFarbe.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SFokus.h"
#include "main/panel/SZeichnung.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

SDJKnopf::SDJKnopf(Aussehen a, std::function<void()> aktion, QWidget* eltern)
    : QWidget(eltern), a_(std::move(a)), aktion_(std::move(aktion)) {
    setSizePolicy(a_.breite > 0 ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    sTastenKnopf(this, [this] { tippe(); });
}

// An equal look costs nothing, so callers may pass it on every refresh. The layout is told only
// when width or height differ, while any difference repaints.
void SDJKnopf::setze(const Aussehen& a) {
    if (a == a_) return;
    const bool groesse = a.breite != a_.breite || a.hoehe != a_.hoehe;
    a_ = a;
    hinweis_.reset();
    if (groesse) {
        // A button given its width keeps it, also when first made without one.
        setSizePolicy(a_.breite > 0 ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
        updateGeometry();
    }
    update();
}

void SDJKnopf::tippe() {
    if (isEnabled() && aktion_) aktion_();
}

// A set width wins over the text. Otherwise padding, symbol, gap and text add up: with innen 4, a
// symbol of 11, a gap of 4 and a text 50 wide that is 8 + 11 + 4 + 50 = 73. The sum is kept in
// hinweis_ until the look or the font changes.
QSize SDJKnopf::sizeHint() const {
    if (a_.breite > 0) return {int(std::ceil(a_.breite)), int(std::ceil(a_.hoehe))};
    if (!hinweis_) {
        const QFontMetricsF fm(sSchrift(a_.textPunkte, a_.gewicht));
        double b = 2 * a_.innen + fm.horizontalAdvance(a_.text);
        if (!a_.symbol.isEmpty()) b += a_.symbolPunkte + (a_.text.isEmpty() ? 0 : a_.abstand);
        hinweis_ = QSize(int(std::ceil(b)), int(std::ceil(a_.hoehe)));
    }
    return *hinweis_;
}

void SDJKnopf::changeEvent(QEvent* e) {
    // The text's font follows the application's.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::ApplicationFontChange) {
        hinweis_.reset();
        // Part of the picture's key: the look is unchanged after a font change, so without the
        // count the picture in the old font would still match.
        ++schriftStand_;
    }
    QWidget::changeEvent(e);
}

// Leaves the text out, so a layout may squeeze the button down to its symbol; the text then
// shrinks and is cut.
QSize SDJKnopf::minimumSizeHint() const {
    if (a_.breite > 0) return sizeHint();
    return {int(std::ceil(2 * a_.innen + a_.symbolPunkte)), int(std::ceil(a_.hoehe))};
}

// Steps the size down by half a point until symbol, gap and text fit, and never below the smallest
// share. With textPunkte 11 and schrumpfen 0.8 it tries 10.5, 10, 9.5, 9 and last 8.8, where the
// std::max stops it. With schrumpfen 1 the loop does not run. The text may still be too wide on
// return.
std::pair<QFont, double> SDJKnopf::passendeSchrift() const {
    const double platz = width() - 2 * a_.innen;
    const double symbolBreite = a_.symbol.isEmpty() ? 0 : a_.symbolPunkte;
    const double abstand = a_.symbol.isEmpty() || a_.text.isEmpty() ? 0 : a_.abstand;
    QFont f = sSchrift(a_.textPunkte, a_.gewicht);
    double textBreite = QFontMetricsF(f).horizontalAdvance(a_.text);
    for (double s = a_.textPunkte;
         s > a_.textPunkte * a_.schrumpfen && symbolBreite + abstand + textBreite > platz; s -= 0.5) {
        f = sSchrift(std::max(s - 0.5, a_.textPunkte * a_.schrumpfen), a_.gewicht);
        textBreite = QFontMetricsF(f).horizontalAdvance(a_.text);
    }
    return {f, textBreite};
}

bool SDJKnopf::gekuerzt() const {
    if (a_.text.isEmpty()) return false;
    const double symbolBreite = a_.symbol.isEmpty() ? 0 : a_.symbolPunkte;
    const double abstand = a_.symbol.isEmpty() ? 0 : a_.abstand;
    const double textPlatz = std::max(0.0, width() - 2 * a_.innen - symbolBreite - abstand);
    const auto [f, textBreite] = passendeSchrift();
    return QFontMetricsF(f).elidedText(a_.text, Qt::ElideRight, textPlatz) != a_.text;
}

void SDJKnopf::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool fokus = sFokusSichtbar(*this);
    SBildCache::Schluessel k;
    // Whatever zeichne reads has to be in this key. A new field of Aussehen that changes the
    // drawing but is missing here would leave an old picture on screen.
    k << a_.symbol << a_.text << a_.symbolPunkte << a_.textPunkte << a_.gewicht << a_.abstand << a_.hoehe
      << a_.breite << a_.innen << a_.radius << a_.marke << a_.fuellung.rgba64() << a_.rand.rgba64()
      << a_.schrift.rgba64() << a_.schrumpfen << fokus << gedrueckt_ << schriftStand_;
    bild_.male(p, *this, k, [this, fokus](QPainter& q) { zeichne(q, fokus); });
}

void SDJKnopf::zeichne(QPainter& p, bool fokus) const {
    p.setRenderHint(QPainter::Antialiasing);
    // The body keeps its own height and sits in the middle when the layout makes the widget
    // taller.
    const QRectF r(0, (height() - a_.hoehe) / 2, width(), a_.hoehe);
    const auto umriss = [this](const QRectF& feld) {
        return a_.radius < 0 ? sKapsel(feld) : sKontinuierlich(feld, a_.radius);
    };
    // With the focus the body draws in from the edge, so the ring stands
    // apart from any fill, an ice-blue one too.
    const QPainterPath form = umriss(fokus ? r.adjusted(3, 3, -3, -3) : r);
    if (a_.marke)
        p.fillPath(form, SFarbe::markeKurz().waagrecht(r));
    else
        p.fillPath(form, a_.fuellung);
    if (a_.rand.alpha() > 0) p.strokePath(form, QPen(a_.rand, 1));
    if (gedrueckt_) p.fillPath(form, QColor::fromRgbF(1, 1, 1, 0.12f));

    // Symbol and text side by side, centred; the text shrinks before it is cut.
    const double platz = r.width() - 2 * a_.innen;
    const double symbolBreite = a_.symbol.isEmpty() ? 0 : a_.symbolPunkte;
    const double abstand = a_.symbol.isEmpty() || a_.text.isEmpty() ? 0 : a_.abstand;
    auto [f, textBreite] = passendeSchrift();
    const double textPlatz = std::max(0.0, platz - symbolBreite - abstand);
    const QString text = QFontMetricsF(f).elidedText(a_.text, Qt::ElideRight, textPlatz);
    // A cut text counts only with the room it has, so the centring holds. At a width of 104 with
    // innen 4, a symbol of 11 and a gap of 4 leave 81 for the text; one 60 wide makes 75 in all
    // and starts at 52 - 37.5 = 14.5.
    textBreite = std::min(textBreite, textPlatz);
    const double gesamt = symbolBreite + abstand + textBreite;
    double x = r.center().x() - gesamt / 2;
    if (!a_.symbol.isEmpty()) {
        const QImage bild = SDJFarbe::symbol(a_.symbol, a_.symbolPunkte, a_.schrift);
        p.drawImage(QRectF(x, r.center().y() - a_.symbolPunkte / 2, a_.symbolPunkte, a_.symbolPunkte), bild);
        x += symbolBreite + abstand;
    }
    if (!text.isEmpty()) {
        p.setFont(f);
        p.setPen(a_.schrift);
        // The extra unit of width gives rounding some room, so that the last letter is not
        // clipped.
        p.drawText(QRectF(x, r.top(), textBreite + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    if (fokus) sFokusRing(p, umriss(r.adjusted(1, 1, -1, -1)));
}

void SDJKnopf::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    gedrueckt_ = true;
    update();
}

// Acts on release, and only inside the button, so dragging off it cancels the click. The pressed
// state is cleared before the action runs: an action that opens a dialog or menu would otherwise
// leave the button looking held down.
void SDJKnopf::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !gedrueckt_) return QWidget::mouseReleaseEvent(e);
    gedrueckt_ = false;
    update();
    if (rect().contains(e->position().toPoint())) tippe();
}
