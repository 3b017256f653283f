#pragma once

#include "main/djplayer/SDJSpurwelle.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <memory>
#include <string>

class SPlayerTitel;
class SoundDJPlayer;

// The showcase content of the DJ player: two synthesised tracks in the middle
// of a transition, two play lists, covers, per-stem waveforms, levels, knob
// positions, a running mix technique and a countdown. Reads no file, uses no
// real music, stores nothing; acts only in showcase mode. Main thread.
struct SDJPlayerDemo {
    // Fills the shared model, or does nothing outside showcase mode.
    static void einrichten();
    // The same on a given model, when that model runs in showcase mode.
    static void einrichten(SoundDJPlayer& m);

    // A new analysed track of `dauer` seconds at `bpm`: kick on the beats,
    // hi-hat between them, a bass line and a swelling tone at `ton` Hz.
    static std::shared_ptr<SPlayerTitel> titel(double bpm, double dauer, const std::string& name, double ton);
    // A 200 × 200 cover: a gradient from c1 to c2 with a record-like disc.
    static QImage cover(const QColor& c1, const QColor& c2);
    // The invented per-stem waveform of deck d's track: drums on the beats,
    // a bass that drops out every fourth phrase, vocals in alternate phrases.
    static SDJSpurwelle spurwelle(const SPlayerTitel& t, int d);
};
