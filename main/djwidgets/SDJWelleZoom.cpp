#include "main/djwidgets/SDJWelleZoom.h"

#include "main/djwidgets/SDJFarbe.h"
#include "main/djwidgets/SDJSpurwelleBild.h"
#include "main/djwidgets/SDJSpurwelleRechnung.h"
#include "main/djwidgets/SDJWellenSchicht.h"
#include "main/panel/SZeichnung.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>

SDJWelleZoom::SDJWelleZoom(Werte werte, QWidget* eltern) : QWidget(eltern), w_(std::move(werte)) {
    setFocusPolicy(Qt::TabFocus);
}

void SDJWelleZoom::setze(Werte werte) {
    const Werte& a = w_;
    const Werte& b = werte;
    // What the kept waveform strip shows.
    const bool gleicheWelle = a.minW == b.minW && a.maxW == b.maxW && a.fenster == b.fenster &&
                              a.farbe == b.farbe && a.spur == b.spur;
    if (!gleicheWelle) ++welleStand_;
    // The handlers draw nothing.
    if (gleicheWelle && a.position == b.position && a.anker == b.anker && a.periode == b.periode &&
        a.marken == b.marken && a.cue == b.cue) {
        w_.verschieben = std::move(werte.verschieben);
        w_.verschiebenEnde = std::move(werte.verschiebenEnde);
        w_.zoom = std::move(werte.zoom);
        return;
    }
    w_ = std::move(werte);
    update();
}

void SDJWelleZoom::folge(Lage l) {
    // The window's width is part of the kept strip.
    if (l.fenster != w_.fenster) ++welleStand_;
    if (l == w_.lage()) return;
    w_.setzeLage(std::move(l));
    update();
}

std::int64_t SDJWelleZoom::slot(int i, double breite, double position, double fenster) {
    const double s = breite / fenster;
    const double t0 = position - fenster / 2;
    // Rounded toward zero, so a time just before 0 still draws slot 0.
    return std::int64_t(std::trunc((i / s + t0) * SDJSpurwelleRechnung::proSekunde));
}

std::vector<SDJWelleZoom::Schlag> SDJWelleZoom::schlaege(double breite, double position, double fenster,
                                                         double anker, double periode) {
    std::vector<Schlag> aus;
    if (!(periode > 0.05) || !(fenster > 0)) return aus;
    const double s = breite / fenster;
    const double t0 = position - fenster / 2;
    const auto erster = std::int64_t(std::floor((t0 - anker) / periode));
    const auto letzter = std::int64_t(std::ceil((t0 + fenster - anker) / periode));
    // Beats before the anchor are never drawn.
    for (std::int64_t b = std::max<std::int64_t>(erster, 0); b <= std::max<std::int64_t>(letzter, 0); ++b) {
        const double x = (double(b) * periode + anker - t0) * s;
        if (x < 0 || x > breite) continue;
        aus.push_back({b, x, b % 4 == 0});
    }
    return aus;
}

void SDJWelleZoom::paintEvent(QPaintEvent*) {
    sMaleSteuerung(*this, bild_, [this](QPainter& p, QSize groesse, double dpr, bool fokus) {
        male(p, groesse, dpr, fokus);
    });
}

void SDJWelleZoom::male(QPainter& p, QSize groesse, double dpr, bool fokus) {
    p.setRenderHint(QPainter::Antialiasing);
    const double W = groesse.width(), H = groesse.height();
    const QPainterPath rahmen = sKontinuierlich(QRectF(0, 0, W, H), 6);
    // The frame starts clear: the kept background laid on it is the background.
    sGehalteneSchicht(p, grund_, QSize(int(std::ceil(W * dpr)), int(std::ceil(H * dpr))), dpr, false,
                      [&](QPainter& q) { q.fillPath(rahmen, QColor::fromRgbF(0, 0, 0, 0.5f)); });
    if (!(w_.fenster > 0)) return;
    // Laying a picture on through the rounded clip takes Qt's slow path for
    // every pixel; between the corners the frame is whole from top to bottom,
    // so that band is drawn under a plain rectangle and only the corner bands
    // under the rounded clip. Each device pixel lies in one band and is drawn
    // by the same strokes in the same order, so the pixels stay those of one
    // pass under the rounded clip.
    const double ecke = rahmen.elementAt(0).x; // where the top corners' curves end
    const int breiteD = int(std::ceil(W * dpr)), hoeheD = int(std::ceil(H * dpr));
    const int ganzD = int(std::floor(H * dpr)); // rows the frame covers whole
    const int links = int(std::ceil(ecke * dpr)), rechts = int(std::floor((W - ecke) * dpr));
    struct Band {
        QRect feld; // device pixels
        bool rund;
    };
    std::vector<Band> baender;
    if (links < rechts && ganzD > 0) {
        baender.push_back({QRect(0, 0, links, hoeheD), true});
        baender.push_back({QRect(links, 0, rechts - links, ganzD), false});
        if (ganzD < hoeheD) baender.push_back({QRect(links, ganzD, rechts - links, hoeheD - ganzD), true});
        baender.push_back({QRect(rechts, 0, breiteD - rechts, hoeheD), true});
    } else {
        baender.push_back({QRect(0, 0, breiteD, hoeheD), true});
    }
    for (const Band& b : baender) {
        p.save();
        const QRect& f = b.feld;
        p.setClipRect(QRectF(QPointF(f.left() / dpr, f.top() / dpr),
                             QPointF((f.right() + 1) / dpr, (f.bottom() + 1) / dpr)));
        if (b.rund) p.setClipPath(rahmen, Qt::IntersectClip);
        maleInhalt(p, groesse, dpr, fokus);
        p.restore();
    }
}

