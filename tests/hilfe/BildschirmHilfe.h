#pragma once

// Whether a shown view keeps what is on screen up to date.

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

namespace testhilfe {

// Pixels in which what the window last put on screen (its backing store)
// differs from a fresh rendering of it: a view that did not repaint after a
// change shows stale pixels. Runs pending events first.
inline int veraltetePixel(QWidget& w) {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const QImage schirm = w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage frisch = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (schirm.size() != frisch.size()) return frisch.width() * frisch.height();
    int anders = 0;
    for (int y = 0; y < frisch.height(); ++y)
        for (int x = 0; x < frisch.width(); ++x)
            anders += schirm.pixel(x, y) != frisch.pixel(x, y);
    return anders;
}

} // namespace testhilfe
