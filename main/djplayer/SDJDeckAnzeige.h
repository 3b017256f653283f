#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Everything one deck shows; the default record is an empty deck. The clock
// rebuilds it every tick and publishes it only when it differs, so equality
// covers every field (floats by value: a NaN is never equal).
struct SDJDeckAnzeige {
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
    std::vector<float> welleMin;
    std::vector<float> welleMax;
    std::vector<double> taktAnfaenge; // bar starts in seconds, at most 400
    double schlagPhase = 0;
    double anker = 0;   // seconds
    double periode = 0; // seconds per beat

    bool operator==(const SDJDeckAnzeige&) const = default;
};
