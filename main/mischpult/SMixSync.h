#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Tempo and beat-phase arithmetic of the desk, the phase controller that
// nudges the incoming channel onto the outgoing one's beat, the reading of
// the channels' beat register, and the naming of single processes of a
// program as channel parts. Pure values; main thread (the register reading
// uses the clock of the beat register).

namespace SMixSync {
// Slider value that gives `faktor` times the gain of `basis` under gain = slider^exponent.
float reglerFuerFaktor(float basis, double faktor, float exponent) noexcept;
// Seconds since the latest beat as heard at a stretcher's output.
double seitAusgang(double seitEin, double verzoegerung, double periodeEin, double faktor) noexcept;
// Phase error of the incoming channel against the outgoing one, in (−o/2, o/2];
// positive = the incoming channel is ahead.
std::optional<double> phasenFehler(std::optional<double> seitEinAbgehend, double verzoegerungAbgehend,
                                   double bpmEinAbgehend, double faktorAbgehend,
                                   std::optional<double> seitEinKommend, double verzoegerungKommend,
                                   double bpmEinKommend, double faktorKommend) noexcept;
} // namespace SMixSync

// Issues at most one delay correction at a time and reports success once the
// error has stayed within tolerance long enough.
struct SMixSyncRegler {
    struct Aktion {
        enum class Art : std::uint8_t { schiebe, warten, fertig };
        Art art = Art::warten;
        double sekunden = 0;
        static Aktion schiebe(double s) noexcept { return {Art::schiebe, s}; }
        static Aktion warten() noexcept { return {Art::warten, 0}; }
        static Aktion fertig() noexcept { return {Art::fertig, 0}; }
        bool operator==(const Aktion&) const = default;
    };

    explicit SMixSyncRegler(double periode) noexcept : periode(periode) {}

    double periode;
    double genauigkeit = 0.02;
    double haltezeit = 0.6;
    double schubGeschwindigkeit = 0.04;
    std::optional<double> stabilSeit;
    double schubEnde = 0;

    Aktion schritt(double jetzt, std::optional<double> seitEinAb, double verzoegerungAb, double bpmEinAb,
                   double faktorAb, std::optional<double> seitEinAn, double verzoegerungAn, double bpmEinAn,
                   double faktorAn, double untergrenze, double obergrenze) noexcept;
};

// One channel's beat-register record as read on the main thread.
struct SMixTaktLesung {
    double bpm = 0;
    double sicherheit = 0;
    std::optional<double> seitSchlag;
    bool frisch = false;
    bool operator==(const SMixTaktLesung&) const = default;
};

namespace SMixTakt {
// A record (values as stored, stempel = clock time of the write, 0 = never)
// read at `jetzt`: fresh when written less than 1.5 s ago and not before
// `vergessenBis`; the phase is carried forward to the moment of reading.
SMixTaktLesung auswerten(double bpm, double sicherheit, double seitSchlag, double stempel, double jetzt,
                         double vergessenBis = 0) noexcept;
// The register of channel 0 or 1 now; other channels read as not fresh.
SMixTaktLesung lies(int kanal) noexcept;
// The channel reads as not fresh until its spy writes again.
void vergessen(int kanal) noexcept;
} // namespace SMixTakt

namespace SMixTeilung {
inline constexpr char trenner = '#';
std::string teilID(const std::string& basis, std::int32_t pid);
struct Teil {
    std::string basis;
    std::int32_t pid;
    bool operator==(const Teil&) const = default;
};
std::optional<Teil> zerlege(const std::string& id);
// 1-based place of pid among the distinct ids sorted ascending.
std::optional<std::int64_t> nummer(std::int32_t pid, const std::vector<std::int32_t>& unter);
struct Prozess {
    std::int32_t pid;
    bool spielt;
};
struct Angebot {
    std::string id;
    std::int64_t nummer;
    bool spielt;
    bool operator==(const Angebot&) const = default;
};
// The playing processes as parts, only when at least two distinct ones play.
std::vector<Angebot> angebote(const std::string& basis, const std::vector<Prozess>& prozesse);
} // namespace SMixTeilung
