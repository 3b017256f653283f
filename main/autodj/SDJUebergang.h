#pragma once

#include "main/djplayer/SDJAktion.h"

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// The words the automatic DJ plans in: a track's planning summary, the nine
// transition styles, one timed pad action, the plan of one transition and a
// seedable random source. Plain values; any thread.

// What the planner needs to know of one track. Times in seconds.
struct SDJTitelInfo {
    double bpm = 0;      // 0 or less: unknown
    bool sicher = false; // the beat grid is reliable
    double anker = 0;    // first downbeat; bars count from here
    double dauer = 0;
    std::vector<float> energie; // one value per 4-beat bar, loudest = 1
    std::optional<bool> tonartPasstZuNachfolger;
    std::vector<double> abschnitte;
    std::optional<double> hoehepunkt;
    std::optional<double> ausklang;
    bool stemsBereit = false;
    double musikEnde = 0; // where the music ends (a fade or silence after it); 0: at dauer

    double schlagSek() const { return bpm > 0 ? 60.0 / bpm : 0.0; }
    double taktSek() const { return bpm > 0 ? 60.0 / bpm * 4 : 0.0; }

    bool operator==(const SDJTitelInfo&) const = default;
};

enum class SDJStil {
    ueberblenden,
    bassTausch,
    filter,
    echoOut,
    rollAufbau,
    gateAufbau,
    bremse,
    stimmen,
    mashup
};

// The fixed properties of each style.
namespace SDJStile {
inline constexpr std::array<SDJStil, 9> alle{SDJStil::ueberblenden, SDJStil::bassTausch, SDJStil::filter,
                                             SDJStil::echoOut,      SDJStil::rollAufbau, SDJStil::gateAufbau,
                                             SDJStil::bremse,       SDJStil::stimmen,    SDJStil::mashup};
// Length of the transition in beats.
std::int64_t schlaege(SDJStil s);
// Both tracks are tempo-matched for this style.
bool brauchtSync(SDJStil s);
// The style plays with the separated stems of both tracks.
bool brauchtStems(SDJStil s);
// The stored name: the case name exactly.
std::string_view rohwert(SDJStil s);
// Only the exact case name gives a style.
std::optional<SDJStil> ausRohwert(std::string_view text);
} // namespace SDJStile

// The plan of one transition from the playing track A to the next track B.
struct SDJUebergang {
    SDJStil stil = SDJStil::ueberblenden;
    double startA = 0; // mix point in A, seconds
    double startB = 0; // where B enters, seconds
    std::int64_t schlaege = 0;
    double tempoGemeinsam = 0;       // carried only; the mixer matches tempos itself
    std::vector<SDJAktion> aktionen; // sorted by beat
    std::string begruendung;

    bool operator==(const SDJUebergang&) const = default;
};

// Seedable generator: an MMIX linear congruential step mixed with the
// SplitMix64 output function, so a seed always gives the same plans.
struct SDJZufall {
    using result_type = std::uint64_t;
    std::uint64_t s = 0;

    explicit SDJZufall(std::uint64_t seed);
    std::uint64_t next();

    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return UINT64_MAX; }
    result_type operator()() { return next(); }
};

// The system's generator in the same shape, seeded from the system's entropy.
class SDJSystemZufall {
public:
    SDJSystemZufall();
    std::uint64_t next();

private:
    std::mt19937_64 gen_;
};

// A uniform value in [0, 1) from 53 bits of one draw.
template <class R> double einheitsWert(R& zufall) {
    return static_cast<double>(zufall.next() >> 11) * 0x1.0p-53;
}

// "m:ss" of a time truncated to whole seconds; "–:––" when it is not finite.
std::string SDJZeitText(double sek);
