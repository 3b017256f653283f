#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QRectF>
#include <vector>

// The program's accent palette: four colours and two gradients, all sRGB at
// full opacity, made once on first use and shared. Main thread.
namespace SFarbe {

const QColor& feuer();
const QColor& glut();
const QColor& eis();
const QColor& tiefEis();

// A gradient is a list of colours at equal spacing. It is always stretched
// over the bounds of the shape it paints, so it scales with that shape.
struct Verlauf {
    std::vector<QColor> farben;

    // From the left edge of `r` to its right edge.
    QLinearGradient waagrecht(const QRectF& r) const;
    // Along the line from `von` to `bis`.
    QLinearGradient zwischen(const QPointF& von, const QPointF& bis) const;
};

// feuer, glut, grey 0.97, eis, tiefEis: headings and emblems.
const Verlauf& marke();
// feuer, glut, eis: the slider fill and the ring of the round handles.
const Verlauf& markeKurz();

} // namespace SFarbe
