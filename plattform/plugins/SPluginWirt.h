#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// Hosting of installed effect plug-ins, independent of the plug-in standard.
// The real implementation is SLv2Wirt (LV2 through lilv); tests drive
// SPluginAttrappe, an in-process fake.

// One installed effect plug-in.
struct SPluginModul {
    std::string kennung;    // stable identifier kept in the settings (the LV2 URI)
    std::string name;       // display name
    std::string hersteller; // maker's name, may be empty

    bool operator==(const SPluginModul&) const = default;
};

// One input control of a plug-in, as a generic editor shows it.
struct SPluginRegler {
    std::string symbol; // stable within the plug-in
    std::string name;
    std::string einheit; // unit symbol, empty when none
    float minimum = 0.0f;
    float maximum = 1.0f;
    float standard = 0.0f;
    bool schalter = false;                             // on/off
    bool ganzzahl = false;                             // whole numbers only
    bool logarithmisch = false;                        // the slider works best on a log scale
    std::vector<std::pair<float, std::string>> stufen; // named values, when the plug-in lists any
};

// One running plug-in. It always takes and gives two channels; a mono plug-in
// runs once per channel with the same controls and state.
//
// Threads: the constructor (through SPluginWirt::erzeuge), zustand,
// ladeZustand and the destructor belong to the main thread; prozess to one
// audio thread. zustand may run while prozess runs (LV2 lets a save run
// alongside the audio); the owner makes sure that prozess never runs at the
// same time as ladeZustand or the destructor. wert and setzeWert may be
// called from any thread at any time; a new value takes effect at the next
// block.
class SPluginInstanz {
public:
    virtual ~SPluginInstanz() = default;
    SPluginInstanz(const SPluginInstanz&) = delete;
    SPluginInstanz& operator=(const SPluginInstanz&) = delete;

    virtual const std::string& kennung() const noexcept = 0;
    virtual float fs() const noexcept = 0;
    virtual int maxBlock() const noexcept = 0;

    // The input controls, in the plug-in's port order; fixed for the object's life.
    virtual const std::vector<SPluginRegler>& regler() const noexcept = 0;
    virtual float wert(int regler) const noexcept = 0;
    virtual void setzeWert(int regler, float wert) noexcept = 0;

    // Renders n frames (1...maxBlock) from ein into aus; the buffers must not
    // overlap. False when nothing usable was written (aus is then undefined).
    // Never allocates, locks, throws or logs.
    virtual bool prozess(const float* einL, const float* einR, float* ausL, float* ausR, int n) noexcept = 0;

    // The complete state (controls and the plug-in's own data) as bytes that
    // ladeZustand reads back on any later run; none when it cannot be written.
    virtual std::optional<std::vector<std::uint8_t>> zustand() = 0;
    // Restores such bytes. False, and nothing changed, when they do not read
    // or belong to another plug-in.
    virtual bool ladeZustand(std::span<const std::uint8_t> bytes) = 0;

protected:
    SPluginInstanz() = default;
};

// The plug-in host. Main thread only.
class SPluginWirt {
public:
    virtual ~SPluginWirt() = default;

    // Installed effect plug-ins with one or two audio inputs and as many
    // outputs, whose required features the host offers.
    virtual std::vector<SPluginModul> katalog() = 0;
    // The catalogue entry of one plug-in, without reading the whole catalogue.
    virtual std::optional<SPluginModul> modul(const std::string& kennung) = 0;

    struct Ergebnis {
        std::unique_ptr<SPluginInstanz> instanz; // none on failure
        std::string fehler;                      // why, in German, when instanz is none
        bool fehlt = false;                      // the plug-in is not installed (any more)
    };
    // Instantiates and activates the plug-in for the given rate and largest block.
    virtual Ergebnis erzeuge(const std::string& kennung, float fs, int maxBlock) = 0;
};
