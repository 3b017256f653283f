/*
 * Computes a sine tone whose length follows the text and whose pitch follows the voice, so equal
 * input gives equal samples. A failure set through setzeFehler comes first, then empty text fails
 * with leer.
 */
#include "plattform/sprache/FesteSprachausgabe.h"

#include <cmath>
#include <numbers>

std::optional<SprachAufnahme> FesteSprachausgabe::sprechen(const std::string& text,
                                                           const SprachStimme& stimme, Fehler* fehler) {
    ++aufrufe_;
    if (const int f = fehler_.load(); f >= 0) {
        if (fehler) *fehler = static_cast<Fehler>(f);
        return std::nullopt;
    }
    if (text.empty()) {
        if (fehler) *fehler = Fehler::leer;
        return std::nullopt;
    }
    SprachAufnahme a;
    a.rate = rate;
    // A female voice with variante 2 gives 220 * 1.1 = 242 Hz.
    const double grund = (stimme.weiblich ? 220.0 : 120.0) * (1.0 + 0.05 * (stimme.variante % 5));
    constexpr int proZeichen = rate / 20; // 50 ms per character
    a.proben.resize(text.size() * proZeichen);
    // The envelope is zero where each 1200-sample burst starts, which separates the bursts.
    for (std::size_t i = 0; i < a.proben.size(); ++i) {
        const double t = double(i) / rate;
        const double innen = double(i % proZeichen) / proZeichen; // 0…1 within the burst
        const double huelle = std::sin(std::numbers::pi * innen);
        a.proben[i] =
            static_cast<std::int16_t>(12000.0 * huelle * std::sin(2 * std::numbers::pi * grund * t));
    }
    return a;
}

void FesteSprachausgabe::setzeFehler(std::optional<Fehler> f) {
    // The enumerators start at 0, which leaves -1 free for no failure.
    fehler_.store(f ? static_cast<int>(*f) : -1);
}
