#pragma once

#include "main/player/SDJStelle.h"

#include <cstdint>
#include <vector>

class SPlayerStems;
class SPlayerTitel;

// Picks the marked spots of a track from its beat grid and structure: the
// high point, vocal entries (with separated stems) and section starts, scored
// by how much the level rises there and kept apart from each other.
// A pure function of its arguments; any thread.
struct SPlayerStellen {
    // At most `hoechstens` spots, ascending by beat. Stems are used only when
    // their length equals the track's.
    static std::vector<SDJStelle> finde(const SPlayerTitel& titel, const SPlayerStems* spuren,
                                        int64_t hoechstens);
};
