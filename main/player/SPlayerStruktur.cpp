/*
 * Finds the bar phase and the section boundaries of a track from its beat grid and samples. The
 * samples are reduced to three band levels per beat, and those to one novelty value per beat, from
 * which all later decisions are taken. The order matters: the bar phase fixes which beats may be
 * boundaries, and the high point and outro are then picked among those boundaries. Results go
 * straight into the track, so it must not be shared with another thread yet.
 */
#include "main/player/SPlayerStruktur.h"

#include "main/player/SPlayerTitel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int64_t mindestSchlaege = 32;
// The factor 0.125f and the literal 8s further down are tied to this window and have to change
// with it.
constexpr int64_t fensterSchlaege = 8;
constexpr float pegelBoden = 1e-7f;

// Mean of tot over beats [von, bis); nullopt for an empty range.
template <class V> bool mittel(const V& tot, int64_t von, int64_t bis, double& ergebnis) {
    // Leaves ergebnis untouched, so the caller's start value stands.
    if (bis <= von) return false;
    double s = 0;
    for (int64_t i = von; i < bis; ++i)
        s += tot[static_cast<std::size_t>(i)];
    ergebnis = s / static_cast<double>(bis - von);
    return true;
}

} // namespace

void SPlayerStruktur::analysiere(SPlayerTitel& t) {
    // Reset first, so that each early return leaves a track without sections rather than results
    // of an earlier run. einstiegSchlag is not reset and keeps its value on those returns.
    t.eins = 0;
    t.abschnitte.clear();
    t.hochSchlag = -1;
    t.ausSchlag = -1;
    if (!t.hatRaster() || !(t.periode > 100) || !std::isfinite(t.anker) || !std::isfinite(t.periode)) return;

    const int64_t endFrame = t.musikEnde < 1 ? t.frames : std::min(t.musikEnde, t.frames);
    const double gRoh = std::trunc((static_cast<double>(endFrame) - t.anker) / t.periode);
    // Also guarantees that the novelty range below is never empty: 32 beats give 17 values.
    if (!(gRoh >= mindestSchlaege)) return;
    const auto g = static_cast<int64_t>(gRoh);
    const auto gz = static_cast<std::size_t>(g);

    // Band levels per beat: low below 150 Hz, mid up to 3000 Hz, high above.
    std::vector<std::array<float, 3>> merkmal(gz, {-9.0f, -9.0f, -9.0f});
    const float cHi = 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * 3000.0f / 44100.0f);
    const float cLo = 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * 150.0f / 44100.0f);
    // Two one-pole low-passes in series per cutoff. Their state runs on across beats, since a
    // restart at each beat would add a transient to its levels.
    float uHi = 0, vHi = 0, uLo = 0, vLo = 0;
    int64_t start = std::max<int64_t>(static_cast<int64_t>(t.anker), 0);
    for (int64_t w = 0; w < g; ++w) {
        // Each end is computed from the anchor, not by adding to the last one, so rounding does
        // not build up over the track.
        const int64_t ende = std::min<int64_t>(
            t.frames, static_cast<int64_t>(t.anker + static_cast<double>(w + 1) * t.periode));
        const int64_t n = ende - start;
        // A beat lying wholly before frame 0 (negative anchor) keeps -9, below the -7 that
        // pegelBoden gives a silent beat.
        if (n <= 0) continue;
        double sLo = 0, sMi = 0, sHi = 0;
        for (int64_t i = start; i < ende; ++i) {
            const float x = (t.l[i] + t.r[i]) * 0.5f;
            uHi += (x - uHi) * cHi;
            vHi += (uHi - vHi) * cHi;
            uLo += (x - uLo) * cLo;
            vLo += (uLo - vLo) * cLo;
            sLo += static_cast<double>(vLo) * vLo;
            sMi += static_cast<double>(vHi - vLo) * (vHi - vLo);
            sHi += static_cast<double>(x - vHi) * (x - vHi);
        }
        const double nn = static_cast<double>(n);
        merkmal[static_cast<std::size_t>(w)] = {static_cast<float>(std::log10(sLo / nn + pegelBoden)),
                                                static_cast<float>(std::log10(sMi / nn + pegelBoden)),
                                                static_cast<float>(std::log10(sHi / nn + pegelBoden))};
        start = ende;
    }
    std::vector<float> tot(gz);
    for (std::size_t i = 0; i < gz; ++i)
        tot[i] = merkmal[i][0] + merkmal[i][1] + merkmal[i][2];

    // Novelty: how far the next eight beats lie from the previous eight.
    std::vector<float> neu(gz, 0.0f);
    // Both windows must fit inside the track; beats nearer to either end keep novelty 0.
    for (int64_t j = fensterSchlaege; j <= g - fensterSchlaege; ++j) {
        float q = 0;
        for (int b = 0; b < 3; ++b) {
            float nach = 0, vor = 0;
            for (int64_t k = 0; k < fensterSchlaege; ++k) {
                nach += merkmal[static_cast<std::size_t>(j + k)][static_cast<std::size_t>(b)];
                vor +=
                    merkmal[static_cast<std::size_t>(j - fensterSchlaege + k)][static_cast<std::size_t>(b)];
            }
            const float d = (nach - vor) * 0.125f;
            q += d * d;
        }
        neu[static_cast<std::size_t>(j)] = std::sqrt(q);
    }

    // Only the computed range, as the zeros at the ends would pull the median down.
    std::vector<float> sortiert(neu.begin() + fensterSchlaege, neu.begin() + (g - fensterSchlaege) + 1);
    std::sort(sortiert.begin(), sortiert.end());
    const auto c = static_cast<int64_t>(sortiert.size());
    const float median = sortiert[static_cast<std::size_t>(c / 2)];
    const float p97 = sortiert[static_cast<std::size_t>(std::min(c * 97 / 100, c - 1))];
    const float groesste = sortiert[static_cast<std::size_t>(c - 1)];
    if (!(groesste > 0.2f)) return;

    // Bar phase: the beat position within four where changes gather.
    std::array<double, 4> summen{};
    const float norm = std::max(p97, 0.1f);
    // The fourth power lets a few clear changes outweigh many small ones: a ratio of 0.5 adds
    // 0.06, one of 1 adds 1. The cap at 1.5 limits a single beat to about 5.
    for (int64_t i = fensterSchlaege; i <= g - fensterSchlaege; ++i)
        summen[static_cast<std::size_t>(i % 4)] +=
            std::pow(std::min(neu[static_cast<std::size_t>(i)] / norm, 1.5f), 4.0f);
    int64_t eins = 0;
    for (int64_t k = 1; k < 4; ++k)
        if (summen[static_cast<std::size_t>(k)] > summen[static_cast<std::size_t>(eins)]) eins = k;
    t.eins = eins;

    // Boundaries on bar starts: strong, locally the largest, 16 beats apart.
    const float schwelle = std::max(1.8f * median, 0.18f);
    int64_t letzte = -1;
    // Steps of four from eins keep b on bar starts, and the offset of 8 keeps b - 8 from going
    // negative.
    for (int64_t b = eins + 8; b <= g - fensterSchlaege; b += 4) {
        const float wert = neu[static_cast<std::size_t>(b)];
        if (!(wert > schwelle)) continue;
        float umgebung = 0;
        for (int64_t k = b - 8; k <= std::min(b + 8, g - 1); ++k)
            umgebung = std::max(umgebung, neu[static_cast<std::size_t>(k)]);
        // The neighbourhood includes beats off the bar, so a tenth less than its peak is accepted:
        // next to 0.50, 0.45 still passes.
        if (wert < 0.9f * umgebung) continue;
        // The earlier boundary wins even if the later one is stronger: after 40, 52 is dropped and
        // 56 is possible.
        if (letzte >= 0 && b - letzte < 16) continue;
        t.abschnitte.push_back(b);
        letzte = b;
    }

    // High point: the boundary with the strongest rise, before the last quarter.
    double bester = 0.15;
    for (int64_t b : t.abschnitte) {
        if (b >= (3 * g) / 4) continue;
        double nach = 0, vor = 0;
        mittel(tot, std::max<int64_t>(b, 0), std::min(b + 8, g), nach);
        const bool hatVor = mittel(tot, std::max<int64_t>(b - 8, 0), b, vor);
        const double anstieg = hatVor ? nach - vor : nach;
        if (anstieg > bester) {
            t.hochSchlag = b;
            bester = anstieg;
        }
    }

    // Outro: the first late boundary after which the level stays well below the middle half.
    double k = 0;
    mittel(tot, g / 4, std::min((3 * g) / 4, g), k);
    for (int64_t b : t.abschnitte) {
        if (b <= (3 * g) / 5) continue;
        double rest = 0;
        const bool hatRest = mittel(tot, b, g, rest);
        // tot adds three log10 levels, so 0.3 is about one band falling to half its power with the
        // others unchanged.
        if (hatRest ? rest < k - 0.3 : k - 0.3 > 0) {
            t.ausSchlag = b;
            break;
        }
    }

    // Rounds down to a bar start, but never below the first one: with eins 2, beat 9 becomes 6 and
    // beat 1 becomes 2.
    if (t.einstiegSchlag < eins)
        t.einstiegSchlag = eins;
    else
        t.einstiegSchlag = eins + 4 * ((t.einstiegSchlag - eins) / 4);
}
