#pragma once

#include "main/djplayer/SDJLeistungsStand.h"
#include "main/djpult/SDJAufbauKlang.h"

#include <functional>
#include <optional>
#include <string_view>

class SoundDJPlayer;
class SDJKnaller;
class SDJMixShow;
class SDJStellen;

// The operations of the DJ player that the DJ controls call beyond the
// model's published fields: headphone pre-listening, the vocal overlay, stem
// effects, build-ups and the stem gains. The layers that carry them register
// them at start-up; the controls call them only through here. An operation
// nobody has registered tells the user so in the model's status line; the
// level and stem operations fall back to the model's own.
// Main thread.
struct SDJBedienung {
    std::function<void(SoundDJPlayer&, int deck)> vorhoerenUmschalten;
    std::function<void(SoundDJPlayer&, int von)> gesangUmschalten;
    std::function<void(SoundDJPlayer&, double)> gesangLautSetzen;
    std::function<void(SoundDJPlayer&, SDJStemEffekt, std::optional<int> deck)> stemEffektUmschalten;
    std::function<void(SoundDJPlayer&, SDJAufbauArt)> aufbauUmschalten;
    std::function<void(SoundDJPlayer&, int deck, int stem, float gain)> stemSetzen;
    std::function<void(SoundDJPlayer&, int deck, int stem)> stemStumm;
    // A separator is set up (a downloaded network or the built-in one).
    std::function<bool(const SoundDJPlayer&)> stemsMoeglich;
    // The deck whose vocals sing over the other deck's music; none = no overlay.
    std::function<std::optional<int>(const SoundDJPlayer&)> gesangQuelle;
    // The performance layer's moves of a model: marked spots and loops,
    // jingles, mix techniques; nullptr while it has none.
    std::function<SDJStellen*(const SoundDJPlayer&)> stellenFuer;
    std::function<SDJKnaller*(SoundDJPlayer&)> knallerFuer;
    std::function<SDJMixShow*(SoundDJPlayer&)> mixShowFuer;

    static SDJBedienung& gemeinsam();

    // The calls the controls make; each uses the registered operation.
    static void vorhoeren(SoundDJPlayer& m, int deck);
    static void gesang(SoundDJPlayer& m, int von);
    static void gesangLaut(SoundDJPlayer& m, double wert);
    static void stemEffekt(SoundDJPlayer& m, SDJStemEffekt art, std::optional<int> deck);
    static void aufbau(SoundDJPlayer& m, SDJAufbauArt art);
    static void stem(SoundDJPlayer& m, int deck, int stem, float gain);
    static void stemUmschalten(SoundDJPlayer& m, int deck, int stem);
    static bool stemsDa(const SoundDJPlayer& m);
    static std::optional<int> quelle(const SoundDJPlayer& m);
    static SDJStellen* stellen(const SoundDJPlayer& m);
    static SDJKnaller* knaller(SoundDJPlayer& m);
    static SDJMixShow* mixShow(SoundDJPlayer& m);
    // Tells the user in the status line that an operation has no layer.
    static void fehlt(SoundDJPlayer& m);
};

// Title, symbol and help text of a stem effect (German; shown through T).
struct SDJStemEffektText {
    static std::string_view titel(SDJStemEffekt e);
    static std::string_view symbol(SDJStemEffekt e);
    static std::string_view hilfe(SDJStemEffekt e);
    // The effects offered as buttons, in this order.
    static const std::array<SDJStemEffekt, 3>& knoepfe();
};
