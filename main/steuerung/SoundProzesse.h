#pragma once

#include "main/steuerung/SProgramm.h"

#include <cstdint>
#include <vector>

class AudioSystem;
class SArbeitsplatz;

// Lists the audio processes and groups them into programs. No state.
struct SoundProzesse {
    // One entry per process the audio system lists, in its order.
    static std::vector<SProzess> alleProzesse(const AudioSystem& audio);
    // Groups processes into programs: helpers join the running program they
    // belong to, a process without any id becomes "pid.<pid>"; the sound
    // server's own services and this program are left out. Playing programs
    // first, then by lower-cased name.
    // Another process takes part in a call and records: a phone or meeting
    // program, or one whose stream carries a call role. Other recordings (a
    // voice memo, a screen recorder) are no call, and neither are the
    // recorders of the sound server's own helpers and of this program.
    static bool anrufAufnahme(const std::vector<SProzess>& prozesse, std::int32_t eigenePid);
    static std::vector<SProgramm> programme(const std::vector<SProzess>& prozesse, const SArbeitsplatz& platz,
                                            std::int32_t eigenePid);
};
