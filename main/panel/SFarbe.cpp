/*
 * Keeps each accent colour and gradient as a function-local static, built at its first call and
 * then handed out by reference. A Verlauf stores only colours; zwischen lays them along a concrete
 * line as a Qt gradient, and waagrecht reduces a rectangle to such a line.
 */
#include "main/panel/SFarbe.h"

#include "main/panel/SBausatzRechnung.h"

namespace SFarbe {

const QColor& feuer() {
    static const QColor c = QColor::fromRgbF(1.0f, 0.42f, 0.14f);
    return c;
}
const QColor& glut() {
    static const QColor c = QColor::fromRgbF(1.0f, 0.72f, 0.25f);
    return c;
}
const QColor& eis() {
    static const QColor c = QColor::fromRgbF(0.3f, 0.78f, 1.0f);
    return c;
}
const QColor& tiefEis() {
    static const QColor c = QColor::fromRgbF(0.2f, 0.45f, 1.0f);
    return c;
}

QLinearGradient Verlauf::zwischen(const QPointF& von, const QPointF& bis) const {
    QLinearGradient g(von, bis);
    // Yields the stop positions that the loop pairs with the colours by index, so both lists need
    // the same length.
    const auto stopps = SRechnung::gleichVerteilt(int(farben.size()));
    for (std::size_t i = 0; i < farben.size(); ++i)
        g.setColorAt(stopps[i], farben[i]);
    return g;
}

QLinearGradient Verlauf::waagrecht(const QRectF& r) const {
    return zwischen(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
}

const Verlauf& marke() {
    static const Verlauf v{{feuer(), glut(), QColor::fromRgbF(0.97f, 0.97f, 0.97f), eis(), tiefEis()}};
    return v;
}

const Verlauf& markeKurz() {
    static const Verlauf v{{feuer(), glut(), eis()}};
    return v;
}

} // namespace SFarbe
