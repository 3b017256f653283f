#pragma once

#include "main/djplayer/SDJLeistungsStand.h"
#include "main/einstellungen/SEinstellung.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

// How the DJ console's switched-on pads reach the DJ player: a pad the player
// has too switches the player's pad on, the three stem pads become stem
// effects on the playing deck, every other console pad joins the player's
// master effect list unchanged. Pure functions; the model keeps the state.
struct SDJPultBruecke {
    // The console's stem pads in the order they are considered.
    static const std::vector<std::pair<std::string, SDJStemEffekt>>& spurPads();
    static std::optional<SDJStemEffekt> spurPad(const std::string& id);
    // Console pad id → player pad id ("hall" is the player's "hallraum").
    static std::string mischpultID(const std::string& id);

    struct Eigenes {
        std::string id;
        SEffektEinstellung effekt;
    };
    // The player's master effect list: the base list without pad entries,
    // then the player's own pads (switched on, with the console's parameters
    // when the kinds match, where the console has them), then the console's
    // other pads sorted by id.
    static std::vector<SEffektEinstellung> effekte(const std::vector<SEffektEinstellung>& basis,
                                                   const std::vector<Eigenes>& eigene,
                                                   const std::map<std::string, SEffektEinstellung>& pult);
};
