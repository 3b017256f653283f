/*
 * Draws a track's strip from kept layers (background, waveform, marks) and puts the play head on
 * top, so a moving head leaves the marks and background as they are. setze replaces all values,
 * folge only those that move; both skip the repaint when there is nothing new to see. Mouse and
 * keys do not move the head themselves: they call springen, and the new position has to come back
 * through setze or folge. w_ holds the position given, gezeigt_ the one drawn.
 */
#include "main/djwidgets/SDJWelle.h"

#include "main/djwidgets/SDJFarbe.h"
#include "main/djwidgets/SDJSpurwelleBild.h"
#include "main/djwidgets/SDJSpurwelleRechnung.h"
#include "main/djwidgets/SDJWellenSchicht.h"
#include "main/panel/SZeichnung.h"

#include <QFont>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

// werte has been moved from by then, so gezeigt_ reads w_, which is declared before it and
// therefore set first.
SDJWelle::SDJWelle(Werte werte, QWidget* eltern)
    : QWidget(eltern), w_(std::move(werte)), gezeigt_(w_.position) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Tab reaches the strip, while a click leaves the focus where it is.
    setFocusPolicy(Qt::TabFocus);
}

void SDJWelle::setze(Werte werte) {
    const Werte& a = w_;
    const Werte& b = werte;
    // What the kept waveform pictures show.
    const bool gleicheWelle =
        a.welleMin == b.welleMin && a.welleMax == b.welleMax && a.farbe == b.farbe && a.spur == b.spur;
    // Rises only when the waveform's own data changes. Position and marks leave it alone, so male
    // can pass it on as the mark of the kept pictures.
    if (!gleicheWelle) ++welleStand_;
    // The handler draws nothing.
    if (gleicheWelle && a.position == b.position && a.schlagBruchteile == b.schlagBruchteile &&
        a.mischpunkt == b.mischpunkt && a.stellen == b.stellen) {
        // The new handler is taken over even without a repaint; otherwise clicks would go on
        // calling the old one.
        w_.springen = std::move(werte.springen);
        return;
    }
    w_ = std::move(werte);
    gezeigt_ = w_.position;
    update();
}

void SDJWelle::folge(Lage l) {
    if (l.position == w_.position && l.schlagBruchteile == w_.schlagBruchteile && l.stellen == w_.stellen)
        return;
    // The play head crosses a whole track: between two refreshes it mostly
    // moves a fraction of a pixel. The strip is drawn again once the head
    // has moved half a device pixel or the pale part has grown by a column.
    const bool nurKopf = l.schlagBruchteile == w_.schlagBruchteile && l.stellen == w_.stellen;
    const bool sichtbar = !nurKopf || kopfSichtbarVerschoben(l.position);
    w_.position = l.position;
    w_.schlagBruchteile = std::move(l.schlagBruchteile);
    w_.stellen = std::move(l.stellen);
    if (sichtbar) {
        gezeigt_ = w_.position;
        update();
    }
}

// Compares with the place last drawn, not the last one given, so tiny steps add up until they
// show. At a pixel ratio of 1, a head drawn at 150.2 stays for 150.5 (0.3 pixel, same column) and
// moves for 150.8.
bool SDJWelle::kopfSichtbarVerschoben(double neu) const {
    const double W = width(), dpr = devicePixelRatioF();
    const double alt = std::clamp(gezeigt_, 0.0, 1.0) * W;
    const double x = std::clamp(neu, 0.0, 1.0) * W;
    // The pale part ends at the head's column (per stem at the next one).
    return std::fabs(x - alt) * dpr >= 0.5 || std::floor(x) != std::floor(alt) ||
           std::ceil(x) != std::ceil(alt);
}

