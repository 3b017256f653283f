#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The audio system as the per-application routing sees it: devices, default
// devices, volume and mute, the processes that play or record, and routes that
// take one application's sound out of the mix, run it through a callback and
// play it on chosen devices. Two implementations: PipeWire (the real one) and
// SimAudioSystem (in memory, for tests and the showcase mode).
//
// Threads: every call of AudioSystem and AudioWeg may come from any thread
// except the real-time thread of a route; observers are called on the main
// thread, queued (never from inside a call into the system). Nothing here
// reports errors except a route's start: an unknown device or a refused write
// gives a neutral value (empty, false, none).
//
// How the routing controller uses it: the device list re-reads geraete() and
// the two defaults on every AudioEreignis; a route object holds one AudioWeg
// made from the application's AudioProzess::objekt values, its target UIDs,
// the chain's rate and the buffer-size option, with a callback that runs the
// chain on AudioBlock (two channels in, two out) and counts its blocks; its
// start() result maps one to one onto the route's error cases (stage and
// status). The system itself has no notion of systemwide "system sounds":
// they play on the default output.

// Devices are named by their persistent UID; `id` is valid for the current
// call only (it changes when the device comes back). A device with both sides
// (a headset) is one entry; the audio system may keep its sides apart (on
// PipeWire two nodes of one card) and maps the UID to the side asked for.
struct AudioGeraet {
    std::uint32_t id = 0;
    std::string uid;
    std::string name;
    bool ausgang = false;
    bool eingang = false;
    // One of "Eingebaut", "Bluetooth", "USB", "Thunderbolt", "Bildschirm", "Virtuell", "Sonstige".
    std::string art;
    // Nominal sample rate in Hz; 0 when the device does not tell.
    double abtastrate = 0;
    // Number of channels whose volume can be set; 0 when unknown.
    std::uint32_t kanaele = 0;
    // The form factor as the audio server words it ("internal", "headset",
    // "headphone", "speaker", "tv", …); empty when it does not tell.
    std::string bauform{};

    bool operator==(const AudioGeraet&) const = default;
};

// One process that has audio streams. `objekt` stays the same for the life of
// the process and is what a route is given.
struct AudioProzess {
    std::uint32_t objekt = 0;
    std::int32_t pid = 0;
    // Flatpak or desktop-file id when the audio system knows one, else the
    // binary's name; empty when nothing is known.
    std::string programmId;
    // The application's own name for itself; may be empty.
    std::string name;
    bool spielt = false;   // an output stream runs now
    bool nimmtAuf = false; // an input stream records now (monitors of outputs do not count)
    // One of its streams, playing or recording, says it carries a call (on
    // PipeWire media.role "Communication" or "Phone").
    bool anrufRolle = false;
    // Ids of the devices the process is heard on (for a routed process the route's devices).
    std::vector<std::uint32_t> ausgabeGeraete;
    // The XDG icon name the application gives for itself; may be empty.
    std::string symbol;
    // UID of the output device the process's streams asked for themselves (a
    // player's own device menu, or the user moving them in a mixer); empty when
    // they play on the default. A route does not change it.
    std::string eigenesZiel;
    // Its sound goes into a route this audio system did not make (that of
    // another running copy of the program).
    bool fremderWeg = false;

    bool operator==(const AudioProzess&) const = default;
};

// One process connected to the audio server, whether or not it has streams
// now (the server knows it from the moment it connects until it leaves).
struct AudioKlient {
    // Names the connection; not reused while the audio system lives.
    std::uint64_t schluessel = 0;
    // Process id; 0 when the server was not told.
    std::int32_t pid = 0;
    // The application id the program claims or its sandbox gives (Flatpak,
    // desktop-file id); empty when none.
    std::string appId;
    // The process's binary name; may be empty.
    std::string binaer;
    // The application's own name for itself; may be empty.
    std::string name;

    bool operator==(const AudioKlient&) const = default;
};

enum class AudioRichtung { ausgang, eingang };

