#pragma once

#include "main/djplayer/SDJLeistungsStand.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The catalogue of the eleven manual mix techniques (SDJTechnik, kept with
// the model's state records) that hand the music from the playing (old) deck
// to the other (new) deck in a fixed number of beats. The raw value is the
// case name. Pure values and functions; any thread.

// Timed sound events of a technique.
enum class SDJTechnikEreignis : std::uint8_t { einschlag, anlauf };

// Where the hands are at one moment of a technique. Knobs are positions
// 0…1 with 0.5 neutral; stem gains in the order drums, bass, harmony, vocals.
struct SDJGriffBild {
    double blende = 0; // crossfader travel from the old (0) to the new deck (1)
    double lautAlt = 1, lautNeu = 1;
    double bassAlt = 0.5, bassNeu = 0.5;
    double mittenAlt = 0.5, mittenNeu = 0.5;
    double hoehenAlt = 0.5, hoehenNeu = 0.5;
    double filterAlt = 0.5, filterNeu = 0.5;
    std::array<float, 4> spurenAlt{1, 1, 1, 1};
    std::array<float, 4> spurenNeu{1, 1, 1, 1};
    std::set<std::string> pads; // DJ player pads held on at this moment

    bool operator==(const SDJGriffBild&) const = default;

    // Everything at rest and the crossfader fully on the new deck.
    static SDJGriffBild neutral() {
        SDJGriffBild b;
        b.blende = 1;
        return b;
    }
};

// Constant facts of each technique (texts German; titel and hilfe pass
// through T).
struct SDJTechniken {
    struct Ereignis {
        double bei; // progress 0…1
        SDJTechnikEreignis was;
        bool operator==(const Ereignis&) const = default;
    };

    static const std::array<SDJTechnik, 11>& allCases();
    static std::string_view rawValue(SDJTechnik t);
    // Exact, case-sensitive match; none otherwise.
    static std::optional<SDJTechnik> ausRawValue(std::string_view text);

    static std::string titel(SDJTechnik t);
    static std::string_view symbol(SDJTechnik t);
    static std::string hilfe(SDJTechnik t);
    static double schlaege(SDJTechnik t);
    // The technique works on the four stems of both tracks.
    static bool brauchtSpuren(SDJTechnik t);
    // Both decks play at full level while the crossfader is in the middle.
    static bool beideVoll(SDJTechnik t) { return brauchtSpuren(t); }

    // Progress at which the new track's entry position is reached.
    static double einsatz(SDJTechnik t);
    // Timed events, ascending by progress.
    static std::vector<Ereignis> ereignisse(SDJTechnik t);
    // The hand picture at progress x (clamped to 0…1; 1 gives the neutral picture).
    static SDJGriffBild bild(SDJTechnik t, double x);
};
