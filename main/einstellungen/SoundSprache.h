#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

// The interface language. Written only on the main thread (by the app
// options); readers on any thread take it without a lock.
struct SoundSprache {
    // "system", "de" or "en"; any other text is kept as "system".
    static std::string_view aktuell();
    static void setzeAktuell(std::string_view sprache);

    // True when texts are shown in English.
    static bool englisch();

    // The user's preferred languages as tags such as "de-DE", most preferred
    // first, read anew on every call. Tests may replace the source.
    static std::vector<std::string> bevorzugteSprachen();
    using SprachQuelle = std::vector<std::string> (*)();
    static SprachQuelle sprachQuelle;

    // The decision itself, for given inputs.
    static bool englischFuer(std::string_view einstellung, const std::vector<std::string>& bevorzugt);
};

// Translates a German interface text into the interface language; a text
// that has no English form stays German. Any thread.
std::string T(std::string_view deutsch);

// Puts `wert` in place of the first "%@" of `format` (the placeholder of the
// German texts).
std::string mitWert(std::string format, std::string_view wert);
