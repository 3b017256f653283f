#pragma once

#include <optional>
#include <string>

// One pad switch at a beat of a running transition (beat 0 = the mix point):
// the automatic DJ plans them, the DJ player model applies them.
struct SDJAktion {
    double schlag = 0;
    std::string pad;
    bool an = false;
    std::optional<float> wert; // knob value 0…1 set before switching

    bool operator==(const SDJAktion&) const = default;
};
