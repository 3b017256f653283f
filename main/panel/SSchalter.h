#pragma once

#include "main/panel/SAnimation.h"
#include "main/panel/SBindung.h"
#include "main/panel/SZeichnung.h"

#include <QColor>
#include <QString>
#include <QWidget>

// The kit's on/off switch with an optional caption. A click anywhere on the
// row (caption included) writes the negation of `an`; every change of the
// caller's value moves the thumb, colours the track and lights the glow with
// a spring. Tab reaches it and Space toggles it, as on a Qt check box.
// Main thread.
class SSchalter : public QWidget {
public:
    // `titel` arrives translated; empty means no caption.
    explicit SSchalter(SBindung<bool> an, QString titel = {}, QWidget* eltern = nullptr);

    // Thumb position as drawn: 0 at the left end, 1 at the right.
    double lage() const { return lage_.wert(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void zeichne(QPainter& p, const QColor& schrift) const;
    SBindung<bool> an_;
    QString titel_;
    bool gedrueckt_ = false;
    SAnimiert lage_;
    STakt takt_;
    SBildCache bild_;
};
