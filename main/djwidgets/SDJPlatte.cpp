#include "main/djwidgets/SDJPlatte.h"

#include "main/djwidgets/SDJFarbe.h"
#include "main/djwidgets/SDJTonarm.h"
#include "main/panel/SZeichnung.h"

#include <QConicalGradient>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QTextOption>
#include <algorithm>

namespace {
// A transparent picture of `pixel` at `dpr`, for a kept layer.
QImage leeresBild(QSize pixel, double dpr) {
    QImage bild(pixel, QImage::Format_ARGB32_Premultiplied);
    bild.setDevicePixelRatio(dpr);
    bild.fill(Qt::transparent);
    return bild;
}
} // namespace

SDJPlatte::SDJPlatte(Werte werte, QWidget* eltern)
    : QWidget(eltern), w_(std::move(werte)),
      arm_(this, w_.spielt ? SDJTonarm::spielWinkel : SDJTonarm::ruheWinkel, 0.8, SDJBewegung::Kurve::weich,
           [this] { update(); }) {}

void SDJPlatte::setze(Werte werte) {
    if (werte == w_) return;
    const bool spielte = w_.spielt;
    w_ = std::move(werte);
    if (w_.spielt != spielte) arm_.nach(w_.spielt ? SDJTonarm::spielWinkel : SDJTonarm::ruheWinkel);
    update();
}

QSize SDJPlatte::sizeHint() const {
    const int s = int(grundSeite + 2 * rand);
    return {s, s};
}

QRectF SDJPlatte::teller() const {
    // The margin scales with the platter, so any widget size keeps its proportions.
    const double s = std::min(width(), height()) * grundSeite / (grundSeite + 2 * rand);
    return {(width() - s) / 2, (height() - s) / 2, s, s};
}

QString SDJPlatte::etikett(const QString& titel) {
    // Counted in characters as the reader sees them.
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, titel);
    int n = 0;
    qsizetype ende = 0;
    while (n < 18 && f.toNextBoundary() != -1) {
        ende = f.position();
        ++n;
    }
    return titel.left(ende);
}

void SDJPlatte::paintEvent(QPaintEvent*) {
    sMaleSteuerung(*this, bild_, [this](QPainter& p, QSize groesse, double dpr, bool fokus) {
        male(p, groesse, dpr, fokus);
        p.resetTransform();
        obenauf(p);
    });
}

void SDJPlatte::maleRing(QPainter& p, const QRectF& kreis, const QColor& farbe, double staerke) {
    if (staerke <= 0) return;
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The picture starts on a whole device pixel, so that it lies where the stroke would.
    const QPointF ecke(std::floor((kreis.left() - 3) * dpr) / dpr, std::floor((kreis.top() - 3) * dpr) / dpr);
    if (ring_.isNull() || ringKreis_ != kreis || ringDpr_ != dpr || ringFarbe_ != farbe) {
        ringKreis_ = kreis;
        ringDpr_ = dpr;
        ringFarbe_ = farbe;
        const QSizeF seite(kreis.right() + 3 - ecke.x(), kreis.bottom() + 3 - ecke.y());
        ring_ =
            leeresBild(QSize(int(std::ceil(seite.width() * dpr)), int(std::ceil(seite.height() * dpr))), dpr);
        QPainter q(&ring_);
        q.setRenderHint(QPainter::Antialiasing);
        q.setBrush(Qt::NoBrush);
        q.setPen(QPen(farbe, 3));
        q.drawEllipse(kreis.translated(-ecke));
    }
    p.save();
    p.setOpacity(std::min(staerke, 1.0));
    p.drawImage(ecke, ring_);
    p.restore();
}

