/*
 * Draws one zone as a pill and turns clicks, keys and drops into calls on the controller or the
 * antippen_ callback. sizeHint and paintEvent walk the same row of parts (symbol, title, count
 * badge, default dot) with the same gaps, so a change to one needs the same change in the other.
 * Drag events go through setzeZiel, which sets the highlight and starts the scale animation that
 * paintEvent reads.
 */
#include "main/buehne/ZonenKapsel.h"

#include "main/panel/SFokus.h"

#include "main/buehne/BuehneTeile.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SPanelTeile.h"
#include "main/steuerung/VozurOrude.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>

namespace {
constexpr double innenH = 11, innenV = 7, luecke = 6, symbolPunkte = 12, maxTitel = 150;

QFont titelSchrift() {
    return sSchrift(12, QFont::Bold);
}
QFont zahlSchrift() {
    return sSchrift(10, QFont::Black);
}
} // namespace

// takt_ is given the address of skala_, so skala_ has to stay declared before it in the class.
// Keyboard and mouse share antippen_, which may be empty.
ZonenKapsel::ZonenKapsel(VozurOrude& regie, ZoneDaten zone, bool gewaehlt, std::function<void()> antippen,
                         QWidget* eltern)
    : QWidget(eltern), regie_(regie), zone_(std::move(zone)), gewaehlt_(gewaehlt),
      antippen_(std::move(antippen)), takt_(this, {&skala_}) {
    setAcceptDrops(true);
    setCursor(Qt::PointingHandCursor);
    sTastenKnopf(this, [this] {
        if (antippen_) antippen_();
    });
}

void ZonenKapsel::setze(const ZoneDaten& zone, bool gewaehlt) {
    const bool groesse = zone.name() != zone_.name() || zone.programme.size() != zone_.programme.size();
    zone_ = zone;
    gewaehlt_ = gewaehlt;
    if (groesse) updateGeometry();
    update();
}

QString ZonenKapsel::titelText() const {
    return qs(zone_.name());
}

// An empty text stands for no programs; sizeHint and paintEvent both take it as the sign to leave
// the badge out.
QString ZonenKapsel::zahlText() const {
    return zone_.programme.empty() ? QString() : QString::number(zone_.programme.size());
}

QSize ZonenKapsel::sizeHint() const {
    const QFontMetricsF tm(titelSchrift());
    // For a 40 wide title the row is 11 + 12 + 6 + 40 + 11 = 80, and the outer margin makes it 88.
    // The default dot adds 6 + 6 and gives 100.
    double w = innenH + symbolPunkte + luecke + std::min(maxTitel, tm.horizontalAdvance(titelText()));
    double h = tm.height();
    if (!zahlText().isEmpty()) {
        const QFontMetricsF zm(zahlSchrift());
        // The 12 is the badge's side padding, 6 left and right, as in paintEvent.
        w += luecke + zm.horizontalAdvance(zahlText()) + 12;
        h = std::max(h, zm.height() + 2);
    }
    if (zone_.istStandard) w += luecke + 6;
    w += innenH;
    // Room for the 1.1 scale and glow while a drag hovers.
    return {int(std::ceil(w)) + 8, int(std::ceil(h + 2 * innenV)) + 8};
}

void ZonenKapsel::menue(QMenu& m) {
    // For a plain device the menu stays empty, and contextMenuEvent then does not open it.
    if (!zone_.gruppeID) return;
    // The action holds a copy of the id and the controller's address instead of the pill, so it
    // does not depend on zone_ while the group is being dissolved.
    const std::string id = *zone_.gruppeID;
    VozurOrude* regie = &regie_;
    m.addAction(tq("Gruppe auflösen"), [regie, id] { regie->gruppeLoeschen(id); });
}

void ZonenKapsel::contextMenuEvent(QContextMenuEvent* e) {
    QMenu m(this);
    menue(m);
    if (!m.isEmpty()) m.exec(e->globalPos());
}

void ZonenKapsel::mousePressEvent(QMouseEvent* e) {
    gedrueckt_ = e->button() == Qt::LeftButton;
}

void ZonenKapsel::mouseReleaseEvent(QMouseEvent* e) {
    // Reads and clears the press before the callback runs, so this handler touches no member after
    // antippen_ returns. Releasing outside the pill cancels the tap.
    const bool war = gedrueckt_;
    gedrueckt_ = false;
    if (war && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && antippen_)
        antippen_();
}

void ZonenKapsel::setzeZiel(bool an) {
    // Returns early on an unchanged state so that the spring is not started again.
    if (ziel_ == an) return;
    ziel_ = an;
    skala_.feder(an ? 1.1 : 1.0, 0.3, 0.7);
    takt_.anstossen();
    update();
}

