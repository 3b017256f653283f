#pragma once

#include "main/panel/SBindung.h"

#include <QString>
#include <QWidget>
#include <optional>

// A rotary knob with a caption for a value 0…1: a 270-degree arc in the short
// brand gradient grows clockwise from the lower left, a pointer shows the
// value; dragging up 140 points sweeps the whole range, a double click
// restores `standard`; with the focus the arrow keys turn it by a hundredth,
// Page Up and Page Down by a tenth, Home and End to its ends. The value
// lives with the caller (`wert`). Main thread.
class SDJDrehregler : public QWidget {
public:
    SDJDrehregler(QString titel, SBindung<double> wert, double standard = 0.5, QWidget* eltern = nullptr);

    // The value a drag gives that started at `start` and moved `dy` points
    // down (negative = up).
    static double ziehWert(double start, double dy);
    // The pointer's angle in degrees from straight up, clockwise.
    static double zeigerWinkel(double wert);

    std::optional<double> start() const { return start_; }
    QRectF scheibe() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void aendern(double dy);
    QString titel_;
    SBindung<double> wert_;
    double standard_;
    std::optional<double> start_;
    std::optional<double> druckY_;
};
