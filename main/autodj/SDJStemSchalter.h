#pragma once

#include "main/djplayer/SDJStemEffekt.h"

#include <functional>
#include <optional>
#include <string>

class SDJLeistungsModell;

// The stem effects of the DJ player: at most one runs, on one deck; it sets
// the deck's four stem gains and gives back the gains from before when it
// ends. The drop ends itself on the next bar's one. Every start and every
// end raises the model's stem-effect number, which disarms an older drop
// timer. Main thread only.
class SDJStemSchalter {
public:
    explicit SDJStemSchalter(SDJLeistungsModell& m) : m_(m) {}

    // None when the effect started, else the refusal (through T); writes no
    // message. Deck none: the leading deck, or the other when it is silent.
    // Does not end a running effect: callers end it first, so the saved
    // gains are those from before any effect.
    std::optional<std::string> stemEffektStarten(SDJStemEffekt art, std::optional<int> deck);
    void stemEffektBeenden();
    // Ends a running effect; a second press of the same effect (on its deck,
    // or with no deck given) stops there, else the effect starts and a
    // refusal goes to the status line.
    void stemEffektUmschalten(SDJStemEffekt art, std::optional<int> deck);
    // The per-tick guard: ends the effect when its deck stopped or the
    // automatic DJ's transition has just come within 6 s; with no effect
    // running it runs the show step (or ends a vocal swap before the
    // transition).
    void stemEffektWaechter(const std::function<void(std::optional<int>)>& showSchritt);

private:
    SDJLeistungsModell& m_;
};
