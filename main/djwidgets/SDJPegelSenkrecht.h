#pragma once

#include <QColor>
#include <QWidget>

// A vertical level meter for a linear peak: lit from the bottom on a decibel
// scale from −40 dB (nothing) to 0 dB (full), green at the bottom turning
// yellow and red towards the top, in whole device pixels: a new value that
// lights as many rows repaints nothing, another repaints only the rows
// between the two tops. Its size comes from the caller. Main thread.
class SDJPegelSenkrecht : public QWidget {
public:
    explicit SDJPegelSenkrecht(float wert = 0, QColor farbe = QColor(48, 209, 88), QWidget* eltern = nullptr);
    void setzeWert(float wert);
    float wert() const { return wert_; }
    // Kept for the callers; the drawing does not use it.
    QColor farbe() const { return farbe_; }

    // Lit fraction of the height for a linear peak.
    static double anteil(float wert);
    // Lit device pixel rows of a meter `zeilen` rows high.
    static int helleZeilen(float wert, int zeilen);

    QSize sizeHint() const override { return {10, 88}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    float wert_;
    QColor farbe_;
};
