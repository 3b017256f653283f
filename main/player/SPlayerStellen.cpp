/*
 * Turns a beat grid into a short list of spots: candidate beats are collected, each is scored from
 * left-channel loudness around it, and the best are taken greedily with a minimum spacing. Scores
 * are relative to the track's overall level, so quiet and loud tracks compare alike. Selection
 * runs in score order, and the result is put back into beat order at the end.
 */
#include "main/player/SPlayerStellen.h"

#include "main/ki/SPlayerStems.h"
#include "main/player/SPlayerTitel.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

constexpr int64_t mindestSchlaege = 40;
constexpr double anstiegGewicht = 1.5;
constexpr double grenzBonus = 0.5;
constexpr double gesangBonus = 0.6;
constexpr double hochBonus = 10;
constexpr double pegelBoden = 1e-5;

// RMS of every fourth sample over g beats from beat a; 0 for fewer than 1001 frames.
// p: a track row (const float*) or a stem row (SStemZeile).
template <class Zeile> double kraft(const SPlayerTitel& t, const Zeile& p, int64_t a, int64_t g) {
    // A grid anchor before the first frame can make the start negative, so it is clamped to keep
    // the index inside the row.
    const auto f = std::max<int64_t>(0, static_cast<int64_t>(t.anker + static_cast<double>(a) * t.periode));
    const auto e =
        std::min<int64_t>(t.frames, static_cast<int64_t>(t.anker + static_cast<double>(a + g) * t.periode));
    if (e - f < 1001) return 0;
    const int64_t anzahl = (e - f) / 4;
    double s = 0;
    for (int64_t k = 0; k < anzahl; ++k) {
        const double x = p[f + 4 * k];
        s += x * x;
    }
    return std::sqrt(s / static_cast<double>(anzahl));
}

struct Kandidat {
    int64_t schlag;
    double punkte;
    SDJStelle::Art art;
};

} // namespace

std::vector<SDJStelle> SPlayerStellen::finde(const SPlayerTitel& t, const SPlayerStems* spuren,
                                             int64_t hoechstens) {
    // The negated comparison also rejects a NaN period.
    if (hoechstens <= 0 || !t.hatRaster() || !(t.periode > 100) || !std::isfinite(t.anker)) return {};
    const int64_t endFrame = t.musikEnde < 1 ? t.frames : std::min(t.musikEnde, t.frames);
    const double nRoh = std::trunc((static_cast<double>(endFrame) - t.anker) / t.periode);
    if (!(nRoh >= mindestSchlaege)) return {};
    const auto n = static_cast<int64_t>(nRoh);

    // The floor keeps the divisions below finite for a silent track.
    const double pegel = std::max(kraft(t, t.l, 0, n), pegelBoden);
    const SStemZeile gesang = spuren && spuren->frames() == t.frames ? spuren->zeile(3, 0) : SStemZeile{};

    // The set merges duplicates: a section start that is also on the 16-beat grid is scored once.
    std::set<int64_t> kandidaten(t.abschnitte.begin(), t.abschnitte.end());
    for (int64_t b = t.eins; b < n; b += 16)
        kandidaten.insert(b);
    if (t.hochSchlag >= 0) kandidaten.insert(t.hochSchlag);

    std::vector<Kandidat> bewertet;
    for (int64_t f : kandidaten) {
        // Leaves room for the 8 beats before and the 16 after that are measured.
        if (f < 8 || f > n - 16) continue;
        const double nach = kraft(t, t.l, f, 16) / pegel;
        const double vor = kraft(t, t.l, f - 8, 8) / pegel;
        // A drop in level costs nothing. With vor 0.5 and nach 1.0 this gives 0.5 × 1.5 + 1.0 =
        // 1.75.
        double punkte = std::max(nach - vor, 0.0) * anstiegGewicht + nach;
        if (std::find(t.abschnitte.begin(), t.abschnitte.end(), f) != t.abschnitte.end())
            punkte += grenzBonus;
        auto art = SDJStelle::Art::abschnitt;
        if (gesang) {
            const double v = kraft(t, gesang, f, 8);
            const double vb = kraft(t, gesang, f - 8, 8);
            // An entry must be audible and clearly louder than the 8 beats before; singing that
            // merely continues earns at most 0.4, less than the entry bonus.
            if (v > 0.02 && v > 2.5 * vb) {
                punkte += gesangBonus;
                art = SDJStelle::Art::gesang;
            } else {
                punkte += std::min(v / pegel, 0.4);
            }
        }
        if (f == t.hochSchlag) {
            punkte += hochBonus;
            // Replaces a vocal kind set above, though its bonus stays in the score.
            art = SDJStelle::Art::hoehepunkt;
        }
        bewertet.push_back({f, punkte, art});
    }
    std::sort(bewertet.begin(), bewertet.end(), [](const Kandidat& a, const Kandidat& b) {
        // Equal scores go to the earlier beat, so the order is deterministic.
        return a.punkte != b.punkte ? a.punkte > b.punkte : a.schlag < b.schlag;
    });

    // With beat 64 taken, beat 80 still fits at n = 200 but is dropped at n = 201.
    const int64_t abstand = n >= 201 ? 24 : 16;
    std::vector<SDJStelle> gewaehlt;
    for (const auto& k : bewertet) {
        if (static_cast<int64_t>(gewaehlt.size()) >= hoechstens) break;
        const bool frei = std::all_of(gewaehlt.begin(), gewaehlt.end(), [&](const SDJStelle& s) {
            return std::llabs(s.schlag - k.schlag) >= abstand;
        });
        if (frei) gewaehlt.push_back({k.schlag, k.art});
    }
    std::sort(gewaehlt.begin(), gewaehlt.end(),
              [](const SDJStelle& a, const SDJStelle& b) { return a.schlag < b.schlag; });
    return gewaehlt;
}
