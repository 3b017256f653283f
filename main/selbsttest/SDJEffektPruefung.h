#pragma once

#include "SDJAblauf.h"

#include <optional>

class SoundDJPlayer;

// What the vocal-swap check hands the effect test.
struct SDJEffektUebergabe {
    std::optional<int> gestartetesDeck; // the deck the swap itself started
    double gesangVorher = 0;            // its position before the swap, seconds
    bool alleSpurenAn = false;          // all stems back at 1 and no swap left
};

struct SDJEffektErgebnis {
    bool ausOK = false;    // the deck the swap started stands where it was
    bool effektOK = false; // stem effects, build-up, spots and loop
    bool neuOK = false;    // the DJ feature test
};

// The effect test of the show run: closes the vocal-swap check, then tries
// three stem effects, a build-up with its drop, the marked spots of the
// waiting deck and a four-beat loop on the leading deck, and ends by running
// the DJ feature test. Main thread.
SDJAblauf<SDJEffektErgebnis> sdjEffektePruefen(SoundDJPlayer& p, SDJSchreiber schreibe, SDJEffektUebergabe u);
