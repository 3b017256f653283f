#pragma once

#include "main/einstellungen/SEinstellung.h"
#include "main/steuerung/SGeraet.h"
#include "main/steuerung/SProgramm.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class SoundKette;

// What the controller needs of subsystems above it. They live here so that
// dependencies keep pointing down; the owning subsystems implement or fill
// them at start-up. Main thread unless said otherwise.

// The DJ player as the controller sees it.
class SDJPlayerDienst {
public:
    virtual ~SDJPlayerDienst() = default;
    virtual bool laeuft() const { return false; }
    // The mixer follows the effective setting of the DJ-mixer pseudo-program.
    virtual bool gesamtEQAufMischpult() const { return false; }
    virtual void mixerEinstellungUebernehmen(const SEinstellung&) {}
    // The switched-on pad entries of the master chain.
    virtual void pultUebernehmen(const std::vector<SEffektEinstellung>&) {}
    // Re-checks the player's outputs after a device change.
    virtual void ausgabeNachfassen() {}
    // The mixer's output chain (none while there is no player) and its last peaks.
    virtual SoundKette* mischerKette() { return nullptr; }
    virtual std::pair<float, float> spitze() const { return {0.0f, 0.0f}; }
};

// The app mixing desk's channels and how they change the controller's lists.
class SMixDienst {
public:
    virtual ~SMixDienst() = default;
    // Occupant of channel A (0) and B (1): a program id or "<id>#<pid>".
    std::array<std::optional<std::string>, 2> kanal;

    // The list the reconciliation works on: a part "<id>#<pid>" on a channel
    // leaves its program's entry and becomes an entry of its own.
    virtual std::vector<SProgramm> arbeitsListe(const std::vector<SProgramm>& programme) const;
    // The setting with the desk's own entries laid over it while the id sits
    // on a channel: at least the channel's beat-spy loop in front.
    virtual SEinstellung ueberlagere(const std::string& id, const SEinstellung& e) const;
};

// The showcase mode: fixed devices, programs and music instead of the audio system.
struct SoundDemo {
    // KALVERO_DEMO is "1"; read once.
    static bool an();
    static const std::vector<SGeraet>& geraete();
    static const std::vector<SProgramm>& programme();
};

// Levels and spectra of the showcase programs.
class SDemoMusik {
public:
    virtual ~SDemoMusik() = default;
    virtual float pegel(const std::string& id) const;
    virtual std::optional<std::array<float, 16>> spektrum(const std::string& id) const;
    virtual std::array<float, 16> spektrumGesamt() const;
};

// Start of the hot keys of the program, the DJ pads and the sampler, in this order.
struct STastenStarter {
    std::function<void()> programm;
    std::function<void()> djPads;
    std::function<void()> sampler;
};