void ZonenKapsel::dragEnterEvent(QDragEnterEvent* e) {
    // Refusing the enter event means Qt delivers no drop here, and the highlight stays off.
    if (!BuehneTeile::abgelegteId(regie_, e->mimeData())) return e->ignore();
    e->acceptProposedAction();
    setzeZiel(true);
}

void ZonenKapsel::dragLeaveEvent(QDragLeaveEvent*) {
    setzeZiel(false);
}

void ZonenKapsel::dropEvent(QDropEvent* e) {
    // Qt sends no leave event after a drop, so the highlight is cleared here, whether or not the
    // drop is accepted.
    setzeZiel(false);
    if (BuehneTeile::ablegen(regie_, zone_, e->mimeData()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void ZonenKapsel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // These 4 pixels per side are the extra 8 from sizeHint: a pill 80 wide grows to 88 at scale
    // 1.1, 4 more on each side.
    const QRectF aussen = QRectF(rect()).adjusted(4, 4, -4, -4);
    const QPointF c = aussen.center();
    // Moves the centre to the origin, scales and moves back; otherwise the pill would grow away
    // from its top left corner.
    p.translate(c);
    p.scale(skala_.wert(), skala_.wert());
    p.translate(-c);

    // Half a pixel inwards keeps the 1 wide outline inside the pill's bounds.
    const QPainterPath form = sKapsel(aussen.adjusted(0.5, 0.5, -0.5, -0.5));
    if (ziel_)
        sLeuchten(
            p, form,
            QColor::fromRgbF(SFarbe::glut().redF(), SFarbe::glut().greenF(), SFarbe::glut().blueF(), 0.6f),
            10);
    if (gewaehlt_)
        p.fillPath(form, SFarbe::markeKurz().waagrecht(aussen));
    else
        p.fillPath(form, QColor::fromRgbF(1, 1, 1, ziel_ ? 0.22f : 0.08f));
    if (ziel_) {
        p.strokePath(form, QPen(QBrush(SFarbe::marke().waagrecht(aussen)), 2.2));
    } else if (!gewaehlt_) {
        p.strokePath(form, QPen(QColor::fromRgbF(1, 1, 1, 0.16f), 1));
    }

    double x = aussen.left() + innenH;
    const double mitteY = aussen.center().y();
    const QString sym = qs(zone_.symbolName());
    const QImage bild =
        gewaehlt_ ? sSymbolBild(sym, symbolPunkte, Qt::black) : sSymbolMarke(sym, symbolPunkte);
    if (!bild.isNull()) p.drawImage(QRectF(x, mitteY - symbolPunkte / 2, symbolPunkte, symbolPunkte), bild);
    // Advances even when no image was drawn, so the title keeps its place.
    x += symbolPunkte + luecke;

    p.setFont(titelSchrift());
    const QFontMetricsF tm(p.font());
    const QString titel = tm.elidedText(titelText(), Qt::ElideRight, maxTitel);
    // Measured after eliding, so the badge follows the text that is really drawn.
    const double tw = std::min(maxTitel, tm.horizontalAdvance(titel));
    p.setPen(gewaehlt_ ? Qt::black : Qt::white);
    p.drawText(QRectF(x, aussen.top(), tw + 1, aussen.height()), Qt::AlignLeft | Qt::AlignVCenter, titel);
    x += tw + luecke;

    const QString zahl = zahlText();
    if (!zahl.isEmpty()) {
        p.setFont(zahlSchrift());
        const QFontMetricsF zm(p.font());
        const QRectF r(x, mitteY - (zm.height() + 2) / 2, zm.horizontalAdvance(zahl) + 12, zm.height() + 2);
        p.fillPath(sKapsel(r), gewaehlt_ ? QBrush(QColor::fromRgbF(0, 0, 0, 0.65f)) : QBrush(SFarbe::glut()));
        p.setPen(gewaehlt_ ? Qt::white : Qt::black);
        p.drawText(r, Qt::AlignCenter, zahl);
        x += r.width() + luecke;
    }
    if (zone_.istStandard) {
        p.setPen(Qt::NoPen);
        p.setBrush(gewaehlt_ ? QBrush(QColor::fromRgbF(0, 0, 0, 0.6f)) : QBrush(SFarbe::eis()));
        p.drawEllipse(QRectF(x, mitteY - 3, 6, 6));
    }
    // Drawn last, on top of everything, and 2 pixels outside the pill, within the 4 pixel margin.
    if (sFokusSichtbar(*this)) sFokusRing(p, sKapsel(aussen.adjusted(-2, -2, 2, 2)));
}
