#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What one deck shows apart from what comes from its track alone (the
// waveform overview and the bars): these change with every tick, those only
// with the track, so the clock compares and copies them apart.
struct SDJDeckStand {
    std::string titel;
    double bpm = 0;
    double bpmOriginal = 0;
    double position = 0;
    double dauer = 0;
    double rest = 0;
    bool spielt = false;
    bool geladen = false;
    bool raster = false;
    bool sicher = false;
    std::optional<std::filesystem::path> url;
    std::int64_t tonart = -1;
    bool tonartSicher = false;
    double tempoFaktor = 1.0;
    double schlagPhase = 0;
    double anker = 0;   // seconds
    double periode = 0; // seconds per beat

    bool operator==(const SDJDeckStand&) const = default;
};

// Everything one deck shows; the default record is an empty deck. The clock
// rebuilds it every tick and publishes it only when it differs, so equality
// covers every field (floats by value: a NaN is never equal).
struct SDJDeckAnzeige : SDJDeckStand {
    std::vector<float> welleMin;
    std::vector<float> welleMax;
    std::vector<double> taktAnfaenge; // bar starts in seconds, at most 400

    bool operator==(const SDJDeckAnzeige&) const = default;
};
