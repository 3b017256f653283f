#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// A beat of a track where a DJ would like to jump in.
struct SDJStelle {
    enum class Art {
        hoehepunkt, // the track's high point
        gesang,     // the vocals start here (needs separated stems)
        abschnitt,  // start of a section or of a 16-beat phrase
    };

    int64_t schlag = 0; // frame position = SPlayerTitel::schlagLage(schlag)
    Art art = Art::abschnitt;

    // "hoehepunkt", "gesang", "abschnitt"; any other text gives none.
    static std::string_view rohwert(Art a) noexcept {
        switch (a) {
        case Art::hoehepunkt:
            return "hoehepunkt";
        case Art::gesang:
            return "gesang";
        case Art::abschnitt:
            return "abschnitt";
        }
        return "abschnitt";
    }
    static std::optional<Art> artAus(std::string_view text) noexcept {
        for (Art a : {Art::hoehepunkt, Art::gesang, Art::abschnitt})
            if (rohwert(a) == text) return a;
        return std::nullopt;
    }

    friend bool operator==(const SDJStelle&, const SDJStelle&) = default;
};
