#pragma once

#include "main/djwidgets/SDJBewegung.h"

#include <QWidget>

class QPainter;

// The tone arm of a platter: pivot, arm and head in a 40 × 120 frame,
// swinging from 8° at rest to 24° while the deck plays (ease-in-out, 0.8 s;
// a change mid-swing turns back from where it stands). Main thread.
class SDJTonarm : public QWidget {
public:
    explicit SDJTonarm(bool spielt = false, QWidget* eltern = nullptr);
    void setzeSpielt(bool spielt);
    bool spielt() const { return spielt_; }
    double winkel() const { return winkel_.wert(); }

    static constexpr double ruheWinkel = 8, spielWinkel = 24;
    static constexpr double breite = 40, hoehe = 120;
    // Draws the arm in a 40 × 120 frame whose top left is the painter's origin.
    static void zeichne(QPainter& p, double winkel);

    QSize sizeHint() const override { return {int(breite), int(hoehe)}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool spielt_;
    SDJBewegung winkel_;
};
