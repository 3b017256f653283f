/*
 * Pins down how tracks are ordered by tempo and key. The cost of a single pair is tested first,
 * then whole orders for short lists, then that 300 mixed tracks come back as a permutation. The
 * key rule is handed in as a predicate, so the tests decide which keys fit.
 */
#include "main/autodj/SDJReihenfolge.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using T = SDJReihenfolge::Titel;
using Liste = std::vector<std::size_t>;

// Keys fit when equal or neighbours; counts its calls.
struct Nachbarn {
    // A pointer lets the const call operator count, and copies share one counter; the int must
    // outlive them.
    int* aufrufe;
    // A negative key means unknown and must be settled before this is called.
    bool operator()(std::int64_t a, std::int64_t b) const {
        ++*aufrufe;
        EXPECT_GE(a, 0);
        EXPECT_GE(b, 0);
        return std::llabs(a - b) <= 1;
    }
};

TEST(SDJReihenfolge, KostenAusTempoUndTonart) {
    int n = 0;
    const Nachbarn passt{&n};
    struct Fall {
        T c, x;
        double kosten;
    };
    // Tempo and key costs add up: two unknown tempos (12) and two unknown keys (3) give 15.
    const Fall faelle[] = {
        {{120, 5}, {120, 5}, 0},  {{120, 5}, {60, 5}, 0},
        {{60, 5}, {120, 5}, 0},   {{100, 5}, {105, 5}, 100 * (1 - 100.0 / 105)},
        {{120, 5}, {0, 5}, 12},   {{0, 5}, {120, 5}, 12},
        {{120, -1}, {120, 5}, 3}, {{120, 5}, {120, -1}, 3},
        {{120, 5}, {120, 9}, 6},  {{0, -1}, {0, -1}, 15},
    };
    for (const Fall& f : faelle)
        EXPECT_NEAR(SDJReihenfolge::kosten(f.c, f.x, passt), f.kosten, 1e-9) << f.c.bpm << "→" << f.x.bpm;
}

TEST(SDJReihenfolge, Reihenfolgen) {
    struct Fall {
        const char* name;
        std::vector<T> titel;
        Liste erwartet;
    };
    // With doubled tempo, 64 starts as the slowest, 128 follows at no cost, then 130 at about 1.5
    // beats 100 at about 21.9.
    const Fall faelle[] = {
        {"leer", {}, {}},
        {"einer", {{120, 3}}, {0}},
        {"der langsamere beginnt", {{120, 0}, {60, 0}}, {1, 0}},
        {"nichts bekannt: Reihenfolge bleibt", {{0, -1}, {0, -1}, {0, -1}, {0, -1}}, {0, 1, 2, 3}},
        {"doppeltes Tempo kostet nichts", {{128, 4}, {100, 4}, {130, 4}, {64, 4}}, {3, 0, 2, 1}},
        {"gleiche Kosten: der frühere", {{90, 2}, {100, 2}, {100, 2}}, {0, 1, 2}},
        {"gleiches Tempo am Anfang: der frühere", {{100, 2}, {90, 2}, {90, 2}}, {1, 2, 0}},
        {"unbekanntes Tempo zählt als langsam nur ohne bekanntes", {{0, 2}, {140, 2}, {0, 2}}, {1, 0, 2}},
        {"unbekannte Tonart schlägt unpassende", {{100, 0}, {100, 9}, {100, -1}}, {0, 2, 1}},
        {"passende Tonart schlägt unbekannte", {{100, 0}, {100, -1}, {100, 1}}, {0, 2, 1}},
    };
    for (const Fall& f : faelle) {
        int aufrufe = 0;
        EXPECT_EQ(SDJReihenfolge::harmonisch(f.titel, Nachbarn{&aufrufe}), f.erwartet) << f.name;
    }
}

TEST(SDJReihenfolge, JederIndexGenauEinmal) {
    std::vector<T> titel;
    // Mixes unknown tempos and keys (-1) with known ones.
    for (int i = 0; i < 300; ++i)
        titel.push_back({i % 7 == 0 ? 0.0 : 80.0 + (i * 37) % 90, (i * 5) % 24 - 1});
    int aufrufe = 0;
    const Liste r = SDJReihenfolge::harmonisch(titel, Nachbarn{&aufrufe});
    ASSERT_EQ(r.size(), titel.size());
    std::vector<int> gesehen(titel.size(), 0);
    // An index out of range throws in at().
    for (std::size_t i : r)
        ++gesehen.at(i);
    for (int g : gesehen)
        EXPECT_EQ(g, 1);
    EXPECT_GT(aufrufe, 0);
}

} // namespace
