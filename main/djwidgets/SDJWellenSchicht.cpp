#include "main/djwidgets/SDJWellenSchicht.h"

#include <QPainter>
#include <QRectF>

#include <algorithm>

void SDJWellenSchicht::zeichne(QPainter& p, QSize groesse, double dpr, std::int64_t erste, int grenze,
                               std::uint64_t stand, const Maler& maler) {
    const int W = groesse.width(), H = groesse.height();
    if (W <= 0 || H <= 0) return;
    // A column on either side of the view, whose strokes reach into it.
    const bool passt = !blass_.isNull() && groesse == groesse_ && dpr == dpr_ && stand == stand_ &&
                       erste - 1 >= anfang_ && erste + W + 1 <= anfang_ + spalten_;
    if (!passt) {
        // The view's width on either side, so a scrolling view lasts a while.
        spalten_ = 3 * W + 2;
        anfang_ = erste - W - 1;
        groesse_ = groesse;
        dpr_ = dpr;
        stand_ = stand;
        ++aufbauten_;
        const QSize pixel(int(std::ceil(spalten_ * dpr)), int(std::ceil(H * dpr)));
        for (const bool fahl : {true, false}) {
            QImage bild(pixel, QImage::Format_ARGB32_Premultiplied);
            bild.setDevicePixelRatio(dpr);
            bild.fill(Qt::transparent);
            QPainter q(&bild);
            q.setRenderHint(QPainter::Antialiasing);
            maler(q, anfang_, 0, spalten_, [fahl](int) { return fahl; });
            q.end();
            (fahl ? blass_ : hell_) = std::move(bild);
        }
    }
    const auto kopiere = [&](const QImage& bild, int von, int bis) {
        von = std::max(von, 0);
        bis = std::min(bis, W);
        if (von >= bis) return;
        const double quelle = double(erste - anfang_ + von) * dpr;
        p.drawImage(QRectF(von, 0, bis - von, H), bild, QRectF(quelle, 0, (bis - von) * dpr, H * dpr));
    };
    // Point column c holds the right half of column c's stroke and the left
    // half of column c + 1's: the one where pale meets bright is drawn
    // afresh, and the last, as the view draws no column beyond its edge.
    kopiere(blass_, 0, std::min(grenze - 1, W - 1));
    kopiere(hell_, std::max(grenze, 0), W - 1);
    // Drawn apart and laid on like the strip, so the view's clip treats it
    // as it treats the strip.
    // A column beyond the painter's clip (with a margin for its picture
    // reaching into the next device pixel) is not drawn.
    const QRectF feld = p.hasClipping() ? p.clipBoundingRect() : QRectF(0, 0, W, H);
    const auto frisch = [&](int c) {
        if (c < 0 || c >= W || c + 2 < feld.left() || c - 1 > feld.right()) return;
        QImage spalte(QSize(int(std::ceil(dpr)), int(std::ceil(H * dpr))),
                      QImage::Format_ARGB32_Premultiplied);
        spalte.setDevicePixelRatio(dpr);
        spalte.fill(Qt::transparent);
        QPainter q(&spalte);
        q.setRenderHint(QPainter::Antialiasing);
        q.translate(-c, 0);
        maler(q, erste, std::max(c - 1, 0), std::min(c + 2, W), [grenze](int x) { return x < grenze; });
        q.end();
        p.drawImage(QPointF(c, 0), spalte);
    };
    frisch(grenze - 1);
    if (grenze != W) frisch(W - 1);
}
