#pragma once

#include <QWidget>

// The animated night-blue ground of the window: three drifting glows and
// rising sparks, each frame a pure function of the size and the clock.
// Main thread.
class Hintergrund : public QWidget {
public:
    explicit Hintergrund(QWidget* eltern = nullptr);
    // Paints the frame of time `t` (seconds since 2001) into `w` × `h`.
    static void malen(class QPainter& p, double w, double h, double t);

protected:
    void paintEvent(QPaintEvent*) override;
};
