/*
 * Paints a capsule button by hand and switches the model's vocal swap for one source deck. It
 * keeps no lit state of its own: tippe() only asks the model, and a geaendert signal for the field
 * gesang brings glow and fill in line with aktiv(). A request the model refuses therefore leaves
 * the button as it was.
 */
#include "main/djfenster/SDJGesangKnopf.h"

#include "main/djfenster/SDJFensterSymbol.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/djwidgets/SDJFarbe.h"
#include "main/panel/SFokus.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SZeichnung.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>

// A source other than 0 counts as 1, so the deck colour and the texts have just two cases.
SDJGesangKnopf::SDJGesangKnopf(SoundDJPlayer& m, int quelle, QWidget* eltern)
    : QWidget(eltern), m_(m), quelle_(quelle == 0 ? 0 : 1) {
    setFixedSize(132, 28);
    setCursor(Qt::PointingHandCursor);
    sTastenKnopf(this, [this] { tippe(); });
    setToolTip(quelle_ == 0 ? tq("Der Gesang von Lied A singt über Lied B; dessen eigener Gesang ist stumm. "
                                 "Nochmal drücken: alles wie vorher.")
                            : tq("Der Gesang von Lied B singt über Lied A; dessen eigener Gesang ist stumm. "
                                 "Nochmal drücken: alles wie vorher."));
    auto* schein = new QGraphicsDropShadowEffect(this);
    schein->setOffset(0, 0);
    schein->setBlurRadius(16);
    schein->setColor(SDJFarbe::mit(SDJFarbe::deck(quelle_), 0.8));
    schein->setEnabled(false);
    // The widget takes ownership of the effect and deletes it when another one is set. The handler
    // below therefore asks for the current effect instead of keeping this pointer.
    setGraphicsEffect(schein);
    connect(&m_, &SoundDJPlayer::geaendert, this, [this](SoundDJPlayer::Feld f) {
        if (f != SoundDJPlayer::Feld::gesang) return;
        if (auto* e = graphicsEffect()) e->setEnabled(aktiv());
        update();
    });
}

bool SDJGesangKnopf::aktiv() const {
    const auto& g = m_.gesang();
    // The model holds at most one swap with one source, so of two buttons with different sources
    // no more than one is lit.
    return g && g->quelle == quelle_;
}

QString SDJGesangKnopf::text() const {
    return quelle_ == 0 ? tq("Gesang A → B") : tq("Gesang B → A");
}

void SDJGesangKnopf::tippe() {
    m_.gesangUmschalten(quelle_);
}

void SDJGesangKnopf::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tippe();
}

void SDJGesangKnopf::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool an = aktiv();
    const QColor farbe = SDJFarbe::deck(quelle_);
    // Half a pixel of inset puts the one-pixel outline wholly inside the widget instead of having
    // its outer half cut off.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath form = sKontinuierlich(r, r.height() / 2);
    p.fillPath(form, an ? farbe : SDJFarbe::weiss(0.08));
    if (!an) p.strokePath(form, QPen(SDJFarbe::mit(farbe, 0.7), 1));

    const QColor schrift = an ? QColor(Qt::black) : QColor(Qt::white);
    const QFont f = sSchrift(11, QFont::Black);
    const QString t = text();
    const QImage symbol = SDJFensterSymbol::bild(QStringLiteral("music.mic"), 11, schrift);
    const double abstand = 4;
    const double breite = 11 + abstand + QFontMetricsF(f).horizontalAdvance(t);
    // Centres symbol and text together, with at least 6 pixels free at each side. A text 80 wide
    // gives 95 in all and x = 18.5; a text that is too wide is capped at 120, so x = 6, the text
    // starts at 21 and is elided to 105.
    double x = (width() - std::min(breite, double(width()) - 12)) / 2;
    if (!symbol.isNull()) p.drawImage(QRectF(x, (height() - 11) / 2.0, 11, 11), symbol);
    x += 11 + abstand;
    p.setFont(f);
    p.setPen(schrift);
    const QRectF textFeld(x, 0, width() - x - 6, height());
    p.drawText(textFeld, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(f).elidedText(t, Qt::ElideRight, textFeld.width()));
    if (sFokusSichtbar(*this)) sFokusRing(p, sKapsel(r.adjusted(1, 1, -1, -1)));
}
