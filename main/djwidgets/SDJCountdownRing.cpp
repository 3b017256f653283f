/*
 * Paints a ring that fills towards the next transition, with a symbol, a time or a text in its
 * centre. The state comes in as one Werte through setze, which passes the new fill to the ring_
 * animation and lets pulsen start or end the pulse; both animations request a repaint at each
 * step. mitte and ringWert rank the values alike, progress before remaining seconds before rest,
 * so ring and centre agree. Painting reads the animated values and fits the centre to the widget's
 * current size.
 */
#include "main/djwidgets/SDJCountdownRing.h"

#include "main/djwidgets/SDJFarbe.h"
#include "main/panel/SAnimation.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SZeichnung.h"

#include <QConicalGradient>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

SDJCountdownRing::SDJCountdownRing(Werte werte, QWidget* eltern)
    : QWidget(eltern), w_(std::move(werte)),
      ring_(this, ringWert(w_), 0.4, SDJBewegung::Kurve::weich, [this] { update(); }),
      puls_(this, 1, 0.9, SDJBewegung::Kurve::weich, [this] { update(); }) {
    // Each finished half of the pulse asks pulsen for the next one, which keeps it going without a
    // timer of its own.
    puls_.fertig = [this] { pulsen(); };
    pulsen();
}

void SDJCountdownRing::setze(const Werte& werte) {
    if (werte == w_) return;
    // The new values are stored first, since ringWert and pulsen both read w_.
    w_ = werte;
    ring_.nach(ringWert(w_));
    pulsen();
    update();
}

void SDJCountdownRing::pulsen() {
    // The symbol pulses only while the automatic DJ is on and nothing is planned.
    const bool an = w_.kiAn && mitte(w_) == Mitte::ruhe && !SAnimiert::sofort;
    if (!an) {
        // setze requests a repaint even when the value stays the same, so a symbol already at rest
        // at full opacity is left alone.
        if (puls_.wert() != 1 || puls_.laeuft()) puls_.setze(1);
        return;
    }
    // The last target tells the direction: from 1 it goes to 0.5, and from 0.5 back to 1. At 0.9
    // seconds each way a full pulse takes 1.8 seconds.
    if (!puls_.laeuft()) puls_.nach(puls_.ziel() < 0.75 ? 1.0 : 0.5);
}

double SDJCountdownRing::ringWert(const Werte& w) {
    if (w.fortschritt) return *w.fortschritt;
    // The ring fills during the last minute: 90 seconds left give 0, 45 give 0.25 and 0 gives a
    // full ring.
    if (w.sekunden) return 1.0 - std::min(*w.sekunden / 60.0, 1.0);
    return 0;
}

QString SDJCountdownRing::zeit(int sekunden) {
    return QString::asprintf("%d:%02d", sekunden / 60, sekunden % 60);
}

SDJCountdownRing::Mitte SDJCountdownRing::mitte(const Werte& w) {
    if (w.fortschritt) return Mitte::uebergang;
    if (w.sekunden) return Mitte::geplant;
    return Mitte::ruhe;
}

void SDJCountdownRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double seite = std::min(width(), height());
    const QPointF c(width() / 2.0, height() / 2.0);
    // The stroke stays inside the square.
    const QRectF kreis(c.x() - seite / 2 + 4, c.y() - seite / 2 + 4, seite - 8, seite - 8);

    p.setPen(QPen(SDJFarbe::weiss(0.09), 8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(kreis);

    // Clockwise from the top through orange, pink and cyan; QPainter's conical
    // gradient runs counter-clockwise, so its stops are mirrored.
    QConicalGradient verlauf(c, 90);
    verlauf.setColorAt(0, SDJFarbe::cyan());
    verlauf.setColorAt(0.5, SDJFarbe::pink());
    verlauf.setColorAt(1, SDJFarbe::orange());
    // The lower limit keeps a tiny arc, which the round caps turn into a dot at the top when the
    // ring is empty.
    const double x = std::clamp(ring_.wert(), 0.001, 1.0);
    QPainterPath bogen;
    bogen.arcMoveTo(kreis, 90);
    // Angles count counter-clockwise in Qt, so the negative sweep runs clockwise; 0.25 ends at the
    // right-hand side.
    bogen.arcTo(kreis, 90, -360 * x);
    p.strokePath(bogen, QPen(QBrush(verlauf), 8, Qt::SolidLine, Qt::RoundCap));

    const auto text = [&](const QString& t, const QFont& f, const QColor& farbe, double y, double breite,
                          int zeilen) {
        p.setFont(f);
        p.setPen(farbe);
        const QFontMetricsF fm(f);
        p.drawText(QRectF(c.x() - breite / 2, y, breite, fm.height() * zeilen + 1),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, t);
    };
    // A ring closed up below its designed size keeps its centre inside the
    // circle: the symbols shrink with it, the time shrinks to the inner
    // width, and the texts wrap to it (at most two lines).
    const double innen = seite - 22;
    const double symbolSeite = 20 * std::min(1.0, seite / 88.0);
    const auto symbol = [&](const QImage& bild, double y) {
        p.drawImage(QRectF(c.x() - symbolSeite / 2, y, symbolSeite, symbolSeite), bild);
    };
    const auto zeilenVon = [](const QFontMetricsF& fm, const QString& t, double breite) {
        // The 0.01 absorbs rounding: a height of 1.005 lines still counts as one. The result stays
        // between 1 and 2.
        return std::min(
            2,
            std::max(1,
                     int(std::ceil(fm.boundingRect(QRectF(0, 0, breite, 1000), Qt::TextWordWrap, t).height() /
                                       fm.height() -
                                   0.01))));
    };
    const auto symbolUndText = [&](const QImage& bild, const QString& t, const QColor& farbe,
                                   double symbolDeckkraft) {
        QFont f = sSchrift(9, QFont::DemiBold);
        // Two lines reach further out than one: they keep clear of the ring.
        const double breite = innen - 12;
        // A word wider than the circle makes the text a little smaller.
        QString laengstes;
        for (const QString& wort : t.split(QLatin1Char(' ')))
            if (QFontMetricsF(f).horizontalAdvance(wort) > QFontMetricsF(f).horizontalAdvance(laengstes))
                laengstes = wort;
        sEingepasst(f, laengstes, breite, 0.7);
        // Measured only after the fitting above, which may have made the font smaller.
        const QFontMetricsF fm(f);
        const int zeilen = zeilenVon(fm, t, breite);
        const double h = symbolSeite + 2 + fm.height() * zeilen;
        p.setOpacity(symbolDeckkraft);
        symbol(bild, c.y() - h / 2);
        p.setOpacity(1);
        text(t, f, farbe, c.y() - h / 2 + symbolSeite + 2, breite, zeilen);
    };

    switch (mitte(w_)) {
    case Mitte::uebergang:
        symbolUndText(SDJFarbe::symbolMarke("arrow.left.arrow.right", 20), tq("Übergang läuft"),
                      SDJFarbe::weiss(0.7), 1);
        break;
    case Mitte::geplant: {
        QFont zahl = sSchrift(24, QFont::Black);
        // Digits of equal width keep the centred time from shifting sideways as it counts down.
        zahl.setStyleHint(QFont::Monospace);
        zahl.setFamily(QStringLiteral("DejaVu Sans Mono"));
        const QString zeitText = sEingepasst(zahl, zeit(*w_.sekunden), innen, 0.5);
        const QFont f = sSchrift(8.5, QFont::DemiBold);
        const QFontMetricsF fz(zahl), fs(f);
        // At most two lines of the style, 86 points wide; one in a small ring.
        const double breite = std::min(86.0, innen - 6);
        // An empty style takes no line, which leaves the time alone in the middle. Below a side of
        // 100 one line is the limit.
        const int zeilen =
            w_.stil.isEmpty() ? 0 : std::min(seite >= 100 ? 2 : 1, zeilenVon(fs, w_.stil, breite));
        const double h = fz.height() + (zeilen > 0 ? 2 + fs.height() * zeilen : 0);
        text(zeitText, zahl, Qt::white, c.y() - h / 2, seite, 1);
        if (zeilen > 0) {
            p.save();
            // A style that wraps to more lines than were counted is cut off here instead of
            // running into the ring.
            p.setClipRect(
                QRectF(c.x() - breite / 2, c.y() - h / 2 + fz.height() + 2, breite, fs.height() * zeilen));
            text(w_.stil, f, SDJFarbe::weiss(0.65), c.y() - h / 2 + fz.height() + 2, breite, zeilen);
            p.restore();
        }
        break;
    }
    case Mitte::ruhe:
        // The pulse value is the opacity of the symbol alone; the text below it stays steady.
        symbolUndText(SDJFarbe::symbol(w_.kiAn ? "sparkles" : "hand.raised.fill", 20, SDJFarbe::weiss(0.5)),
                      w_.kiAn ? tq("KI-DJ plant …") : tq("Handbetrieb"), SDJFarbe::weiss(0.55), puls_.wert());
        break;
    }
}
