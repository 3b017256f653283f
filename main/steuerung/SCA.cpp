/*
 * Wraps a few queries and one volume write on an audio system handed in by the caller, and keeps
 * no state of its own. The device list and the default names are asked for only while the system
 * is connected, and the rate lookup searches that same guarded list. The volume calls pass their
 * request straight on.
 */
#include "main/steuerung/SCA.h"

#include "plattform/audio/AudioSystem.h"

#include <algorithm>
#include <cmath>
#include <numeric>

std::vector<AudioGeraet> SCA::geraete(const AudioSystem& audio) {
    return audio.verbunden() ? audio.geraete() : std::vector<AudioGeraet>{};
}

std::string SCA::standardAusgang(const AudioSystem& audio) {
    return audio.verbunden() ? audio.standardAusgang() : std::string();
}

std::string SCA::standardEingang(const AudioSystem& audio) {
    return audio.verbunden() ? audio.standardEingang() : std::string();
}

double SCA::abtastrate(const AudioSystem& audio, const std::string& uid) {
    for (const auto& g : geraete(audio))
        if (g.uid == uid) return std::isfinite(g.abtastrate) ? g.abtastrate : 0.0;
    return 0.0;
}

std::optional<float> SCA::lautstaerke(const AudioSystem& audio, const std::string& uid, bool ausgang) {
    auto werte = audio.lautstaerken(uid, ausgang ? AudioRichtung::ausgang : AudioRichtung::eingang);
    // The empty check also keeps the mean below from dividing by zero; channels at 0.4 and 0.6
    // give 0.5.
    if (!werte || werte->empty()) return std::nullopt;
    return std::accumulate(werte->begin(), werte->end(), 0.0f) / static_cast<float>(werte->size());
}

bool SCA::setzeLautstaerke(AudioSystem& audio, const std::string& uid, bool ausgang, float wert) {
    // A value that is not a number is no volume: nothing is written.
    if (std::isnan(wert)) return false;
    return audio.setzeLautstaerken(uid, ausgang ? AudioRichtung::ausgang : AudioRichtung::eingang,
                                   {std::clamp(wert, 0.0f, 1.0f)});
}
