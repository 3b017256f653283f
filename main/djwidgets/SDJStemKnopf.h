#pragma once

#include "main/djplayer/SDJLeistungsStand.h"
#include "main/djwidgets/SDJKnopf.h"

class SoundDJPlayer;

// The toggle of one stem effect on whichever deck leads: lit while that
// effect runs on either deck. A click ends a running effect and, unless it
// was this one, starts this one; a refusal goes to the status line.
// Main thread.
class SDJStemKnopf : public SDJKnopf {
public:
    SDJStemKnopf(SoundDJPlayer& m, SDJStemEffekt art, double breite = 112, QWidget* eltern = nullptr);

    SDJStemEffekt art() const { return art_; }
    bool an() const;

private:
    void folgen();
    SoundDJPlayer& m_;
    SDJStemEffekt art_;
    double breite_;
};
