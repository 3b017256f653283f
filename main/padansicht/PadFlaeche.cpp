/*
 * Draws one pad and turns mouse, keyboard and drop events into its callbacks. Mouse and keys both
 * go through runter() and hoch(), which hold the pressed state and pair each press with one
 * release. That state and the data from setze() together decide through hell() whether the pad is
 * lit. lichtZiel() then starts the fade, and paintEvent() draws from the animated values of the
 * moment, not from the state itself.
 */
#include "main/padansicht/PadFlaeche.h"

#include "main/panel/SPanelTeile.h"
#include "main/panel/SZeichnung.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace {

QColor mitDeckkraft(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
}

constexpr double beschriftung = 12; // height of the name label
constexpr double abstand = 3;       // between face and label

} // namespace

PadFlaeche::PadFlaeche(QWidget* eltern) : QWidget(eltern) {
    setAcceptDrops(true);
    setAttribute(Qt::WA_Hover, false);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    // Reached by Tab only, so clicking a pad leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

// Equal data returns at once, which makes frequent calls cheap. The new data must be stored before
// lichtZiel(), because hell() reads it.
void PadFlaeche::setze(const Daten& d) {
    if (d == d_) return;
    d_ = d;
    lichtZiel(0.22);
    update();
}

// Leaves a fade alone if it already heads for the same target; restarting it would stretch it.
// Releasing a pad that the sampler still lights therefore changes nothing, as the target stays 1.
void PadFlaeche::lichtZiel(double dauer) {
    const double ziel = hell() ? 1.0 : 0.0;
    if (licht_.ziel() == ziel) return;
    licht_.ausklingen(ziel, dauer);
    takt_.anstossen();
}

QString PadFlaeche::modusSymbol(SoundSampler::Modus m) {
    switch (m) {
    case SoundSampler::Modus::schleife:
        return QStringLiteral("repeat");
    case SoundSampler::Modus::halten:
        return QStringLiteral("hand.tap.fill");
    case SoundSampler::Modus::einmal:
        break;
    }
    return {};
}

// Largest square above the label, centred across. At 56 by 71 the side is 56; at 100 by 71 it is
// still 56, with 22 free on each side. Too little height gives side 0, not a negative one.
QRectF PadFlaeche::gesicht() const {
    const double seite = std::max(0.0, std::min<double>(width(), height() - beschriftung - abstand));
    return {(width() - seite) / 2, 0, seite, seite};
}

void PadFlaeche::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF voll = gesicht();
    const double l = std::clamp(licht_.wert(), 0.0, 1.0);
    // Blends linearly from the dark to the lit value: 0.25 to 0.95 at half light gives 0.6.
    auto zwischen = [l](double dunkel, double hell) { return dunkel + (hell - dunkel) * l; };

    // Scale and clip apply to the face alone. Both branches below restore, so focus ring and label
    // are drawn at full size and unclipped.
    p.save();
    // Pressed faces shrink a little about their centre.
    if (massstab_.wert() != 1.0) {
        p.translate(voll.center());
        p.scale(massstab_.wert(), massstab_.wert());
        p.translate(-voll.center());
    }
    const QRectF r = voll.adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath form = sKontinuierlich(r, 7);

    if (d_.leer) {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, QColor::fromRgbF(0.1f, 0.1f, 0.1f));
        g.setColorAt(1, QColor::fromRgbF(0.04f, 0.04f, 0.04f));
        p.fillPath(form, g);
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.08f), 1));
        p.drawPath(form);
        const QImage plus = sSymbolBild(QStringLiteral("plus"), 14, QColor::fromRgbF(1, 1, 1, 0.14f));
        if (!plus.isNull()) p.drawImage(QRectF(r.center().x() - 7, r.center().y() - 7, 14, 14), plus);
        p.restore();
    } else {
        sLeuchten(p, form, mitDeckkraft(d_.farbe, zwischen(0.25, 0.95)), zwischen(4, 14));
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, mitDeckkraft(d_.farbe, zwischen(0.92, 1.0)));
        g.setColorAt(1, mitDeckkraft(d_.farbe, zwischen(0.62, 0.85)));
        p.fillPath(form, g);
        QRadialGradient glanz(QPointF(r.left() + 0.35 * r.width(), r.top() + 0.25 * r.height()), 60);
        glanz.setColorAt(0, QColor::fromRgbF(1, 1, 1, float(zwischen(0.3, 0.75))));
        glanz.setColorAt(1, Qt::transparent);
        p.fillPath(form, glanz);
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, float(zwischen(0.35, 0.9))), 1));
        p.drawPath(form);

        // Cuts off whatever reaches past the rounded face, such as a waveform with too many bars.
        // The restore below ends it.
        p.setClipPath(form);
        // Waveform: one bar per value, bottoms aligned 6 pt above the bottom edge.
        if (!d_.welle.empty()) {
            // Each bar is 2 wide with a gap of 1, and the last has no gap: 10 values take 29.
            const double breite = 3.0 * double(d_.welle.size()) - 1.0;
            double x = r.center().x() - breite / 2;
            const double boden = r.bottom() - 6;
            for (float v : d_.welle) {
                // A value of 1 gives a bar 16 high; silence still shows as a 1.5 stub.
                const double h = std::max(16.0 * double(v), 1.5);
                p.fillPath(sKontinuierlich(QRectF(x, boden - h, 2, h), 0.5),
                           QColor::fromRgbF(1, 1, 1, 0.32f));
                x += 3;
            }
        }
        // Top row: number, mode symbol, key badge.
        p.setPen(QColor::fromRgbF(0, 0, 0, 0.45f));
        p.setFont(sSchrift(8.5, QFont::Black));
        p.drawText(QRectF(r.left() + 5, r.top() + 4, r.width() - 10, 12), Qt::AlignLeft | Qt::AlignTop,
                   QString::number(d_.nummer + 1));
        // Right edge of the free space in the top row. A badge 12 wide moves it left by 15, so the
        // mode symbol sits beside the badge, or takes the corner when there is none.
        double rechts = r.right() - 5;
        if (d_.taste) {
            const QFont f = sSchrift(8, QFont::Black);
            const double w = QFontMetricsF(f).horizontalAdvance(*d_.taste) + 6;
            const QRectF abzeichen(rechts - w, r.top() + 4, w, 11);
            p.fillPath(sKapsel(abzeichen), QColor::fromRgbF(0, 0, 0, 0.45f));
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(abzeichen, Qt::AlignCenter, *d_.taste);
            rechts -= w + 3;
        }
        const QString modus = modusSymbol(d_.modus);
        if (!modus.isEmpty()) {
            const QImage b = sSymbolBild(modus, 8, QColor::fromRgbF(0, 0, 0, 0.55f));
            if (!b.isNull()) p.drawImage(QRectF(rechts - 8, r.top() + 5, 8, 8), b);
        }
        // Not ready: its sound file is missing; a press says why.
        if (!d_.bereit) {
            const QImage b = sSymbolBild(QStringLiteral("exclamationmark.triangle.fill"), 16,
                                         QColor::fromRgbF(0, 0, 0, 0.6f));
            if (!b.isNull()) p.drawImage(QRectF(r.center().x() - 8, r.center().y() - 8, 16, 16), b);
        }
        p.restore();
    }

    if (sFokusSichtbar(*this)) sFokusRing(p, sKontinuierlich(voll.adjusted(0.5, 0.5, -0.5, -0.5), 7));

    // Name label below the face, with a glow in the pad's colour.
    const QRectF feld(0, voll.bottom() + abstand, width(), beschriftung);
    const QString name = d_.leer ? QStringLiteral(" ") : d_.name;
    QFont f = sSchrift(9, QFont::Bold);
    const double passt = QFontMetricsF(f).horizontalAdvance(name);
    // Shrinks the font to fit, but to no less than 0.6 of its size, and leaves the rest to the
    // ellipsis. A name 70 wide in a field of 56 gets factor 0.8, so 7.2, cut to 7 pixels.
    if (passt > feld.width() && passt > 0)
        f.setPixelSize(std::max(1, int(9 * std::max(0.6, feld.width() / passt))));
    const QString gezeigt = QFontMetricsF(f).elidedText(name, Qt::ElideRight, feld.width());
    QPainterPath textForm;
    const QFontMetricsF m(f);
    // addText() takes the baseline, not the top. Half of ascent minus descent below the middle
    // centres the line: 9 and 2 put it 3.5 lower.
    textForm.addText(QPointF(feld.center().x() - m.horizontalAdvance(gezeigt) / 2,
                             feld.center().y() + (m.ascent() - m.descent()) / 2),
                     f, gezeigt);
    if (!d_.leer) sLeuchten(p, textForm, mitDeckkraft(d_.farbe, 0.85), 3);
    p.fillPath(textForm, mitDeckkraft(d_.farbe, 0.95));
}

