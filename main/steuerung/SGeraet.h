#pragma once

#include <cstdint>
#include <string>

// One audio device as the program lists it. Devices are named across the
// program by `uid`; `id` is valid for the current call only.
struct SGeraet {
    std::uint32_t id = 0;
    std::string uid;
    std::string name; // the user's alias when one is set, else the device's own name
    bool ausgang = false;
    bool eingang = false;
    // "Eingebaut", "Bluetooth", "USB", "Thunderbolt", "Bildschirm", "Virtuell" or "Sonstige".
    std::string art;
    double abtastrate = 0; // nominal rate in Hz; 0 when unknown
    // Form factor as the audio system words it ("internal", "headset", "tv", …); may be empty.
    std::string bauform{};

    bool operator==(const SGeraet&) const = default;

    // Name of the symbol image the views show for the device.
    std::string symbol() const {
        if (art == "Bluetooth") return "headphones";
        if (art == "USB") return "cable.connector";
        if (art == "Bildschirm") return "display";
        if (art == "Virtuell") return "waveform.path";
        return ausgang ? "speaker.wave.2" : "mic";
    }
};
