#pragma once

#include "plattform/audio/AudioSystem.h"
#include "plattform/audio/AudioZuordnung.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A synthesised signal that a simulated process plays (stereo, both channels alike).
struct SimSignal {
    enum class Form { stille, sinus, rauschen, schleife };
    Form form = Form::sinus;
    float frequenz = 440.0f; // Hz, for sinus
    float pegel = 0.25f;     // peak amplitude; for schleife the factor on the samples
    // For schleife: mono samples at the system's rate, played in a loop from
    // `versatz` on (the showcase music). Shared, never changed once given.
    std::shared_ptr<const std::vector<float>> proben;
    std::size_t versatz = 0;
};

struct SimProzess {
    std::int32_t pid = 0;
    std::string programmId;
    std::string name;
    SimSignal signal;
    bool spielt = true;
    bool nimmtAuf = false;
    // The device the process plays on by itself; empty = the default output.
    std::string ausgabeUID{};
    // The binary's name the process gives as a client; when empty, programmId
    // is the application id it claims.
    std::string binaer{};
    // Properties its streams carry besides their media.class, as the
    // application sets them (media.role, media.name, …). It has a playback
    // stream, and a recording one while it records.
    AudioZuordnung::Eigenschaften strom{};
};

// An audio system in memory: devices, processes and defaults that tests and
// the showcase mode script, routes that are pumped by a worker thread
// (starteTakt) or stepped by the caller (schritt), and failures injected at
// each stage of a route's start or into a running route.
//
// Devices are shaped as on PipeWire: nodes (an output is an Audio/Sink node,
// a microphone an Audio/Source node) that belong to a card by device.id, and
// a card's output and microphone become one device through the same rules the
// PipeWire system uses (AudioZuordnung). Defaults name nodes, as PipeWire's
// default metadata does.
//
// Events are queued and delivered by zustellen() on the calling thread, or
// handed to the Zusteller when one is set (a controller passes one that posts
// to its main thread).
class SimAudioSystem final : public AudioSystem {
public:
    explicit SimAudioSystem(double abtastrate = 48000);
    ~SimAudioSystem() override;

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
    // Models PipeWire's waiting room: a process started while the rules hold
    // its id plays nothing and loses nothing until a route takes it or it is
    // let go; one with a device rule plays there. There is no time limit.
    void setzeStromVorgabe(StromVorgabe vorgabe) override;
    void wartendeFreigeben() override;
    bool verbunden() const override;
    std::uint64_t abbrueche() const override;
    void setzeBeobachter(Beobachter beobachter) override;

    // --- Script: devices. A device as a card would bring it: an output node
    // named by the UID and, for a device with both sides, a microphone node of
    // the same card (a virtual device with both sides is one duplex node).
    // Its kind and form factor become the card's device.bus, device.api and
    // device.form-factor. A device with a UID already present replaces it (new
    // ids). Devices without a channel count get two. Returns the id of the
    // node that the device is listed by.
    std::uint32_t steckeEin(AudioGeraet geraet);
    // One node as PipeWire announces it (media.class, node.name, node.description,
    // device.id, audio.rate, audio.channels, …), with the properties of its card
    // when `karte` is given (they are kept per device.id). A node of the same
    // name is replaced. Returns its id.
    std::uint32_t steckeKnotenEin(AudioZuordnung::Eigenschaften props,
                                  AudioZuordnung::Eigenschaften karte = {});
    // Removes a device, with every node of its card (a headset's microphone
    // goes with it); a default that pointed at it falls to the first device
    // node of that side.
    bool ziehe(const std::string& uid);
    // Removes one node alone (a card that drops its microphone profile).
    bool zieheKnoten(const std::string& name);
    void setzeVerbunden(bool verbunden);

    // --- Script: processes. Returns the process's object.
    std::uint32_t starteProzess(SimProzess prozess);
    bool beendeProzess(std::uint32_t objekt);
    // The server learns more about a process (its client's properties
    // change); the object and what it plays stay.
    bool aendereProzess(std::uint32_t objekt, SimProzess prozess);
    bool setzeSpielt(std::uint32_t objekt, bool spielt);
    bool setzeNimmtAuf(std::uint32_t objekt, bool nimmtAuf);

