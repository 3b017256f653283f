#pragma once

#include "SDJAblauf.h"

class SoundDJPlayer;

// The DJ feature test ("NEU-TEST") inside a running show: the studio DJ
// sounds and their recordings, the announcement level over ducked music, the
// spectrum, the console's bass cut and vocal removal, a visible knob gesture,
// the per-stem waveform, the headphone choice and output, the output rule,
// the build-up sounds and the filter-wave technique played through. True
// when every check that ran passed. Main thread.
SDJAblauf<bool> sdjNeuPruefen(SoundDJPlayer& p, SDJSchreiber schreibe);
