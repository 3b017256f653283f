#pragma once

#include "plattform/sprache/Sprachausgabe.h"

#include <atomic>

// The simulated synthesiser for tests and the showcase: every text becomes
// the same kind of fixed signal, one short tone burst per character (pitch by
// voice), at 24 kHz. It can be told to fail.
class FesteSprachausgabe final : public Sprachausgabe {
public:
    static constexpr int rate = 24000;

    std::optional<SprachAufnahme> sprechen(const std::string& text, const SprachStimme& stimme,
                                           Fehler* fehler = nullptr) override;

    // The next calls fail with this reason until it is cleared.
    void setzeFehler(std::optional<Fehler> f);
    int aufrufe() const { return aufrufe_.load(); }

private:
    std::atomic<int> aufrufe_{0};
    std::atomic<int> fehler_{-1};
};
