#pragma once

#include "main/djplayer/SDJStemEffekt.h"
#include "main/player/SDJStelle.h"

#include <array>
#include <set>
#include <string>
#include <vector>

// State records of the performance layer that the DJ player model carries
// as published fields. Their behaviour (catalogue texts, show steps, stem
// effects) lives with the performance layer above the model.

// The eleven manual mix techniques, in catalogue order.
enum class SDJTechnik { weich, spuren, melodie, gesang, filter, echo, roll, vinyl, rueck, hall, wechsel };

// A running manual mix technique.
struct SDJMixStand {
    SDJTechnik technik = SDJTechnik::weich;
    int alt = 0;            // old deck
    int neu = 1;            // new deck, always the other one
    double startPos = 0;    // frames of the old deck's track where progress counts from
    double fortschritt = 0; // 0…1, never decreasing
    bool begonnen = false;
    int ereignisseGespielt = 0;
    std::set<std::string> pads; // pads this show holds on
    bool spuren = false;        // both decks had stems when it started
    // Each deck's tempo before the show, given back to a deck that did not win.
    std::array<double, 2> tempoVorher{1, 1};

    bool operator==(const SDJMixStand&) const = default;
};

// The marked spots of one deck: the list's key (track name, frame count and
// whether the stems were ready, joined by middle dots), up to eight spots in
// beat order, and the spot last jumped to (−1 = none yet).
struct SDJStellenStand {
    std::string titel;
    std::vector<SDJStelle> liste;
    int nummer = -1;

    bool operator==(const SDJStellenStand&) const = default;
};
