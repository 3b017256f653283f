/*
 * Paints a chevron and flips a bound flag on a click or a trigger key. The flag is not copied
 * here: painting and toggling both read it through the binding, so the symbol follows the caller's
 * value at the next repaint.
 */
#include "main/panel/KartenPfeil.h"

#include "main/einstellungen/SoundSprache.h"
#include "main/panel/SZeichnung.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

KartenPfeil::KartenPfeil(SBindung<bool> zu, QWidget* eltern) : QWidget(eltern), zu_(std::move(zu)) {
    setFixedSize(18, 24);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(QString::fromStdString(T("Ein- oder ausklappen")));
}

QString KartenPfeil::symbolName() const {
    return zu_() ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down");
}

void KartenPfeil::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double seite = 12;
    const QImage bild = sSymbol(symbolName(), seite, QColor::fromRgbF(1, 1, 1, 0.75f), devicePixelRatioF());
    p.drawImage(QRectF((width() - seite) / 2, (height() - seite) / 2, seite, seite), bild);
    if (sFokusSichtbar(*this)) sFokusRing(p, sKontinuierlich(QRectF(rect()).adjusted(1, 3, -1, -3), 5));
}

void KartenPfeil::mousePressEvent(QMouseEvent* e) {
    // Remembers that the press began here with the left button. The release toggles only if it is
    // also inside, so dragging off the chevron cancels the click.
    gedrueckt_ = e->button() == Qt::LeftButton;
    if (!gedrueckt_) QWidget::mousePressEvent(e);
}

void KartenPfeil::mouseReleaseEvent(QMouseEvent* e) {
    const bool klick =
        gedrueckt_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    gedrueckt_ = false;
    if (!klick) return QWidget::mouseReleaseEvent(e);
    zu_.setze(!zu_());
    update();
}

void KartenPfeil::keyPressEvent(QKeyEvent* e) {
    if (!sAusloeseTaste(*e)) return QWidget::keyPressEvent(e);
    // Reads the current value at the moment of the toggle, so a change made elsewhere is not
    // overwritten with an outdated one.
    zu_.setze(!zu_());
    update();
}
