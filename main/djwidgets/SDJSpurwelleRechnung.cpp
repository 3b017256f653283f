/*
 * berechne() turns stem samples into the byte record; singt() and gesangsAnfaenge() read its vocal
 * row, number 3, against the same threshold. Both readers check gueltig() first, as they index
 * that row directly.
 */
#include "main/djwidgets/SDJSpurwelleRechnung.h"

#include <algorithm>
#include <cmath>
#include <optional>

const std::array<SDJSpurwelleRechnung::Farbe, 4>& SDJSpurwelleRechnung::farben() {
    static const std::array<Farbe, 4> f{{
        {0.25f, 0.55f, 1.0f},  // drums: blue
        {1.0f, 0.28f, 0.22f},  // bass: red
        {0.25f, 0.85f, 0.45f}, // other: green
        {1.0f, 0.45f, 0.85f},  // vocals: pink
    }};
    return f;
}

bool SDJSpurwelleRechnung::gueltig(const SDJSpurwelle& w) {
    return w.werte.size() == 4;
}

SDJSpurwelle SDJSpurwelleRechnung::berechne(std::int64_t kennung, std::int64_t frames, const Zeiger& zeiger) {
    constexpr std::int64_t schritt = SDJSpurwelle::schritt;
    // Leftover frames are dropped: 1300 frames give 2 values, and fewer than one step gives empty
    // rows.
    const std::int64_t n = frames >= schritt ? frames / schritt : 0;
    std::vector<std::vector<std::uint8_t>> w(4, std::vector<std::uint8_t>(std::size_t(n), 0));
    for (int s = 0; s < 4; ++s) {
        const SStemZeile l = zeiger ? zeiger(s, 0) : SStemZeile{};
        const SStemZeile r = zeiger ? zeiger(s, 1) : SStemZeile{};
        for (std::int64_t k = 0; k < n; ++k) {
            float spitze = 0;
            // Every fourth frame is enough for a picture.
            for (std::int64_t j = k * schritt; j < k * schritt + schritt; j += 4) {
                // A NaN compares false and never raises the peak.
                if (l && std::fabs(l[j]) > spitze) spitze = std::fabs(l[j]);
                if (r && std::fabs(r[j]) > spitze) spitze = std::fabs(r[j]);
            }
            // An infinite sample leaves the byte at 0 instead of showing a full peak.
            if (std::isinf(spitze)) continue;
            // Limited before the cast, because converting a float beyond the byte's range is
            // undefined. A peak of 0.5 gives 127.
            w[std::size_t(s)][std::size_t(k)] = std::uint8_t(std::min(spitze * 255.0f, 255.0f));
        }
    }
    return SDJSpurwelle{kennung, std::move(w)};
}

bool SDJSpurwelleRechnung::singt(const SDJSpurwelle& w, std::int64_t i) {
    if (!gueltig(w) || i < 0 || i >= w.anzahl()) return false;
    return w.werte[3][std::size_t(i)] > gesangSchwelle;
}

std::vector<double> SDJSpurwelleRechnung::gesangsAnfaenge(const SDJSpurwelle& w) {
    std::vector<double> anfaenge;
    if (!gueltig(w) || w.anzahl() == 0) return anfaenge;
    const std::int64_t n = w.anzahl();
    const auto& gesang = w.werte[3];
    // Neighbouring vocal values closer than 87 (about 1 s) form one phrase;
    // a phrase counts from 129 values (about 1.5 s) on.
    constexpr std::int64_t luecke = 87, laenge = 129;
    // Both are set together, so `letzter` holds a value whenever `erster` does.
    std::optional<std::int64_t> erster, letzter;
    const auto schliessen = [&] {
        // The length is the distance from first to last singing value: 100 to 229 counts and
        // starts at 1.16 s, 100 to 228 is dropped.
        if (erster && *letzter - *erster >= laenge) anfaenge.push_back(double(*erster) / proSekunde);
    };
    for (std::int64_t i = 0; i < n; ++i) {
        if (gesang[std::size_t(i)] <= gesangSchwelle) continue;
        if (erster && i - *letzter < luecke) {
            letzter = i;
            continue;
        }
        schliessen();
        erster = letzter = i;
    }
    // The last phrase has no later one to close it.
    schliessen();
    return anfaenge;
}
