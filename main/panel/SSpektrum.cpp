/*
 * Shows spectrum levels as bars, reading them from a callback. A display clock polls the levels,
 * compares the resulting bar heights with those of the previous reading and asks for a repaint
 * only on a difference. Painting then calls the source again, so a frame shows the levels of that
 * moment rather than the polled ones.
 */
#include "main/panel/SSpektrum.h"

#include "main/panel/SBausatzRechnung.h"
#include "main/panel/SZeichnung.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

SSpektrum::SSpektrum(Quelle werte, SFarbe::Verlauf farben, bool ruhig, QWidget* eltern)
    : QWidget(eltern), werte_(std::move(werte)), farben_(std::move(farben)), ruhig_(ruhig) {
    // Levels that move the bars by less than half a pixel leave the picture.
    takt_ = new SAnzeigeTakt(this, [this] {
        const auto neu = werte_ ? werte_() : std::nullopt;
        const auto still = [](const std::optional<std::vector<float>>& v) {
            // Missing levels count as silence, and so does NaN, because the test is for not being
            // above zero.
            return !v || std::all_of(v->begin(), v->end(), [](float x) { return !(x > 0); });
        };
        std::vector<int> bild;
        for (const auto& b :
             SRechnung::spektrum::balken(neu ? *neu : SRechnung::spektrum::ohneWerte(), width(), height()))
            bild.push_back(int(std::lround(2 * b.hoehe)));
        // Rest needs two silent readings in a row, so this must be worked out before gelesen_ is
        // overwritten. Heights are compared in half pixels: 10.1 and 10.2 both round to 20, while
        // 10.4 gives 21.
        const SAnzeigeTakt::Lesung l{bild != gezeichnet_, still(neu) && still(gelesen_)};
        gelesen_ = neu;
        gezeichnet_ = std::move(bild);
        return l;
    });
}

void SSpektrum::wecken() {
    takt_->wecken();
}

bool SSpektrum::laeuft() const {
    return takt_->laeuft();
}

void SSpektrum::zeichneBild(QPainter& p, double breite, double hoehe) const {
    std::optional<std::vector<float>> geliefert = werte_ ? werte_() : std::nullopt;
    const std::vector<float> v = geliefert ? std::move(*geliefert) : SRechnung::spektrum::ohneWerte();
    if (v.empty()) return;

    // One gradient over the whole height: a low bar shows only its warm part.
    QLinearGradient verlauf(QPointF(0, hoehe), QPointF(0, 0));
    QColor unten = SFarbe::feuer();
    unten.setAlphaF(0.9f);
    verlauf.setColorAt(0, unten);
    verlauf.setColorAt(0.5, SFarbe::glut());
    verlauf.setColorAt(1, SFarbe::eis());

    const double ecke = SRechnung::spektrum::eckRadius(int(v.size()), breite);
    for (const auto& b : SRechnung::spektrum::balken(v, breite, hoehe)) {
        // Bars without width, as in a very narrow view, or without a finite height are left out.
        if (!(b.breite > 0) || !std::isfinite(b.hoehe)) continue;
        p.fillPath(sKontinuierlich(QRectF(b.x, b.y, b.breite, b.hoehe), ecke), verlauf);
    }
}

void SSpektrum::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    zeichneBild(p, width(), height());
}
