#pragma once

// Pictures of views for looking at: rendered offscreen and kept under the
// build folder (KALVERO_BUILD), else the temp folder.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

namespace testhilfe {

// Keeps `bild` as <build>/<ordner>/<name>.png.
inline void behalte(const QImage& bild, const QString& ordner, const QString& name) {
    const QByteArray bau = qgetenv("KALVERO_BUILD");
    const QString ziel = (bau.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(bau)) + "/" + ordner;
    QDir().mkpath(ziel);
    bild.save(ziel + "/" + name + ".png");
}

// Renders `w` with its children over `grund` and keeps the picture.
inline QImage rendere(QWidget& w, const QString& ordner, const QString& name, QColor grund) {
    w.ensurePolished();
    QImage bild(w.size(), QImage::Format_ARGB32);
    bild.fill(grund);
    w.render(&bild, QPoint(), QRegion(), QWidget::DrawChildren);
    behalte(bild, ordner, name);
    return bild;
}

} // namespace testhilfe
