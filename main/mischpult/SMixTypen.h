#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// Plain values that travel between the desk's engine, its curves, its
// binding to the chains and its views. None of them is stored on disk.
// Any thread; nothing here allocates except the optional program name.

enum class SMixKanal : std::uint8_t { a = 0, b = 1 };

namespace SMixKanaele {
inline constexpr std::array<SMixKanal, 2> alle{SMixKanal::a, SMixKanal::b};
// None for anything but 0 and 1.
std::optional<SMixKanal> aus(std::int64_t roh) noexcept;
constexpr int roh(SMixKanal k) noexcept {
    return static_cast<int>(k);
}
constexpr std::string_view buchstabe(SMixKanal k) noexcept {
    return k == SMixKanal::a ? "A" : "B";
}
constexpr SMixKanal andere(SMixKanal k) noexcept {
    return k == SMixKanal::a ? SMixKanal::b : SMixKanal::a;
}
} // namespace SMixKanaele

enum class SMixArt : std::uint8_t { ueberblenden, bassTausch, filter, stimmen };

namespace SMixArten {
inline constexpr std::array<SMixArt, 4> alle{SMixArt::ueberblenden, SMixArt::bassTausch, SMixArt::filter,
                                             SMixArt::stimmen};
// German title and explanation (not yet translated).
std::string_view titel(SMixArt a) noexcept;
std::string_view erklaerung(SMixArt a) noexcept;
} // namespace SMixArten

enum class SMixAusrichtung : std::uint8_t { schlag, takt };

// Beats of the three stages of a vocal transition, each 1…64.
struct SMixStimmenPlan {
    std::int64_t phase1 = 8;
    std::int64_t phase2 = 8;
    std::int64_t phase3 = 4;

    SMixStimmenPlan() = default;
    SMixStimmenPlan(std::int64_t p1, std::int64_t p2, std::int64_t p3) noexcept;
    std::int64_t summe() const noexcept { return phase1 + phase2 + phase3; }
    bool operator==(const SMixStimmenPlan&) const = default;
};

// What the engine is told about one channel at one moment.
struct SMixEingabe {
    std::optional<std::string> programm; // none = empty channel
    double bpm = 0;                      // as heard at the output; 0 = unknown
    float sicherheit = 0;                // 0…1
    std::optional<double> sekundenSeitSchlag;
    std::optional<std::int64_t> schlagImTakt;
};

// The target state of one channel.
struct SMixZustand {
    static constexpr double kill = -60;

    double lautstaerke = 1; // linear factor on top of the program's own volume
    double bassDB = 0;
    double mittenDB = 0;
    double hoehenDB = 0;
    std::optional<double> hochpassHz;
    std::optional<double> tiefpassHz;
    double stimmenAnteil = 0;
    double begleitungAnteil = 1;

    static SMixZustand neutral() noexcept { return {}; }
    // Made safe for the chains: ranges, finite numbers, filters at their edges removed.
    SMixZustand bereinigt() const noexcept;
    // Fraction t from von to nach; corners move geometrically. No clamping.
    static SMixZustand mischen(const SMixZustand& von, const SMixZustand& nach, double t) noexcept;
    // Only the AI vocal separation can produce this state.
    bool brauchtKI() const noexcept { return stimmenAnteil > 0.001 || begleitungAnteil < 0.999; }
    bool operator==(const SMixZustand&) const = default;
};

// The answer to a start request.
struct SMixStartErgebnis {
    struct Gestartet {
        double wartezeit;
        std::int64_t schlaege;
        bool operator==(const Gestartet&) const = default;
    };
    struct Rueckfall {
        std::string meldung;
        double sekunden;
        bool operator==(const Rueckfall&) const = default;
    };
    struct NichtMoeglich {
        std::string grund;
        bool operator==(const NichtMoeglich&) const = default;
    };
    std::variant<Gestartet, Rueckfall, NichtMoeglich> wert;
    bool operator==(const SMixStartErgebnis&) const = default;
};

// The engine's state as shown to the user.
struct SMixStatus {
    enum class Art : std::uint8_t { ruhig, wartet, laeuft, auslauf };
    Art art = Art::ruhig;
    double wert = 0; // seconds to wait (wartet) or progress 0…1 (laeuft)

    static SMixStatus ruhig() noexcept { return {Art::ruhig, 0}; }
    static SMixStatus wartet(double s) noexcept { return {Art::wartet, s}; }
    static SMixStatus laeuft(double p) noexcept { return {Art::laeuft, p}; }
    static SMixStatus auslauf() noexcept { return {Art::auslauf, 0}; }
    bool operator==(const SMixStatus&) const = default;
};

// The engine's result of one tick.
struct SMixAusgabe {
    SMixZustand a;
    SMixZustand b;
    double crossfader = 0;
    SMixStatus status;
    std::int64_t phase = 0;

    const SMixZustand& operator[](SMixKanal k) const noexcept { return k == SMixKanal::a ? a : b; }
    double gesamtLeistung() const noexcept;
};
