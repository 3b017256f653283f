#pragma once

#include "installer/main/ITeile.h"
#include "installer/main/IZeit.h"

// The round progress indicator: a faint track, the arc of the share done in
// the fire-and-ice gradient from twelve o'clock, and a small accent that
// circles the ring every three seconds. Main thread.
class Ring : public IStueck {
public:
    explicit Ring(double anteil = 0, QWidget* eltern = nullptr);
    QSize inhalt() const override { return QSize(190, 190); }
    // Eases the arc to `anteil` over `dauerMs` (0: the ring's own 0.25 s).
    void setzeAnteil(double anteil, int dauerMs = 0);
    double anteil(double t) const { return anteil_.wert(t); }
    double ziel() const { return anteil_.ziel(); }
    // The accent's turn in degrees at time `t`.
    double dreh(double t) const;

protected:
    void showEvent(QShowEvent*) override;
    void malen(QPainter& p, const QRectF& r) override;

private:
    IWert anteil_;
    double drehSeit_ = -1;
};

// Nine level bars that dance in the ring's centre; after a failure they
// shrink to 15 % of their height.
class Pegelbalken : public IStueck {
public:
    explicit Pegelbalken(QWidget* eltern = nullptr);
    QSize inhalt() const override { return QSize(84, 60); }
    void setzeRuhig(bool ruhig);
    // The rectangle of bar `i` in a W × H box at time `t`.
    static QRectF balken(int i, double w, double h, double t, bool ruhig);

protected:
    void malen(QPainter& p, const QRectF& r) override;

private:
    bool ruhig_ = false;
};
