#pragma once

#include "installer/main/IZeit.h"

#include <QWidget>

#include <array>

// Three dots for the three steps: the current one wide in the gradient,
// those done brighter than those to come. Main thread.
class Fortschrittspunkte : public QWidget {
public:
    explicit Fortschrittspunkte(int aktiv, QWidget* eltern = nullptr);
    // A change eases the dots to their new widths and fills.
    void setzeAktiv(int aktiv);
    int aktiv() const { return aktiv_; }
    // Width of dot `i` at time `t`.
    double breite(int i, double t) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void ziele(double jetzt, bool animiert);
    int aktiv_;
    std::array<IWert, 3> breite_, marke_, weiss_;
};