// With a strip 300 wide and a spot at 0.5, a click at x 155 is 5 points off and gives 0.5; one at
// 165 is 15 off and gives 0.55. From 2 points of drag on, spots no longer attract, so the head can
// be dragged past them. A width of 0 gives 0 instead of a division by zero.
double SDJWelle::sprungZiel(double x, double breite, double seitwaerts, const std::vector<double>& stellen) {
    double f = breite > 0 ? std::clamp(x / breite, 0.0, 1.0) : 0.0;
    if (std::fabs(seitwaerts) < 2 && !stellen.empty()) {
        // The first of several equally near spots wins.
        double naechste = stellen.front();
        for (double s : stellen)
            if (std::fabs(s - f) < std::fabs(naechste - f)) naechste = s;
        if (breite * std::fabs(naechste - f) < 11) f = naechste;
    }
    return f;
}

void SDJWelle::paintEvent(QPaintEvent*) {
    sMaleSteuerung(*this, bild_, [this](QPainter& p, QSize groesse, double dpr, bool fokus) {
        male(p, groesse, dpr, fokus);
    });
}

void SDJWelle::male(QPainter& p, QSize groesse, double dpr, bool fokus) {
    p.setRenderHint(QPainter::Antialiasing);
    const double W = groesse.width(), H = groesse.height();
    // Rounded up so the layers cover the strip at fractional ratios: 26 points at 1.25 are 32.5,
    // hence 33 pixels.
    const QSize pixel(int(std::ceil(W * dpr)), int(std::ceil(H * dpr)));
    // The frame starts clear: the kept background laid on it is the background.
    sGehalteneSchicht(p, grund_, pixel, dpr, false, [&](QPainter& q) {
        q.fillPath(sKontinuierlich(QRectF(0, 0, W, H), 6), QColor::fromRgbF(0, 0, 0, 0.4f));
    });
    // Taken from gezeigt_, so the head and the pale limit match the place that
    // kopfSichtbarVerschoben compares with.
    const double pos = std::clamp(gezeigt_, 0.0, 1.0);

    const bool mitSpur = w_.spur && w_.spur->anzahl() > 0;
    // The shorter array sets the count, so k below is valid for both.
    const std::size_t n = std::min(w_.welleMin.size(), w_.welleMax.size());
    // Column x of the whole strip is column x of the view.
    const auto maler = [&](QPainter& q, std::int64_t versatz, int von, int bis,
                           const std::function<bool(int)>& blass) {
        if (mitSpur) {
            const double a = double(w_.spur->anzahl()) / std::max(W, 1.0);
            SDJSpurwelleBild::zeichne(
                *w_.spur, q, QSizeF(bis, H), 1.15, blass,
                [&](int x) -> std::optional<std::pair<std::int64_t, std::int64_t>> {
                    const std::int64_t i = versatz + x;
                    if (x < von || i < 0 || double(i) >= W) return std::nullopt;
                    // Neighbouring columns share their bounds, so no entry is left out: 1000
                    // entries on 300 columns give 0 to 3, then 3 to 6. With fewer entries than
                    // columns, lo + 1 still gives each column one entry.
                    const auto lo = std::int64_t(std::floor(double(i) * a));
                    return std::pair{lo, std::max(lo + 1, std::int64_t(std::floor(double(i + 1) * a)))};
                });
        } else {
            QPainterPath gespielt, voraus;
            const double h = H / 2;
            for (int x = von; x < bis; ++x) {
                const std::int64_t i = versatz + x;
                if (i < 0 || i >= std::int64_t(std::floor(W))) continue;
                // With 600 entries on 300 columns, column 10 shows entry 20. The min holds the
                // index at the last entry.
                const std::size_t k = std::min(n - 1, std::size_t(std::floor(double(i) / W * double(n))));
                QPainterPath& pfad = blass(x) ? gespielt : voraus;
                // Bounding by zero makes each line touch the middle, even where both values lie on
                // one side of it.
                pfad.moveTo(x, h + std::min(w_.welleMin[k], 0.0f) * h);
                pfad.lineTo(x, h + std::max(w_.welleMax[k], 0.0f) * h);
            }
            q.strokePath(gespielt, QPen(SDJFarbe::mit(w_.farbe, 0.3), 1));
            q.strokePath(voraus, QPen(SDJFarbe::mit(w_.farbe, 0.85), 1));
        }
    };
    // With no stems and an empty waveform nothing may be drawn: n would be 0 and k would point
    // into an empty array.
    if (mitSpur || n > 0) {
        // The per-stem picture pales before the play head's point, the plain
        // one before the column it stands in.
        const int grenze = mitSpur ? int(std::ceil(pos * W)) : int(std::floor(pos * W));
        schicht_.zeichne(p, groesse, dpr, 0, grenze, welleStand_, maler);
    }

    // Bar ticks, mix point and marked spots stand still while the track
    // plays: kept as one layer, drawn anew when one of them changes.
    const Oben oben{w_.schlagBruchteile, w_.mischpunkt, w_.stellen};
    const bool obenNeu = !(oben == oben_);
    if (obenNeu) oben_ = oben;
    sGehalteneSchicht(p, obenBild_, pixel, dpr, obenNeu, [&](QPainter& q) {
        for (double t : w_.schlagBruchteile) {
            q.setPen(QPen(SDJFarbe::weiss(0.35), 1));
            q.drawLine(QPointF(t * W, H - 6), QPointF(t * W, H));
        }

        if (w_.mischpunkt) {
            QPen stift(SDJFarbe::mit(SDJFarbe::gruen(), 0.9), 1.5, Qt::CustomDashLine, Qt::FlatCap,
                       Qt::MiterJoin);
            // Qt counts dashes in pen widths, so dividing by 1.5 gives dashes of 3 points and gaps
            // of 2.
            stift.setDashPattern({3 / 1.5, 2 / 1.5});
            stift.setMiterLimit(10);
            q.setPen(stift);
            const double x = *w_.mischpunkt * W;
            q.drawLine(QPointF(x, 0), QPointF(x, H));
        }

        QFont nummer = sSchrift(8, QFont::Black);
        q.setFont(nummer);
        for (std::size_t j = 0; j < w_.stellen.size(); ++j) {
            const double x = std::clamp(w_.stellen[j], 0.0, 1.0) * W;
            q.setPen(QPen(SDJFarbe::mit(SDJFarbe::gelb(), 0.7), 1));
            q.drawLine(QPointF(x, 0), QPointF(x, H));
            q.fillPath(sKontinuierlich(QRectF(x, 5, 11, 11), 2), SDJFarbe::gelb());
            q.setPen(Qt::black);
            // The text box is centred on the 11-point badge but 20 wide, which leaves room for
            // numbers of two digits.
            q.drawText(QRectF(x + 5.5 - 10, 10.5 - 10, 20, 20), Qt::AlignCenter, QString::number(j + 1));
        }
    });

    // Drawn straight into the frame after the kept layers, since it moves while they stay.
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(QPointF(pos * W, 0), QPointF(pos * W, H));
    if (fokus) sFokusRing(p, sKontinuierlich(QRectF(1, 1, W - 2, H - 2), 6));
}

void SDJWelle::melde(double x) {
    if (!w_.springen || !startX_) return;
    // On the press the distance is 0, so a plain click can land on a spot; later moves pass how
    // far the pointer is from that start.
    w_.springen(sprungZiel(x, width(), x - *startX_, w_.stellen));
}

void SDJWelle::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    startX_ = e->position().x();
    melde(e->position().x());
}

void SDJWelle::mouseMoveEvent(QMouseEvent* e) {
    // Without a left press that began on this strip there is no start, and the move is ignored.
    if (startX_ && (e->buttons() & Qt::LeftButton)) melde(e->position().x());
}

void SDJWelle::keyPressEvent(QKeyEvent* e) {
    // Steps from the position given, not the one drawn, which may lag by a fraction of a pixel.
    // Keys without a meaning here go on to QWidget.
    const auto neu = sWertNachTaste(*e, w_.position, 0, 1);
    if (!neu || !w_.springen) return QWidget::keyPressEvent(e);
    w_.springen(*neu);
}

void SDJWelle::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) startX_.reset();
}