enum class AudioEreignis {
    geraete,         // a device came, went or changed
    standardAusgang, // the default output changed
    standardEingang, // the default input changed
    prozesse,        // a process began or ended a stream, or connected or left
    verbindung,      // the connection to the audio server came or went
};

// One block for a route's callback. Both sides are planar float channels; the
// output arrives zeroed, unless the route says its callback writes every
// sample itself (WegAuftrag::schreibtAlles). `frames` is 1 … AudioBlock::maxFrames.
struct AudioBlock {
    static constexpr std::uint32_t maxFrames = 8192;
    const float* const* ein = nullptr;
    std::uint32_t kanaeleEin = 0;
    float* const* aus = nullptr;
    std::uint32_t kanaeleAus = 0;
    std::uint32_t frames = 0;
};

// Runs on the real-time thread: it must not allocate, lock (try_lock only),
// throw, log or do I/O.
using WegVerarbeitung = std::function<void(const AudioBlock&)>;

struct WegAuftrag {
    // The application's display name; the route's objects are called "Pelinklang " + name.
    std::string name;
    // AudioProzess::objekt of every process whose sound the route takes, including
    // streams those processes open while the route runs.
    std::vector<std::uint32_t> prozesse;
    std::string ausgabeUID;
    // Further devices that play the same sound; entries equal to ausgabeUID and
    // repeated entries are ignored.
    std::vector<std::string> zusatzUIDs;
    // Rate at which the callback runs (the sound is converted to and from it).
    double abtastrate = 48000;
    // Frames per block asked of the audio system; it may choose another size
    // (PipeWire lets the route follow the application's and the graph's size).
    std::uint32_t puffer = 512;
    WegVerarbeitung verarbeitung;
    // The callback writes every output sample of every block: the output is
    // not zeroed before it, a pass over the block saved in each cycle.
    bool schreibtAlles = false;
    // Only send the processes' streams to ausgabeUID, as if the application
    // had chosen that device itself: nothing is made, the callback never runs
    // (bloecke() stays 0) and further devices are ignored. The processes are
    // then heard on that device.
    bool nurVerschieben = false;
};

struct AudioFehler {
    // The stage of a route's start that failed.
    enum class Stufe {
        abgriff,      // taking the processes' sound
        sammelgeraet, // the output side to the target devices
        verarbeitung, // registering the processing callback
        start,        // starting the running route
    };
    Stufe stufe = Stufe::abgriff;
    // Status code of the audio system (negative errno on PipeWire).
    std::int32_t status = 0;

    bool operator==(const AudioFehler&) const = default;
};

// One application's route. Made by AudioSystem::weg; holds nothing in the
// audio system until start(). Must not outlive its AudioSystem.
class AudioWeg {
public:
    virtual ~AudioWeg() = default;
    AudioWeg(const AudioWeg&) = delete;
    AudioWeg& operator=(const AudioWeg&) = delete;

    // Asks the audio system for the route's parts without waiting for them, so
    // that routes begun together come up together; start() then finishes the
    // route (and does all of it when this was not called).
    virtual void vorbereiten() {}
    // Builds the route and starts the callback; does nothing on a running route.
    // On failure everything made so far is removed again.
    virtual std::optional<AudioFehler> start() = 0;
    // Ends the route and gives the processes their own output back. Safe to call
    // at any time and any number of times; once it returns the callback never
    // runs again.
    virtual void stop() = 0;
    // From now on the route takes the streams of these processes (another
    // instance of the program came, one left). The streams it has play on
    // untouched; a new process's streams are taken as they come.
    virtual void setzeProzesse(std::vector<std::uint32_t> prozesse) = 0;
    // False once the route has ended, also without stop() when the connection
    // to the audio server broke or the server reports the route failed (a node
    // in its error state, one of its nodes removed). A route that gets no
    // cycles for a while (a busy machine, a paused application) still runs.
    virtual bool laeuft() const = 0;
    // Why the route stopped running by itself (its nodes were removed, a
    // stream of it failed, the connection broke); empty while it runs, after
    // stop() and when the layer cannot tell.
    virtual std::string ausfall() const { return {}; }
    // Callback calls since the last start, counted by the layer.
    virtual std::uint64_t bloecke() const = 0;
    // False while a stream of the route's processes plays (its node runs) but
    // is not linked into the route: it plays past it or into nothing. Silence
    // at a route that receives its streams is the program's own. A route
    // that only moves the streams receives nothing and says true.
    virtual bool empfaengt() const { return true; }

protected:
    AudioWeg() = default;
};

