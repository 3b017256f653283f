#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

// The four stem effects, in this order.
enum class SDJStemEffekt { nurGesang, ohneGesang, drop, ohneSchlagzeug };

// What each stem effect is: its stored name, its texts, its symbol and the
// four stem gains it sets (drums, bass, other, vocals). Plain data, any thread.
struct SDJStemEffekte {
    static const std::array<SDJStemEffekt, 4>& alle();
    // The effects offered as buttons; Beat-Pause is reached through the
    // console's stem pads and the self-test.
    static const std::array<SDJStemEffekt, 3>& knoepfe();

    static std::string_view rohwert(SDJStemEffekt e);
    // Exactly the four stored names; anything else is none.
    static std::optional<SDJStemEffekt> aus(std::string_view rohwert);

    // German texts as they stand; titel() and hilfe() pass them through T.
    static std::string_view titelText(SDJStemEffekt e);
    static std::string_view hilfeText(SDJStemEffekt e);
    static std::string titel(SDJStemEffekt e);
    static std::string hilfe(SDJStemEffekt e);
    static std::string_view symbol(SDJStemEffekt e);
    // Vocals only lifts the voice to 1.4 so it stands alone at full weight.
    static std::array<float, 4> spuren(SDJStemEffekt e);
};

// A running stem effect: its kind, its deck and the deck's four stem gains
// before it started (restored at its end).
struct SDJStemStand {
    SDJStemEffekt art = SDJStemEffekt::nurGesang;
    int deck = 0;
    std::array<float, 4> vorher{1, 1, 1, 1};

    bool operator==(const SDJStemStand&) const = default;
};
