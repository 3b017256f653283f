#pragma once

// Shared by the DJ widget tests: pictures kept under <build>/djwidgets-bilder,
// pixel probes and pointer events.

#include "tests/hilfe/BildHilfe.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <vector>

namespace djtest {

inline const QColor grund(22, 22, 30);

// Renders at 1× for the probes and keeps it enlarged three times for the eye.
inline QImage rendere(QWidget& w, const QString& name, QColor hinten = grund) {
    // Children added to a shown widget appear with the next turn of the event loop.
    QApplication::processEvents();
    // The resting look: a shown widget hands the keyboard focus to its first control.
    if (QWidget* f = QApplication::focusWidget(); f && w.isAncestorOf(f)) f->clearFocus();
    w.ensurePolished();
    QImage bild(w.size(), QImage::Format_ARGB32);
    bild.fill(hinten);
    w.render(&bild, QPoint(), QRegion(), QWidget::DrawChildren);
    testhilfe::behalte(bild.scaled(bild.size() * 3), "djwidgets-bilder", name);
    return bild;
}

// Differs from the background by more than a trace.
inline bool gemalt(const QImage& bild, QPoint wo, QColor hinten = grund) {
    const QColor c = bild.pixelColor(wo);
    return std::abs(c.red() - hinten.red()) + std::abs(c.green() - hinten.green()) +
               std::abs(c.blue() - hinten.blue()) >
           24;
}

inline int gemalteIn(const QImage& bild, QRect feld, QColor hinten = grund) {
    int n = 0;
    feld = feld.intersected(bild.rect());
    for (int y = feld.top(); y <= feld.bottom(); ++y)
        for (int x = feld.left(); x <= feld.right(); ++x)
            n += gemalt(bild, {x, y}, hinten);
    return n;
}

// The lightest pixel within `r` of a point.
inline int hellste(const QImage& bild, QPoint wo, int r = 1) {
    int h = 0;
    for (int y = wo.y() - r; y <= wo.y() + r; ++y)
        for (int x = wo.x() - r; x <= wo.x() + r; ++x)
            if (bild.rect().contains(x, y)) h = std::max(h, bild.pixelColor(x, y).lightness());
    return h;
}

// Mean colour of a rectangle.
inline QColor mittel(const QImage& bild, QRect feld) {
    double r = 0, g = 0, b = 0;
    int n = 0;
    feld = feld.intersected(bild.rect());
    for (int y = feld.top(); y <= feld.bottom(); ++y)
        for (int x = feld.left(); x <= feld.right(); ++x) {
            const QColor c = bild.pixelColor(x, y);
            r += c.red();
            g += c.green();
            b += c.blue();
            ++n;
        }
    if (n == 0) return {};
    return QColor(int(r / n), int(g / n), int(b / n));
}

inline void maus(QWidget& w, QEvent::Type art, QPointF wo, Qt::MouseButtons gedrueckt = Qt::LeftButton) {
    const Qt::MouseButton knopf = art == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(art, wo, w.mapToGlobal(wo), knopf, gedrueckt, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}
inline void druecken(QWidget& w, QPointF wo) {
    maus(w, QEvent::MouseButtonPress, wo);
}
inline void ziehen(QWidget& w, QPointF wo) {
    maus(w, QEvent::MouseMove, wo);
}
inline void loslassen(QWidget& w, QPointF wo) {
    maus(w, QEvent::MouseButtonRelease, wo, Qt::NoButton);
}
inline void klick(QWidget& w, QPointF wo) {
    druecken(w, wo);
    loslassen(w, wo);
}
inline void doppelklick(QWidget& w, QPointF wo) {
    druecken(w, wo);
    loslassen(w, wo);
    maus(w, QEvent::MouseButtonDblClick, wo);
    loslassen(w, wo);
}

// The views of a kind inside a widget (they have no meta object of their own).
template <class V> std::vector<V*> alle(QWidget& w) {
    std::vector<V*> v;
    for (QWidget* k : w.findChildren<QWidget*>())
        if (auto* x = dynamic_cast<V*>(k)) v.push_back(x);
    return v;
}

} // namespace djtest
