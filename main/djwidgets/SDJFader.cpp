/*
 * Turns clicks, drags and keys into values of a vertical fader and paints the state it was last
 * given. Input goes through wertBei, klickWert or the key step to melde, which calls the owner's
 * setze; w_.wert and w_.ist change only when setzeWerte brings new values. Painting and mouse
 * handling take their places from the same spurFeld, ruheKnopf and y, so picture and hit areas
 * stay together. A drag (zieht_) switches drift colouring and knob animation off until the
 * release.
 */
#include "main/djwidgets/SDJFader.h"

#include "main/djwidgets/SDJFarbe.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SZeichnung.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace {
constexpr double abstand = 2;
// The program's face has digits of equal width.
QFont wertSchrift(double s) {
    return sSchrift(s + 1, QFont::Black);
}
} // namespace

// knopf_ starts from w_.ist, since werte has already been moved from; that works because w_ is
// declared before knopf_.
SDJFader::SDJFader(Werte werte, QWidget* eltern)
    : QWidget(eltern), w_(std::move(werte)),
      knopf_(this, w_.ist, 0.06, SDJBewegung::Kurve::linear, [this] { update(); }) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(w_.hilfe);
}

void SDJFader::setzeWerte(double wert, double ist) {
    if (wert == w_.wert && ist == w_.ist) return;
    w_.wert = wert;
    w_.ist = ist;
    // No animation while the pointer holds the knob.
    if (zieht_)
        knopf_.setze(gezeigt());
    else
        knopf_.nach(gezeigt());
    // Needed beside the knob's own repaint: a new wert can change the drift colour and the reset
    // button while the shown value stays the same.
    update();
}

void SDJFader::setzeHoehe(double hoehe) {
    if (hoehe == w_.hoehe) return;
    w_.hoehe = hoehe;
    updateGeometry();
    update();
}

QString SDJFader::standardAnzeige(double v) {
    if (std::fabs(v) < 0.25) return QStringLiteral("0");
    return QString::asprintf("%+.0f", v);
}

QString SDJFader::anzeige(double v) const {
    return w_.anzeige ? w_.anzeige(v) : standardAnzeige(v);
}

// Example with von -5, bis 5 and a travel of 70: 5 gives 0, 0 gives 35, -5 gives 70. Values
// outside the range stop at the nearer end; an empty range gives 0 instead of dividing by zero.
double SDJFader::y(double v) const {
    const double c = std::clamp(v, std::min(w_.von, w_.bis), std::max(w_.von, w_.bis));
    if (w_.bis == w_.von) return 0;
    return weg() * (w_.bis - c) / (w_.bis - w_.von);
}

double SDJFader::textHoehe() const {
    return std::ceil(QFontMetricsF(wertSchrift(w_.schrift)).height());
}

QRectF SDJFader::spurFeld() const {
    return {(width() - w_.breite) / 2, textHoehe() + abstand, w_.breite, w_.hoehe};
}

QRectF SDJFader::ruheKnopf() const {
    const double b = std::min(52.0, w_.breite - 6);
    return {(width() - b) / 2, spurFeld().bottom() + abstand, b, w_.schrift + 8};
}

// For a range of 10 the limit is 0.3: with wert 2 an ist of 1.7 is no drift, 1.69 is.
bool SDJFader::driftet() const {
    // Exactly 3 % of the range is not yet a drift, also after rounding.
    return !zieht_ && std::fabs(w_.ist - w_.wert) > (w_.bis - w_.von) * 0.03 + 1e-9;
}

// The inverse of y, with 9 points taken off so that the pointer holds the knob near its middle. At
// height 88 a position of 44 gives 5 - 10 * 35 / 70 = 0. A track of 18 or less has no travel and
// yields bis.
double SDJFader::wertBei(double yImFeld) const {
    if (weg() <= 0) return w_.bis;
    return std::clamp(w_.bis - (w_.bis - w_.von) * (yImFeld - 9) / weg(), w_.von, w_.bis);
}

