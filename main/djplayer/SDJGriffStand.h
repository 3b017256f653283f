#pragma once

#include <algorithm>
#include <string>

// One running knob move of the DJ player: a smooth turn of a deck's band
// knob ("bass", "mitten", "hoehen") or, for any other name, its filter, from
// `von` to `nach` over `dauer` seconds. `ruhe` is where the knob stood before
// the first move of a chain; a return move (`zurueck`) ends itself there.
struct SDJGriffStand {
    int deck = 0;
    std::string regler;
    double von = 0;
    double nach = 0;
    double ruhe = 0;
    double beginn = 0; // clock time in seconds
    double dauer = 0;
    bool zurueck = false;

    // The knob value at time t (smoothstep; lengths below 0.05 s count as 0.05 s).
    double wert(double t) const {
        const double p = std::clamp((t - beginn) / std::max(dauer, 0.05), 0.0, 1.0);
        return von + (nach - von) * p * p * (3.0 - 2.0 * p);
    }

    bool operator==(const SDJGriffStand&) const = default;
};
