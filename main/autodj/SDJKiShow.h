#pragma once

#include "main/autodj/SDJKnaller.h"
#include "main/autodj/SDJLeistungsModell.h"

#include <memory>
#include <optional>

// The automatic DJ's own show moments: a jingle right after a finished
// transition, and in the middle of a track, shortly before a phrase or
// section start, a build-up, a passage of vocals only or a drop. How often
// follows the eagerness; anything else going on skips the moment. Main
// thread, one step per tick of the model.
class SDJKiShow {
public:
    SDJKiShow(SDJLeistungsModell& modell, SDJKnaller& knaller);
    ~SDJKiShow();
    SDJKiShow(const SDJKiShow&) = delete;
    SDJKiShow& operator=(const SDJKiShow&) = delete;

    // `bisUebergang`: seconds until the planned transition, none when none.
    void kiShowSchritt(std::optional<int> bisUebergang);

private:
    SDJLeistungsModell& m_;
    SDJKnaller& knaller_;
    std::shared_ptr<bool> lebt_ = std::make_shared<bool>(true);
};