// The guard lets repeated calls through only once per press. The state is set before lichtZiel()
// reads it, and the callback comes last, so it finds the pad already down.
void PadFlaeche::runter() {
    if (unten_) return;
    unten_ = true;
    massstab_.ausklingen(0.95, 0.07);
    lichtZiel(0.07);
    takt_.anstossen();
    update();
    if (druecken) druecken();
}

// Does nothing unless the pad is down, so callers may use it freely and `loslassen` runs only
// after a press.
void PadFlaeche::hoch() {
    if (!unten_) return;
    unten_ = false;
    massstab_.ausklingen(1.0, 0.07);
    lichtZiel(0.07);
    takt_.anstossen();
    update();
    if (loslassen) loslassen();
}

void PadFlaeche::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) runter();
}

// While the pad is down, the guard in runter() turns every move into a no-op.
void PadFlaeche::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton) runter();
}

// No test of the position: Qt delivers the release to the widget that was pressed, and a held
// sound must end even if the pointer has left the pad.
void PadFlaeche::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) hoch();
}

// Other keys go to the base class, so the parent can still handle them. Auto-repeat is accepted
// but has no effect; otherwise a held Return would tap the pad over and over.
void PadFlaeche::keyPressEvent(QKeyEvent* e) {
    if (!sAusloeseTaste(*e)) {
        QWidget::keyPressEvent(e);
        return;
    }
    if (!e->isAutoRepeat()) {
        runter();
        if (e->key() != Qt::Key_Space) hoch();
    }
    e->accept();
}

