/*
 * Walks the columns once, gathering vertical strokes into one path per stem and brightness, and
 * then strokes the paths. Each pen is thus set once instead of per column. A record that is
 * invalid or empty draws nothing.
 */
#include "main/djwidgets/SDJSpurwelleBild.h"

#include "main/djwidgets/SDJFarbe.h"
#include "main/djwidgets/SDJSpurwelleRechnung.h"

#include <QPainter>
#include <QPainterPath>
#include <QSizeF>
#include <algorithm>
#include <array>

void SDJSpurwelleBild::zeichne(const SDJSpurwelle& w, QPainter& p, const QSizeF& groesse, double verstaerkung,
                               const std::function<bool(int x)>& blass, const Abschnitt& abschnitt) {
    if (!SDJSpurwelleRechnung::gueltig(w) || w.anzahl() == 0) return;
    const std::int64_t n = w.anzahl();
    const auto& werte = w.werte;
    const double mitte = groesse.height() / 2;
    // Leaves 3 points free at the top and bottom edges.
    const double hoechste = mitte - 3;
    std::array<QPainterPath, 4> hell, fahl;
    QPainterPath striche;
    // Stacked outward from the centre: bass, drums, other, vocals.
    constexpr std::array<int, 4> reihe{1, 0, 2, 3};
    for (int x = 0; x < groesse.width(); ++x) {
        const auto bereich = abschnitt ? abschnitt(x) : std::nullopt;
        if (!bereich) continue;
        std::array<int, 4> m{0, 0, 0, 0};
        bool gesang = false;
        // The range may reach beyond the record at either end; cut to nothing, it leaves the peaks
        // at 0 and the column empty.
        const std::int64_t von = std::max<std::int64_t>(bereich->first, 0);
        const std::int64_t bis = std::min(bereich->second, n);
        for (std::int64_t i = von; i < bis; ++i) {
            for (int s = 0; s < 4; ++s)
                m[s] = std::max<int>(m[s], werte[std::size_t(s)][std::size_t(i)]);
            if (werte[3][std::size_t(i)] > SDJSpurwelleRechnung::gesangSchwelle) gesang = true;
        }
        const int summe = m[0] + m[1] + m[2] + m[3];
        if (summe > 0) {
            const int groesste = *std::max_element(m.begin(), m.end());
            // The loudest stem sets the total height and the sum only divides it. With height 60,
            // gain 1 and peaks of 102 drums, 51 bass and 51 other, H is 102 / 255 × 30 = 12: bass
            // takes 0 to 3, drums 3 to 9, other 9 to 12.
            const double H = std::min(groesste / 255.0 * mitte * verstaerkung, hoechste);
            double y0 = 0;
            for (int s : reihe) {
                const double y1 = y0 + m[s] * H / summe;
                // An empty `blass` means that every column is bright.
                QPainterPath& pfad = (blass && blass(x)) ? fahl[s] : hell[s];
                pfad.moveTo(x, mitte - y1);
                pfad.lineTo(x, mitte - y0);
                pfad.moveTo(x, mitte + y0);
                pfad.lineTo(x, mitte + y1);
                y0 = y1;
            }
        }
        if (gesang) {
            striche.moveTo(x, 0);
            striche.lineTo(x, 4);
        }
    }
    p.save();
    for (int s = 0; s < 4; ++s) {
        const QColor c = SDJFarbe::spur(s);
        p.strokePath(fahl[s], QPen(SDJFarbe::mit(c, 0.32), 1));
        p.strokePath(hell[s], QPen(c, 1));
    }
    p.strokePath(striche, QPen(SDJFarbe::spur(3), 1.2));
    p.restore();
}