double SDJFader::klickWert(double yImFeld) const {
    // Off-grid values snap to the grid before the step.
    double m = w_.schritt != 0 ? std::round(w_.wert / w_.schritt) * w_.schritt : w_.wert;
    m += yImFeld < y(w_.wert) + 9 ? w_.schritt : -w_.schritt;
    return std::clamp(m, w_.von, w_.bis);
}

// Adds up the rows that paintEvent stacks, so a changed gap or row height must change here too.
// The title counts at its full size even when it is drawn smaller.
QSize SDJFader::sizeHint() const {
    const QFontMetricsF titel(sSchrift(w_.schrift, QFont::Bold));
    const double h = textHoehe() + abstand + w_.hoehe + abstand + (w_.schrift + 8) + abstand + titel.height();
    return {int(std::ceil(w_.breite)), int(std::ceil(h))};
}

void SDJFader::melde(double v) {
    if (w_.setze) w_.setze(v);
}

void SDJFader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool drift = driftet();
    const QColor farbe = drift ? SDJFarbe::gelb() : w_.farbe;
    const double gez = zieht_ ? w_.wert : knopf_.wert();

    p.setFont(wertSchrift(w_.schrift));
    p.setPen(drift ? SDJFarbe::gelb() : SDJFarbe::weiss(0.85));
    p.drawText(QRectF(0, 0, width(), textHoehe()), Qt::AlignCenter, anzeige(zieht_ ? w_.wert : w_.ist));

    const QRectF feld = spurFeld();
    const double mx = feld.center().x();
    p.fillPath(sKontinuierlich(QRectF(mx - 4, feld.top(), 8, w_.hoehe), 3), QColor::fromRgbF(0, 0, 0, 0.55f));

    // y gives the knob's top edge, so 9 is added to run the fill between knob middles. With rest
    // 0, value 2 and travel 70 it spans 30 to 44 in the track.
    const double yg = y(gez), yr = y(w_.ruhe);
    const double fuellHoehe = std::fabs(yg - yr);
    if (fuellHoehe > 0)
        p.fillPath(sKontinuierlich(QRectF(mx - 3, feld.top() + std::min(yg, yr) + 9, 6, fuellHoehe), 2),
                   SDJFarbe::mit(farbe, 0.85));

    // Bright only where the rest value lies mid-range: true for -5 to 5 with rest 0, not for 0 to
    // 10 with rest 10.
    const bool mitteHell = w_.ruhe * 2 == w_.von + w_.bis;
    for (int n = 0; n < 5; ++n) {
        const double b = w_.breite * (n == 2 ? 0.62 : 0.42);
        const double deck = (n == 2 && mitteHell) ? 0.55 : 0.18;
        p.fillRect(QRectF(mx - b / 2, feld.top() + weg() * n / 4 + 9, b, 1), SDJFarbe::weiss(deck));
    }

    const double kb = std::min(w_.breite * 0.7, 54.0);
    const QRectF knopf(mx - kb / 2, feld.top() + yg, kb, 17);
    const QPainterPath form = sKontinuierlich(knopf, 3);
    if (drift)
        sLeuchten(p, form.translated(0, 1), SDJFarbe::mit(SDJFarbe::gelb(), 0.9), 6);
    else
        sLeuchten(p, form.translated(0, 1), QColor::fromRgbF(0, 0, 0, 0.6f), 2);
    QLinearGradient glanz(knopf.topLeft(), knopf.bottomLeft());
    glanz.setColorAt(0, SDJFarbe::weiss(0.95));
    glanz.setColorAt(1, SDJFarbe::weiss(0.55));
    p.fillPath(form, glanz);
    p.fillRect(QRectF(knopf.left(), knopf.center().y() - 1, knopf.width(), 2), farbe);

    const QRectF rk = ruheKnopf();
    const bool abseits = std::fabs(w_.wert - w_.ruhe) > 0.05;
    p.fillPath(sKontinuierlich(rk, 4), abseits ? SDJFarbe::mit(w_.farbe, 0.6) : SDJFarbe::weiss(0.1));
    p.setFont(sSchrift(w_.schrift, QFont::Black));
    p.setPen(Qt::white);
    p.drawText(rk, Qt::AlignCenter, anzeige(w_.ruhe));

    // The title shrinks to 0.7 of its size before it is cut.
    QFont titel = sSchrift(w_.schrift, QFont::Bold);
    const QString t = w_.titel;
    // From 9.5 the sizes tried run down to 7, as 6.5 lies below the limit of 6.65; a title still
    // too wide then gets an ellipsis.
    for (double s = w_.schrift; s >= w_.schrift * 0.7; s -= 0.5) {
        titel = sSchrift(s, QFont::Bold);
        if (QFontMetricsF(titel).horizontalAdvance(t) <= w_.breite) break;
    }
    p.setFont(titel);
    p.setPen(SDJFarbe::weiss(0.9));
    const QRectF tf(0, rk.bottom() + abstand, width(),
                    QFontMetricsF(sSchrift(w_.schrift, QFont::Bold)).height());
    p.drawText(tf, Qt::AlignHCenter | Qt::AlignTop,
               QFontMetricsF(titel).elidedText(t, Qt::ElideRight, w_.breite));
    if (sFokusSichtbar(*this)) sFokusRing(p, sKontinuierlich(feld.adjusted(1, 1, -1, -1), 5));
}

