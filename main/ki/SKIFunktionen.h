#pragma once

#include <array>
#include <string_view>

// Which pad and effect functions use the AI, which work only with it, and
// the table the AI page shows. Plain C++; any thread.
struct SKIFunktionen {
    enum class OhneKI { eingeschraenkt, nichtMoeglich };
    // One row; the texts are German and shown through T.
    struct F {
        std::string_view name;
        OhneKI ohneKI;
        std::string_view mitKI;
        bool braucht4Spuren;
    };
    static const std::array<F, 4> alle;

    // Whether the row's function works with the modules that are ready.
    static bool geht(const F& f, bool standardDa, bool hochwertigDa) noexcept;
    // Why it does not (German, not yet translated).
    static std::string_view fehlText(const F& f, bool standardDa, bool hochwertigDa) noexcept;
    // "hall", "karaoke", "nurstimme" while the AI features are offered.
    static bool nutztKI(std::string_view funktion) noexcept;
    // "beatpause", "nurbeat", "hall", whether offered or not.
    static bool nurMitKI(std::string_view funktion) noexcept;
};
