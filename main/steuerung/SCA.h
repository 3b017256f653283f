#pragma once

#include <optional>
#include <string>
#include <vector>

class AudioSystem;
struct AudioGeraet;

// Reads of the audio system outside a route never fail towards the caller:
// an unreachable server or an unknown device gives a neutral value (empty
// list, empty text, none, false, the given fallback rate).
struct SCA {
    static std::vector<AudioGeraet> geraete(const AudioSystem& audio);
    static std::string standardAusgang(const AudioSystem& audio);
    static std::string standardEingang(const AudioSystem& audio);
    // The device's nominal rate; 0 when unknown.
    static double abtastrate(const AudioSystem& audio, const std::string& uid);
    // The mean of the device's channel volumes; none without a volume control.
    static std::optional<float> lautstaerke(const AudioSystem& audio, const std::string& uid, bool ausgang);
    static bool setzeLautstaerke(AudioSystem& audio, const std::string& uid, bool ausgang, float wert);
};
