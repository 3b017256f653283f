#pragma once

#include "main/mischpult/SMixTypen.h"

#include <array>
#include <optional>
#include <string>

// The desk's transition engine: no audio of its own. Told what each channel
// plays, it decides when a transition begins (next beat or bar of the
// outgoing channel), how fast it runs (in that channel's beats) and what
// both channels sound like meanwhile; without a sure beat it falls back to a
// plain crossfade over seconds. Its clock moves only by tick(dt).
// Main thread only; no locks, nothing blocks.
class SMixer final {
public:
    SMixer();

    bool kiVerfuegbar = false;
    double rueckfallSekunden = 6.0;
    SMixStimmenPlan stimmenPlan{};
    std::optional<std::string> hinweis;

    static constexpr std::int64_t taktSchlaege = 4;
    static constexpr float sicherheitMinimum = 0.5f;
    static constexpr double auslaufSekunden = 1.0;

    void setzeKanal(SMixKanal k, const SMixEingabe& e);
    const SMixEingabe& eingabe(SMixKanal k) const { return kanal_[static_cast<std::size_t>(k)].e; }

    double crossfader() const noexcept;
    // Ignored while a transition or glide is active, and for non-finite values.
    void setzeCrossfader(double x) noexcept;
    SMixStatus status() const noexcept;
    double zeit() const noexcept { return zeit_; }

    SMixStartErgebnis starteUebergang(SMixArt art, std::int64_t schlaege, std::optional<SMixKanal> von,
                                      SMixAusrichtung ausrichtung,
                                      std::optional<SMixStimmenPlan> plan = std::nullopt);
    void abbrechen() noexcept;
    void zuruecksetzen() noexcept;
    SMixAusgabe tick(double dt) noexcept;

private:
    struct Stand {
        SMixEingabe e;
        double stempel = 0;
    };
    struct Lauf {
        SMixArt art;
        SMixStimmenPlan plan;
        SMixKanal ab;
        double laenge;
        double einheit;
        double startZeit;
        bool gestartet;
        bool sekundenModus;
        double bpm;
    };
    struct Auslauf {
        SMixZustand a;
        SMixZustand b;
        SMixKanal ziel;
        double t;
    };
    struct Zustaende {
        SMixZustand a;
        SMixZustand b;
    };

    Zustaende ruhe() const noexcept;
    void schritt(double s) noexcept;
    std::int64_t phase() const noexcept;

    double zeit_ = 0;
    std::array<Stand, 2> kanal_{};
    double cf_ = 0;
    std::optional<Lauf> lauf_;
    std::optional<Auslauf> auslauf_;
    Zustaende letzte_;
};