class AudioSystem {
public:
    virtual ~AudioSystem() = default;
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    // Every usable device, in the audio system's order; the program's own route
    // objects are never listed.
    virtual std::vector<AudioGeraet> geraete() const = 0;
    // UID of the default output or input; empty when there is none.
    virtual std::string standardAusgang() const = 0;
    virtual std::string standardEingang() const = 0;
    // Makes the device the default; false when it is unknown or has no such side.
    virtual bool setzeStandard(AudioRichtung richtung, const std::string& uid) = 0;

    // Volumes per channel on the user scale 0…1 (the cube root of the linear
    // amplitude, as desktop mixers show it); none when unknown.
    virtual std::optional<std::vector<float>> lautstaerken(const std::string& uid,
                                                           AudioRichtung richtung) const = 0;
    // One value sets every channel; otherwise one value per channel. Values are
    // clamped to 0…1; a value that is not finite refuses the write.
    virtual bool setzeLautstaerken(const std::string& uid, AudioRichtung richtung,
                                   const std::vector<float>& werte) = 0;
    virtual std::optional<bool> stumm(const std::string& uid, AudioRichtung richtung) const = 0;
    virtual bool setzeStumm(const std::string& uid, AudioRichtung richtung, bool stumm) = 0;

    // The processes that have audio streams now; the program's own routes are not among them.
    virtual std::vector<AudioProzess> prozesse() const = 0;
    // Every process connected to the audio server, streams or not, in a stable
    // order; kept up to date from the server's events, so cheap to ask.
    virtual std::vector<AudioKlient> klienten() const = 0;

    virtual std::unique_ptr<AudioWeg> weg(WegAuftrag auftrag) = 0;
    // Stops these routes together (the program quits, pauses, a call
    // begins), as stop() would each: every process is given its own output
    // back while its route still plays it, and the routes' parts go only once
    // the processes play there, so none falls silent in between however many
    // routes end. Waits for that: with a hundred routes some 20 s, at most a
    // minute.
    virtual void wegeBeenden(const std::vector<AudioWeg*>& wege) {
        for (auto* w : wege)
            if (w) w->stop();
    }

    // What becomes of a new playback stream the moment it appears, before the
    // session manager links it anywhere. Without it a program with a setting
    // would be heard unprocessed, at full level, on the default output until
    // its route is built.
    struct StromVorgabe {
        // Program ids (AudioProzess::programmId) whose new streams wait unheard,
        // losing nothing, until a route takes them or wartendeFreigeben() lets
        // them go.
        std::set<std::string> warten;
        // Every new stream waits, but those of `ausser` and `ziele`.
        bool alleWarten = false;
        std::set<std::string> ausser;
        // Program id to device UID: new streams are sent straight there.
        std::map<std::string, std::string> ziele;
        bool operator==(const StromVorgabe&) const = default;
    };
    virtual void setzeStromVorgabe(StromVorgabe vorgabe) { (void)vorgabe; }
    // Lets every waiting stream that prozesse() has reported and no route has
    // taken go on to its own output. Streams that wait too long (the caller
    // hangs) are let go by the system itself.
    virtual void wartendeFreigeben() {}

    // True while the audio server is reachable. After a break the system
    // reconnects by itself; AudioEreignis::verbindung reports both changes.
    virtual bool verbunden() const = 0;
    // How often the connection has broken so far, so that a break that began
    // and ended between two looks at verbunden() is still noticed.
    virtual std::uint64_t abbrueche() const { return 0; }

    // Called on the main thread for every change; replaces the previous observer.
    using Beobachter = std::function<void(AudioEreignis)>;
    virtual void setzeBeobachter(Beobachter beobachter) = 0;

protected:
    AudioSystem() = default;
};
