#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Puts the tracks of a play list into an order in which each follows the one
// before as smoothly as possible: close in tempo (double or half counts as
// equal) and with a fitting key. Pure; any thread.
struct SDJReihenfolge {
    struct Titel {
        double bpm = 0;           // 0 or less: unknown
        std::int64_t tonart = -1; // below 0: unknown
    };
    // Called as passt(key of the current track, key of the candidate), only
    // with both keys known.
    using Passt = std::function<bool(std::int64_t, std::int64_t)>;

    // Indices into `titel`, each once; the first plays first.
    static std::vector<std::size_t> harmonisch(const std::vector<Titel>& titel, const Passt& passt);
    // Cost of following track c by track x.
    static double kosten(const Titel& c, const Titel& x, const Passt& passt);
};
