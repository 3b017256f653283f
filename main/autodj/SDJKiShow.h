#pragma once

#include "main/autodj/SDJKnaller.h"
#include "main/autodj/SDJLeistungsModell.h"

#include <memory>
#include <optional>
#include <string>

// The automatic DJ's own show moments: a jingle right after a finished
// transition, and in the middle of a track, shortly before a phrase or
// section start, a build-up, a passage of vocals only or a drop. How often
// follows the eagerness; anything else going on skips the moment. Its lines
// in the status line go when the automatic DJ is switched off. Main thread,
// one step per tick of the model.
class SDJKiShow {
public:
    SDJKiShow(SDJLeistungsModell& modell, SDJKnaller& knaller);
    ~SDJKiShow();
    SDJKiShow(const SDJKiShow&) = delete;
    SDJKiShow& operator=(const SDJKiShow&) = delete;

    // `bisUebergang`: seconds until the planned transition, none when none.
    void kiShowSchritt(std::optional<int> bisUebergang);

private:
    // Shows a moment's line and remembers it as the show's own.
    void melde(const std::string& text);

    SDJLeistungsModell& m_;
    SDJKnaller& knaller_;
    std::optional<std::string> eigene_; // the last line this show put up
    std::shared_ptr<bool> lebt_ = std::make_shared<bool>(true);
};