void SDJPlatte::male(QPainter& p, QSize groesse, double dpr, bool fokus) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF t = teller();
    if (t.width() <= 0) return;
    p.translate(t.topLeft());
    p.scale(t.width() / grundSeite, t.width() / grundSeite);
    const double S = grundSeite;
    const QPointF c(S / 2, S / 2);
    const auto kreis = [&](double einzug) { return QRectF(einzug, einzug, S - 2 * einzug, S - 2 * einzug); };

    // The record's body does not change as it turns (the grooves are
    // circles about the spindle): one picture per size.
    if (koerper_.isNull() || koerperGroesse_ != groesse || koerperDpr_ != dpr) {
        koerperGroesse_ = groesse;
        koerperDpr_ = dpr;
        for (QImage& g : glaenze_)
            g = QImage();
        QImage bild = leeresBild(
            QSize(int(std::ceil(groesse.width() * dpr)), int(std::ceil(groesse.height() * dpr))), dpr);
        QPainter q(&bild);
        q.setRenderHint(QPainter::Antialiasing);
        q.setTransform(p.transform());
        QPainterPath platte;
        platte.addEllipse(kreis(0));
        sLeuchten(q, platte.translated(0, 3), QColor::fromRgbF(0, 0, 0, 0.5f), 6);
        QLinearGradient grund(QPointF(0, 0), QPointF(S, S));
        grund.setColorAt(0, SDJFarbe::grau(0.16));
        grund.setColorAt(1, SDJFarbe::grau(0.05));
        q.fillPath(platte, grund);
        q.setBrush(Qt::NoBrush);
        q.setPen(QPen(SDJFarbe::weiss(0.1), 1.5));
        q.drawEllipse(kreis(2));
        for (int k = 0; k <= 13; ++k) {
            q.setPen(QPen(SDJFarbe::weiss(k % 3 == 0 ? 0.075 : 0.04), 0.7));
            q.drawEllipse(kreis(6 * k + 10));
        }
        q.end();
        koerper_ = std::move(bild);
    }
    // The sheen repeats every half turn and changes so slowly with the angle
    // (under 0.35/255 a degree) that pictures 6° apart, kept as they are
    // needed, stand for every angle in between. Each is kept laid on the
    // body already, as the frame would lay it on, so that a frame (which
    // starts clear) copies one picture instead of blending two.
    const double halb = std::fmod(std::fmod(w_.winkel, 180.0) + 180.0, 180.0);
    const auto stufe = std::size_t(std::lround(halb / glanzStufe)) % glaenze_.size();
    QImage& glanzBild = glaenze_[stufe];
    if (glanzBild.isNull()) {
        QImage glanzAllein = leeresBild(koerper_.size(), dpr);
        QPainter q(&glanzAllein);
        q.setRenderHint(QPainter::Antialiasing);
        q.translate(t.topLeft());
        q.scale(t.width() / grundSeite, t.width() / grundSeite);
        q.translate(c);
        q.rotate(double(stufe) * glanzStufe);
        q.translate(-c);
        QConicalGradient glanz(c, 0);
        glanz.setColorAt(0, SDJFarbe::weiss(0));
        glanz.setColorAt(0.25, SDJFarbe::weiss(0.12));
        glanz.setColorAt(0.5, SDJFarbe::weiss(0));
        glanz.setColorAt(0.75, SDJFarbe::weiss(0.12));
        glanz.setColorAt(1, SDJFarbe::weiss(0));
        q.setPen(Qt::NoPen);
        q.setBrush(glanz);
        q.drawEllipse(kreis(4));
        q.end();
        QImage bild = koerper_.copy();
        QPainter r(&bild);
        r.drawImage(QPointF(0, 0), glanzAllein);
        r.end();
        glanzBild = std::move(bild);
    }
    p.save();
    p.resetTransform();
    // The frame is clear here: the body laid on it would be the body itself.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPointF(0, 0), glanzBild);
    p.restore();

    p.save();
    p.translate(c);
    p.rotate(w_.winkel);
    p.translate(-c);

    // The label (with the spindle and the marker) turns as one: kept at twice
    // the pixels per size, title, colour and cover, and laid on turned.
    const bool mitCover = w_.cover && !w_.cover->isNull();
    const double R = mitCover ? 44 : 30; // reaches the marker's end
    const double dichte = t.width() / S * dpr * etikettDichte;
    const Etikett stand{groesse, dpr, w_.titel, w_.farbe.rgba64(), mitCover ? w_.cover->cacheKey() : 0};
    if (etikettBild_.isNull() || !(stand == etikett_)) {
        etikett_ = stand;
        const int seite = int(std::ceil(2 * R * dichte));
        QImage bild(seite, seite, QImage::Format_ARGB32_Premultiplied);
        bild.fill(Qt::transparent);
        QPainter q(&bild);
        q.setRenderHint(QPainter::Antialiasing);
        q.setRenderHint(QPainter::SmoothPixmapTransform);
        q.scale(seite / (2 * R), seite / (2 * R));
        q.translate(R - c.x(), R - c.y());
        const QRectF etikettFeld = kreis(mitCover ? 42 : 64);
        QPainterPath etikettForm;
        etikettForm.addEllipse(etikettFeld);
        QLinearGradient etikettFarbe(etikettFeld.topLeft(), etikettFeld.bottomLeft());
        etikettFarbe.setColorAt(0, w_.farbe);
        etikettFarbe.setColorAt(1, SDJFarbe::mit(w_.farbe, 0.65));
        q.fillPath(etikettForm, etikettFarbe);
        if (mitCover) {
            q.save();
            q.setClipPath(etikettForm);
            const QImage& b = *w_.cover;
            const double k = std::max(etikettFeld.width() / b.width(), etikettFeld.height() / b.height());
            const QSizeF s(b.width() * k, b.height() * k);
            q.drawImage(QRectF(c.x() - s.width() / 2, c.y() - s.height() / 2, s.width(), s.height()), b);
            q.restore();
        } else {
            QFont f = sSchrift(7.5, QFont::Black);
            q.setFont(f);
            q.setPen(SDJFarbe::weiss(0.9));
            const QFontMetricsF fm(f);
            const QRectF textFeld(etikettFeld.left() + 10, c.y() - fm.height(), etikettFeld.width() - 20,
                                  2 * fm.height());
            q.save();
            q.setClipRect(textFeld.adjusted(-1, 0, 1, 0));
            QTextOption umbruch(Qt::AlignCenter);
            umbruch.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            q.drawText(textFeld, etikett(w_.titel), umbruch);
            q.restore();
        }
        q.setPen(Qt::NoPen);
        q.setBrush(Qt::black);
        q.drawEllipse(QRectF(c.x() - 3.5, c.y() - 3.5, 7, 7));
        const double hoch = mitCover ? 32 : 22;
        q.fillPath(sKapsel(QRectF(c.x() - 1.1, c.y() - hoch - 6, 2.2, 12)), SDJFarbe::weiss(0.85));
        q.end();
        etikettBild_ = std::move(bild);
    }
    p.drawImage(QRectF(c.x() - R, c.y() - R, 2 * R, 2 * R), etikettBild_);
    p.restore();

    // The arm moves only while the deck starts or stops: kept per angle and
    // size, and laid on where it draws.
    if (armBild_.isNull() || armGroesse_ != groesse || armDpr_ != dpr || armWinkel_ != arm_.wert()) {
        armGroesse_ = groesse;
        armDpr_ = dpr;
        armWinkel_ = arm_.wert();
        QImage bild = leeresBild(koerper_.size(), dpr);
        QPainter q(&bild);
        q.setRenderHint(QPainter::Antialiasing);
        q.setTransform(p.transform());
        q.translate(S - SDJTonarm::breite + 6, -4);
        SDJTonarm::zeichne(q, armWinkel_);
        q.end();
        armFeld_ = QRect();
        for (int y = 0; y < bild.height(); ++y) {
            const auto* zeile = reinterpret_cast<const QRgb*>(bild.constScanLine(y));
            for (int x = 0; x < bild.width(); ++x)
                if (qAlpha(zeile[x]) != 0) armFeld_ |= QRect(x, y, 1, 1);
        }
        armBild_ = std::move(bild);
    }
    if (!armFeld_.isEmpty()) {
        p.save();
        p.resetTransform();
        p.drawImage(
            QRectF(armFeld_.x() / dpr, armFeld_.y() / dpr, armFeld_.width() / dpr, armFeld_.height() / dpr),
            armBild_, QRectF(armFeld_));
        p.restore();
    }
    if (fokus) {
        p.resetTransform();
        QPainterPath ring;
        ring.addEllipse(
            t.adjusted(-5, -5, 5, 5).intersected(QRectF(QPointF(0, 0), groesse).adjusted(1, 1, -1, -1)));
        sFokusRing(p, ring);
    }
}
