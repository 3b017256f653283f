#pragma once

#include "plattform/audio/AudioSystem.h"

#include <memory>

// The audio system on PipeWire. Runs its own PipeWire thread loop; every call
// locks it briefly, so any thread but a route's real-time thread may call.
// Observers are called, queued, on the thread that created the system (the
// Qt main thread; it needs a running Qt event loop to see them); set the
// observer on that thread too. Routes must be destroyed before the system.
//
// Devices are the Audio/Sink, Audio/Source and Audio/Duplex nodes; defaults
// come from WirePlumber's "default" metadata; a process is every client
// process with audio streams, keyed by its pid; the clients are every
// connected process, streams or not, as the registry announces them. A route is one sink node of
// ours ("Pelinklang " + name) that the application's streams are moved onto,
// whose real-time process runs the callback and plays into one stream per
// target device. Everything a route makes is owned by our connection, so it
// vanishes with the program.
class PipeWireAudioSystem final : public AudioSystem {
public:
    // Connects to the user's PipeWire. Without a server the system stays empty
    // and verbunden() is false.
    PipeWireAudioSystem();
    ~PipeWireAudioSystem() override;

    std::vector<AudioGeraet> geraete() const override;
    std::string standardAusgang() const override;
    std::string standardEingang() const override;
    bool setzeStandard(AudioRichtung richtung, const std::string& uid) override;
    std::optional<std::vector<float>> lautstaerken(const std::string& uid,
                                                   AudioRichtung richtung) const override;
    bool setzeLautstaerken(const std::string& uid, AudioRichtung richtung,
                           const std::vector<float>& werte) override;
    std::optional<bool> stumm(const std::string& uid, AudioRichtung richtung) const override;
    bool setzeStumm(const std::string& uid, AudioRichtung richtung, bool stumm) override;
    std::vector<AudioProzess> prozesse() const override;
    std::vector<AudioKlient> klienten() const override;
    std::unique_ptr<AudioWeg> weg(WegAuftrag auftrag) override;
    void wegeBeenden(const std::vector<AudioWeg*>& wege) override;
    void setzeStromVorgabe(StromVorgabe vorgabe) override;
    void wartendeFreigeben() override;
    bool verbunden() const override;
    std::uint64_t abbrueche() const override;
    void setzeBeobachter(Beobachter beobachter) override;

    // Makes a null sink of this connection's own, a device named `name`
    // (its UID) and shown as `beschreibung`, that is never the default. It
    // lives until senkeEntfernen or the end of the connection. Its UID once
    // the device list holds it; none when the server refused it.
    std::optional<std::string> senkeAnlegen(const std::string& name, const std::string& beschreibung);
    void senkeEntfernen(const std::string& name);

    // Waits until the server has answered everything asked so far (at most
    // `ms` milliseconds); false when it did not.
    bool synchronisieren(int ms = 5000);

    struct Kern;

private:
    std::unique_ptr<Kern> k_;
};