void SDJFader::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    if (ruheKnopf().contains(e->position())) {
        knopfGedrueckt_ = true;
        return;
    }
    if (spurFeld().contains(e->position())) druck_ = e->position();
}

void SDJFader::mouseMoveEvent(QMouseEvent* e) {
    if (!druck_ || !(e->buttons() & Qt::LeftButton)) return;
    // Less than 3 points of vertical movement is still a click.
    if (!zieht_ && std::fabs(e->position().y() - druck_->y()) < 3) return;
    // Set before melde, so that a setzeWerte called from within setze already places the knob
    // without animation.
    zieht_ = true;
    melde(wertBei(e->position().y() - spurFeld().top()));
}

void SDJFader::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    if (knopfGedrueckt_) {
        knopfGedrueckt_ = false;
        if (ruheKnopf().contains(e->position())) melde(w_.ruhe);
        return;
    }
    if (!druck_) return;
    const bool warZug = zieht_;
    druck_.reset();
    zieht_ = false;
    if (!warZug) melde(klickWert(e->position().y() - spurFeld().top()));
    // After a drag gezeigt changes from wert to ist, which setzeWerte may not report, so the knob
    // is sent there here.
    knopf_.nach(gezeigt());
    update();
}

void SDJFader::keyPressEvent(QKeyEvent* e) {
    // The arrows step from the grid, as a click does; a page is the distance
    // between two ticks.
    const int k = e->key();
    const bool pfeil = k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_Left || k == Qt::Key_Right;
    const double jetzt = pfeil && w_.schritt != 0 ? std::round(w_.wert / w_.schritt) * w_.schritt : w_.wert;
    const auto neu = sWertNachTaste(*e, jetzt, w_.von, w_.bis, w_.schritt, (w_.bis - w_.von) / 4);
    if (!neu) return QWidget::keyPressEvent(e);
    melde(*neu);
}

bool SDJFader::event(QEvent* e) {
    // Handled here because one widget has two tips, one for the reset button and one for the rest.
    if (e->type() == QEvent::ToolTip) {
        auto* h = static_cast<QHelpEvent*>(e);
        const QString text = ruheKnopf().contains(h->pos()) ? tq("Zurück auf den Ausgangswert") : w_.hilfe;
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(h->globalPos(), text, this);
        return true;
    }
    return QWidget::event(e);
}