void SDJWelleZoom::maleInhalt(QPainter& p, QSize groesse, double dpr, bool fokus) {
    const double W = groesse.width(), H = groesse.height();
    // What lies beyond the band (with a margin for antialiasing) is skipped.
    const QRectF feld = p.clipBoundingRect();
    const auto imFeld = [&](double von, double bis) {
        return bis + 2 >= feld.left() && von - 2 <= feld.right();
    };
    const double s = W / w_.fenster;
    const double t0 = w_.position - w_.fenster / 2;

    // The waveform moves by whole columns: the view's first column is the
    // column of the whole nearest to the window's start.
    const std::int64_t erste = std::llround(t0 * s);
    const bool mitSpur = w_.spur && w_.spur->anzahl() > 0;
    const std::size_t n = std::min(w_.minW.size(), w_.maxW.size());
    const auto maler = [&](QPainter& q, std::int64_t versatz, int von, int bis,
                           const std::function<bool(int)>& blass) {
        if (mitSpur) {
            const std::int64_t anzahl = w_.spur->anzahl();
            const double a = SDJSpurwelleRechnung::proSekunde / s;
            SDJSpurwelleBild::zeichne(
                *w_.spur, q, QSizeF(bis, H), 1.5, blass,
                [&](int x) -> std::optional<std::pair<std::int64_t, std::int64_t>> {
                    if (x < von) return std::nullopt;
                    const auto lo = std::int64_t(
                        std::trunc(SDJSpurwelleRechnung::proSekunde * (double(versatz + x) / s)));
                    if (lo + std::int64_t(std::floor(a)) < 0 || lo >= anzahl) return std::nullopt;
                    return std::pair{lo, std::max(lo + 1, lo + std::int64_t(std::round(a)))};
                });
        } else {
            QPainterPath pfad;
            const double h = H / 2;
            for (int i = von; i < bis; ++i) {
                const auto k =
                    std::int64_t(std::trunc(double(versatz + i) / s * SDJSpurwelleRechnung::proSekunde));
                if (k < 0 || k >= std::int64_t(n)) continue;
                pfad.moveTo(i, h + std::max(w_.minW[std::size_t(k)] * h * 1.7, -h));
                pfad.lineTo(i, h + std::min(w_.maxW[std::size_t(k)] * h * 1.7, h));
            }
            QLinearGradient verlauf(0, 0, 0, H);
            verlauf.setColorAt(0, w_.farbe);
            verlauf.setColorAt(1, SDJFarbe::mit(w_.farbe, 0.55));
            q.strokePath(pfad, QPen(QBrush(verlauf), 1));
        }
    };
    // Left of the play head the played part is pale.
    if (mitSpur || n > 0)
        schicht_.zeichne(p, groesse, dpr, erste, (groesse.width() + 1) / 2, welleStand_, maler);

    // The beat lines are alike but for where they stand: each is laid on
    // from a kept picture of a line at its place within a device pixel, in
    // 128ths (within one step of 255 of the stroke), which costs a fraction
    // of stroking it full height.
    const int zeilen = int(std::ceil(H * dpr));
    if (strichZeilen_ != zeilen || strichDpr_ != dpr) {
        strichZeilen_ = zeilen;
        strichDpr_ = dpr;
        for (QImage& b : striche_)
            b = QImage();
    }
    for (const Schlag& b : schlaege(W, w_.position, w_.fenster, w_.anker, w_.periode)) {
        const auto feinX = std::int64_t(std::llround(b.x * dpr * strichStufen));
        const auto stufe = int(((feinX % strichStufen) + strichStufen) % strichStufen);
        const std::int64_t spalte = (feinX - stufe) / strichStufen;
        if (!imFeld(b.x - strichRand, b.x + strichRand)) continue;
        QImage& strich = striche_[std::size_t(stufe + (b.takt ? strichStufen : 0))];
        if (strich.isNull()) {
            strich = QImage(strichRand * 2 + 2, zeilen, QImage::Format_ARGB32_Premultiplied);
            strich.setDevicePixelRatio(dpr);
            strich.fill(Qt::transparent);
            QPainter q(&strich);
            q.setRenderHint(QPainter::Antialiasing);
            q.setPen(QPen(SDJFarbe::weiss(b.takt ? 0.55 : 0.18), b.takt ? 1.5 : 0.8));
            const double x = (strichRand + double(stufe) / strichStufen) / dpr;
            q.drawLine(QPointF(x, 0), QPointF(x, H));
        }
        p.drawImage(QPointF(double(spalte - strichRand) / dpr, 0), strich);
    }

    static const std::array<QColor, 4> markenFarben{SDJFarbe::rot(), SDJFarbe::orange(), SDJFarbe::gruen(),
                                                    SDJFarbe::blau()};
    for (std::size_t j = 0; j < w_.marken.size(); ++j) {
        const double m = w_.marken[j];
        if (!(m >= 0)) continue; // empty slot (or not a number)
        const double x = (m - t0) * s;
        if (x < -4 || x > W + 4 || !imFeld(x, x + 9)) continue;
        const QColor c = markenFarben[j % 4];
        p.setPen(QPen(SDJFarbe::mit(c, 0.9), 1.5));
        p.drawLine(QPointF(x, 0), QPointF(x, H));
        QPainterPath fahne;
        fahne.moveTo(x, 0);
        fahne.lineTo(x + 9, 0);
        fahne.lineTo(x, 11);
        fahne.closeSubpath();
        p.fillPath(fahne, c);
    }

    if (w_.cue) {
        const double x = (*w_.cue - t0) * s;
        if (x >= -4 && x <= W + 4 && imFeld(x, x)) {
            QPen stift(SDJFarbe::gelb(), 1.5, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
            stift.setDashPattern({4 / 1.5, 3 / 1.5});
            stift.setMiterLimit(10);
            p.setPen(stift);
            p.drawLine(QPointF(x, 0), QPointF(x, H));
        }
    }

    if (imFeld(W / 2, W / 2)) {
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(W / 2, 0), QPointF(W / 2, H));
    }
    if (fokus) sFokusRing(p, sKontinuierlich(QRectF(1, 1, W - 2, H - 2), 6));
}

