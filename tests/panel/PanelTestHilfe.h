#pragma once

#include "tests/hilfe/BildHilfe.h"

// Shared by the kit's tests: one application object for the whole program
// (offscreen in tests), instant animations, and rendering to PNG files kept
// under the build folder.

#include "main/panel/SAnimation.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>
#include <cstdlib>

inline QApplication& testApp() {
    static int argc = 1;
    static char name[] = "PanelTest";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        return a;
    }();
    return *app;
}

// Renders `w` over a dark background (the panel's) and keeps the picture as
// <build>/panel-bilder/<name>.png.
inline QImage rendere(QWidget& w, const QString& name, QColor grund = QColor(15, 20, 43)) {
    return testhilfe::rendere(w, "panel-bilder", name, grund);
}

// Pixels that differ from the background by more than a trace.
inline int gezeichnetePixel(const QImage& bild, QColor grund = QColor(15, 20, 43), QRect feld = {}) {
    if (feld.isNull()) feld = bild.rect();
    int n = 0;
    for (int y = feld.top(); y <= feld.bottom(); ++y)
        for (int x = feld.left(); x <= feld.right(); ++x) {
            const QColor c = bild.pixelColor(x, y);
            if (std::abs(c.red() - grund.red()) + std::abs(c.green() - grund.green()) +
                    std::abs(c.blue() - grund.blue()) >
                24)
                ++n;
        }
    return n;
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
inline void doppelklick(QWidget& w, QPointF wo) {
    druecken(w, wo);
    loslassen(w, wo);
    maus(w, QEvent::MouseButtonDblClick, wo);
    loslassen(w, wo);
}
inline void klick(QWidget& w, QPointF wo) {
    druecken(w, wo);
    loslassen(w, wo);
}