    // --- Script: failures. The stage fails with the status on every start until cleared.
    void setzeFehler(AudioFehler::Stufe stufe, std::int32_t status);
    void loescheFehler();
    // The running route that takes the process fails, as when PipeWire puts a
    // route's node into its error state or removes it: the route is gone
    // without a stop (laeuft() false, the callback never runs again) and the
    // process plays directly. False when no running route takes it.
    bool wegFaelltAus(std::uint32_t objekt);
    // The process's links are removed by hand (on: it plays into nothing,
    // neither through its route nor directly), or made again.
    bool trenne(std::uint32_t objekt, bool getrennt);

    // --- Driving. One step plays `frames` frames: every playing process's signal,
    // heard directly on its device or through its running route, whose callback
    // gets blocks of the route's buffer size.
    void schritt(std::uint32_t frames);
    // A worker thread that steps `quantum` frames in real time until stoppeTakt().
    void starteTakt(std::uint32_t quantum = 512);
    void stoppeTakt();

    // --- Events.
    using Zusteller = std::function<void(std::function<void()>)>;
    void setzeZusteller(Zusteller zusteller);
    // Delivers queued events on this thread; returns how many.
    std::size_t zustellen();

    // --- Observing what devices play. Recording collects interleaved stereo.
    void nimmAuf(const std::string& uid, bool an);
    std::vector<float> mitschnitt(const std::string& uid);
    // Names of the objects the running routes hold ("Pelinklang " + name); a
    // route that only moves the streams holds none.
    std::vector<std::string> wegObjekte() const;
    double abtastrate() const { return rate_; }

private:
    friend class SimWeg;
    struct Knoten {
        std::uint32_t id = 0;
        AudioZuordnung::Eigenschaften props;
        std::string name; // node.name
        std::vector<float> lautAus, lautEin;
        bool stummAus = false, stummEin = false;
        std::vector<float> mischL, mischR; // this step's mix
        bool aufnahme = false;
        std::vector<float> aufgenommen;
    };
    struct Prozess {
        SimProzess info;
        double phase = 0;
        std::uint32_t zufall = 1;
        std::size_t lesePos = 0;   // for schleife
        std::vector<float> puffer; // this step's signal
        bool wartet = false;       // held in the waiting room
        bool gemeldet = false;     // prozesse() reported it while it waits
        std::string vorgabeZiel;   // the device a rule sent it to
        bool abgetrennt = false;   // its links were removed: it plays into nothing
    };
    struct WegZustand;

    void melde(AudioEreignis e); // caller holds mutex_
    void meldeAusserhalb();      // hands collected events on, without mutex_
    // The node of that name.
    Knoten* finde(const std::string& name);
    const Knoten* finde(const std::string& name) const;
    // The device nodes for the shared device rules.
    std::vector<AudioZuordnung::GeraeteKnoten> geraeteKnoten() const;
    // The node that carries one side of a device, if it has that side.
    Knoten* seite(const std::string& uid, AudioRichtung richtung);
    const Knoten* seite(const std::string& uid, AudioRichtung richtung) const;
    std::string ersatzStandard(bool ausgang) const;
    // Adds or replaces a node; the caller holds mutex_ and reports the change.
    std::uint32_t neuerKnoten(AudioZuordnung::Eigenschaften props, std::size_t stelle);
    void standardsNachholen();
    void entferneWeg(WegZustand* w);

    const double rate_;
    mutable std::mutex mutex_;
    std::vector<Knoten> knoten_;
    std::map<std::string, AudioZuordnung::Eigenschaften> karten_; // by device.id
    std::uint32_t naechsteKarte_ = 1;
    std::map<std::uint32_t, Prozess> prozesse_;
    std::vector<WegZustand*> wege_; // running routes
    std::string standardAus_, standardEin_;
    bool verbunden_ = true;
    std::uint64_t abbrueche_ = 0;
    std::uint32_t naechsteId_ = 100;
    std::uint32_t naechstesObjekt_ = 1;
    std::map<AudioFehler::Stufe, std::int32_t> fehler_;
    StromVorgabe vorgabe_;

    std::mutex ereignisMutex_;
    std::vector<AudioEreignis> offen_;
    std::vector<AudioEreignis> gesammelt_; // collected under mutex_, handed out after unlocking
    Beobachter beobachter_;
    Zusteller zusteller_;

    std::thread takt_;
    std::mutex taktMutex_;
    std::condition_variable taktSignal_;
    bool taktEnde_ = false;
};
