/*
 * Arranges items from left to right and wraps them into rows. Measuring and placing are separate
 * passes with the same wrap rule, so a change to one must be made in the other or the height no
 * longer fits the positions.
 */
#include "main/buehne/FlowLayout.h"

#include <algorithm>

FlowLayout::Groesse FlowLayout::sizeThatFits(std::optional<double> breite,
                                             const std::vector<Groesse>& teile) const {
    const double verfuegbar = breite.value_or(offeneBreite);
    double x = 0, y = 0, zeile = 0;
    for (const auto& t : teile) {
        // x already includes the gap. Width 100, gap 8, items 40, 40, 20: x reaches 96, and 116 >
        // 100 wraps the third. The first item of a row stays there even when too wide.
        if (x > 0 && x + t.breite > verfuegbar) {
            y += zeile + abstand;
            x = 0;
            zeile = 0;
        }
        x += t.breite + abstand;
        zeile = std::max(zeile, t.hoehe);
    }
    return {verfuegbar, y + zeile};
}

std::vector<FlowLayout::Punkt> FlowLayout::placeSubviews(const Rechteck& rahmen,
                                                         const std::vector<Groesse>& teile) const {
    std::vector<Punkt> orte;
    orte.reserve(teile.size());
    const double rechts = rahmen.x + rahmen.breite;
    double x = rahmen.x, y = rahmen.y, zeile = 0;
    for (const auto& t : teile) {
        if (x + t.breite > rechts && x > rahmen.x) {
            x = rahmen.x;
            y += zeile + abstand;
            zeile = 0;
        }
        orte.push_back({x, y});
        x += t.breite + abstand;
        zeile = std::max(zeile, t.hoehe);
    }
    return orte;
}
