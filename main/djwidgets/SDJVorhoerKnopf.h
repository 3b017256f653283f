#pragma once

#include "main/djwidgets/SDJKnopf.h"

class SoundDJPlayer;

// The small headphone key of one deck: lit while that deck is pre-listened;
// a click starts or ends pre-listening it. Main thread.
class SDJVorhoerKnopf : public SDJKnopf {
public:
    SDJVorhoerKnopf(SoundDJPlayer& m, int d, QWidget* eltern = nullptr);

    bool an() const;

private:
    void folgen();
    SoundDJPlayer& m_;
    int d_;
};
