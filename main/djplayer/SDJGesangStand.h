#pragma once

#include <optional>

// A running vocal swap: the vocals of deck `quelle` sing over the music of
// the other deck. What the swap changed is kept here so that its end can put
// the decks back.
struct SDJGesangStand {
    int quelle = 0;               // 0 = deck A, 1 = deck B
    double crossfader = 0.5;      // crossfader position when the swap started
    std::optional<int> gestartet; // the deck the swap started from standstill
    double platz = 0;             // that deck's position in seconds before, else 0

    bool operator==(const SDJGesangStand&) const = default;
};
