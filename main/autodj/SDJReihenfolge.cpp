/*
 * Builds a play order greedily: it starts at the slowest known tempo and keeps appending the
 * remaining track that is cheapest to follow the last one. Earlier choices are not revisited, so
 * the total cost need not be the lowest possible.
 */
#include "main/autodj/SDJReihenfolge.h"

#include <algorithm>
#include <cmath>

double SDJReihenfolge::kosten(const Titel& c, const Titel& x, const Passt& passt) {
    const double g = c.bpm;
    const double t = x.bpm;
    // Without both tempos the pair costs as much as a 12 % tempo difference. Going from 120 to 126
    // BPM costs about 4.8, from 128 to 64 nothing.
    double k = 12;
    if (g > 0 && t > 0)
        k = 100 * std::min({std::abs(2 * g / t - 1), std::abs(g / (2 * t) - 1), std::abs(g / t - 1)});
    if (c.tonart < 0 || x.tonart < 0)
        k += 3;
    else if (!passt(c.tonart, x.tonart))
        k += 6;
    return k;
}

std::vector<std::size_t> SDJReihenfolge::harmonisch(const std::vector<Titel>& titel, const Passt& passt) {
    std::vector<std::size_t> ergebnis;
    if (titel.size() < 2) {
        for (std::size_t i = 0; i < titel.size(); ++i)
            ergebnis.push_back(i);
        return ergebnis;
    }
    std::vector<std::size_t> rest(titel.size());
    for (std::size_t i = 0; i < rest.size(); ++i)
        rest[i] = i;

    // Start with the slowest known tempo, the earliest on a tie.
    std::size_t beste = rest.front();
    for (std::size_t n = 1; n < rest.size(); ++n) {
        const std::size_t i = rest[n];
        const double c = titel[i].bpm > 0 ? titel[i].bpm : 999;
        const double d = titel[beste].bpm;
        // An unknown tempo gives way to the first known one. If none is known, index 0 stays.
        if (d > 0 ? d > c : c < 999) beste = i;
    }
    ergebnis.reserve(titel.size());
    ergebnis.push_back(beste);
    rest.erase(std::find(rest.begin(), rest.end(), beste));

    while (!rest.empty()) {
        const Titel& jetzt = titel[ergebnis.back()];
        std::size_t wahl = 0;
        double wahlKosten = kosten(jetzt, titel[rest[0]], passt);
        for (std::size_t n = 1; n < rest.size(); ++n) {
            const double k = kosten(jetzt, titel[rest[n]], passt);
            // Strictly cheaper, so ties keep the list order.
            if (k < wahlKosten) {
                wahl = n;
                wahlKosten = k;
            }
        }
        ergebnis.push_back(rest[wahl]);
        rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(wahl));
    }
    return ergebnis;
}