// A held key can also send repeated releases. Without the check, the first of them would let go of
// the pad while Space is still down.
void PadFlaeche::keyReleaseEvent(QKeyEvent* e) {
    if (e->key() != Qt::Key_Space || e->isAutoRepeat()) {
        QWidget::keyReleaseEvent(e);
        return;
    }
    hoch();
    e->accept();
}

void PadFlaeche::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    update();
}

// Once the focus is gone, the release of a held Space goes elsewhere, so the pad has to let go
// here or it would stay down.
void PadFlaeche::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    hoch();
    update();
}

void PadFlaeche::contextMenuEvent(QContextMenuEvent* e) {
    if (menue) menue(e->globalPos());
}

void PadFlaeche::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasText() || e->mimeData()->hasUrls())
        e->acceptProposedAction();
    else
        e->ignore();
}

// Same rough test as on entering: text or URLs might be usable. Whether the content really is
// taken is decided only on the drop.
void PadFlaeche::dragMoveEvent(QDragMoveEvent* e) {
    if (e->mimeData()->hasText() || e->mimeData()->hasUrls())
        e->acceptProposedAction();
    else
        e->ignore();
}

// Accepted only if `ablegen` is set and returns true, so the drag source learns whether the drop
// was taken.
void PadFlaeche::dropEvent(QDropEvent* e) {
    if (ablegen && ablegen(*e->mimeData()))
        e->acceptProposedAction();
    else
        e->ignore();
}
