#pragma once

#include <QWidget>

// A horizontal level bar for a linear peak: lit from the leading edge on a
// decibel scale from −40 dB (nothing) to 0 dB (full), in a gradient laid over
// the whole bar, so a low level shows only green and red shows only near full
// scale. Drawn in the size it is given. Main thread.
class SDJPegelBalken : public QWidget {
public:
    explicit SDJPegelBalken(float wert = 0, QWidget* eltern = nullptr);
    void setzeWert(float wert);
    float wert() const { return wert_; }

    QSize sizeHint() const override { return {90, 5}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    float wert_;
};
