#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Speech synthesis into memory: a text spoken by one voice becomes a buffer
// of 16-bit mono samples. Nothing is played and no process is started; the
// text is handed over as data (no markup, no phoneme codes). Implementations
// may take a while per call, so callers use a worker thread, never the main
// thread. Any thread; implementations serialise their calls.

// A voice: a language and a voice colour.
struct SprachStimme {
    std::string sprache; // language tag of the synthesiser, such as "en-us" or "de"
    bool weiblich = false;
    int variante = 0; // picks one of the colours of that gender (taken modulo their count)
};

struct SprachAufnahme {
    int rate = 0; // samples per second
    std::vector<std::int16_t> proben;
};

class Sprachausgabe {
public:
    enum class Fehler {
        nichtBereit, // the synthesiser or its voice data could not be loaded
        stimme,      // the language or the voice is not installed
        leer,        // the text gave no sound
    };

    virtual ~Sprachausgabe() = default;

    // The spoken text, or the reason it could not be spoken (in *fehler).
    virtual std::optional<SprachAufnahme> sprechen(const std::string& text, const SprachStimme& stimme,
                                                   Fehler* fehler = nullptr) = 0;
};
