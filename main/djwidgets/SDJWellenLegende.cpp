/*
 * Lays out and paints a one-line colour key: for each table entry a small square in its stem's
 * colour, followed by its name. Measuring and painting walk the same table with the same font and
 * the same steps, so a gap changed in one must be changed in the other.
 */
#include "main/djwidgets/SDJWellenLegende.h"

#include "main/djwidgets/SDJFarbe.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SZeichnung.h"

#include <QFontMetricsF>
#include <QPainter>
#include <array>
#include <cmath>

namespace {
struct Eintrag {
    // Passed to SDJFarbe::spur to pick the colour; it is not the entry's place in the row.
    int stem;
    const char* text;
};
// In the order the waveform stacks them from the centre.
constexpr std::array<Eintrag, 4> eintraege{{{1, "Bass"}, {0, "Schlagzeug"}, {2, "Harmonie"}, {3, "Gesang"}}};
QFont schrift() {
    return sSchrift(8.5, QFont::DemiBold);
}
} // namespace

SDJWellenLegende::SDJWellenLegende(QWidget* eltern) : QWidget(eltern) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SDJWellenLegende::sizeHint() const {
    const QFontMetricsF fm(schrift());
    double b = 0;
    for (const auto& e : eintraege)
        b += 8 + 3 + fm.horizontalAdvance(tq(e.text));
    // Gaps stand only between entries: four entries give 3 × 8 = 24 points.
    b += 8 * (eintraege.size() - 1);
    return {int(std::ceil(b)), int(std::ceil(std::max(8.0, fm.height())))};
}

void SDJWellenLegende::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(schrift());
    const QFontMetricsF fm(schrift());
    const double mitte = height() / 2.0;
    double x = 0;
    for (const auto& e : eintraege) {
        p.fillPath(sKontinuierlich(QRectF(x, mitte - 4, 8, 8), 2), SDJFarbe::spur(e.stem));
        x += 8 + 3;
        const QString t = tq(e.text);
        p.setPen(SDJFarbe::weiss(0.65));
        p.drawText(QRectF(x, 0, fm.horizontalAdvance(t) + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, t);
        x += fm.horizontalAdvance(t) + 8;
    }
}
