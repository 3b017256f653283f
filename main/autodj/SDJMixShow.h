#pragma once

#include "main/autodj/SDJLeistungsModell.h"
#include "main/autodj/SDJTechnik.h"

#include <memory>
#include <optional>
#include <string>

// Performs one manual mix technique on the two decks: refuses it when the
// situation does not allow it, cues, tempo-matches, starts and bar-aligns the
// new deck, then on every tick of the model writes the technique's hand
// picture into the mixer controls, fires its sound events, holds its pads
// and finally leaves one deck playing and the mixer neutral. Main thread.
class SDJMixShow {
public:
    explicit SDJMixShow(SDJLeistungsModell& modell);
    ~SDJMixShow();
    SDJMixShow(const SDJMixShow&) = delete;
    SDJMixShow& operator=(const SDJMixShow&) = delete;

    // None when it started (the start line goes to the model's message),
    // else the refusal through T.
    std::optional<std::string> mixShowStarten(SDJTechnik t);
    // A technique button: ends a running show; starts t unless it was t.
    void mixShowUmschalten(SDJTechnik t);
    void mixShowAbbrechen();
    // One step; once per tick of the model.
    void mixShowSchritt();
    // A technique drawn at random, not one of the last five drawn.
    void mixShowZufall();

private:
    void mixShowBeenden(bool fertig);

    SDJLeistungsModell& m_;
    std::shared_ptr<bool> lebt_ = std::make_shared<bool>(true);
    // The status line this show put up ("Weich: von A nach B").
    std::optional<std::string> eigene_;
};