void SDJWelleZoom::keyPressEvent(QKeyEvent* e) {
    const int k = e->key();
    if (e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) return QWidget::keyPressEvent(e);
    if ((k == Qt::Key_Plus || k == Qt::Key_Minus) && w_.zoom) {
        w_.zoom(k == Qt::Key_Plus ? 2.0 : 0.5);
    } else if ((k == Qt::Key_Left || k == Qt::Key_Right) && w_.verschieben) {
        // A short scrub: a 24th of the window, back or on.
        w_.verschieben((k == Qt::Key_Right ? 1 : -1) * w_.fenster / 24);
        if (w_.verschiebenEnde) w_.verschiebenEnde();
    } else {
        QWidget::keyPressEvent(e);
    }
}

void SDJWelleZoom::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    start_ = e->position();
    zieht_ = false;
}

void SDJWelleZoom::mouseMoveEvent(QMouseEvent* e) {
    if (!start_ || !(e->buttons() & Qt::LeftButton)) return;
    const QPointF weg = e->position() - *start_;
    const double d = weg.x();
    // The drag starts after one point of movement.
    if (!zieht_ && std::hypot(weg.x(), weg.y()) < 1) return;
    zieht_ = true;
    if (!w_.verschieben) return;
    // The first change only records where the drag stands; 600 points to the
    // right move the track one window back in time, whatever the width.
    if (letzteX_) w_.verschieben((d - *letzteX_) * w_.fenster / -600.0);
    letzteX_ = d;
}

void SDJWelleZoom::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !start_) return QWidget::mouseReleaseEvent(e);
    start_.reset();
    if (!zieht_) return;
    zieht_ = false;
    letzteX_.reset();
    if (w_.verschiebenEnde) w_.verschiebenEnde();
}

bool SDJWelleZoom::event(QEvent* e) {
    if (e->type() == QEvent::NativeGesture) {
        auto* g = static_cast<QNativeGestureEvent*>(e);
        switch (g->gestureType()) {
        case Qt::BeginNativeGesture:
            kneifen_ = 1.0;
            return true;
        case Qt::ZoomNativeGesture:
            if (kneifen_) *kneifen_ *= 1.0 + g->value();
            return true;
        case Qt::EndNativeGesture:
            // Only the final factor is reported, and only for a real pinch.
            if (kneifen_ && std::fabs(*kneifen_ - 1.0) >= 0.01 && w_.zoom) w_.zoom(*kneifen_);
            kneifen_.reset();
            return true;
        default:
            break;
        }
    }
    return QWidget::event(e);
}
