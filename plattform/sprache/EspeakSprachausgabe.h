#pragma once

#include "plattform/sprache/Sprachausgabe.h"

#include <mutex>
#include <string>

// Speech through the espeak-ng library (its voice data as installed by the
// distribution). espeak-ng keeps global state, so all instances share one
// lock and one initialisation, made on first use.
class EspeakSprachausgabe final : public Sprachausgabe {
public:
    std::optional<SprachAufnahme> sprechen(const std::string& text, const SprachStimme& stimme,
                                           Fehler* fehler = nullptr) override;

    // The voice name handed to espeak-ng: language, "+", and a colour such as
    // "m3" or "f2".
    static std::string stimmenName(const SprachStimme& stimme);

    // The one instance the program uses.
    static EspeakSprachausgabe& gemeinsam();
};
