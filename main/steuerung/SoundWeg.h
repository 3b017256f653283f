#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AudioSystem;
class AudioWeg;
struct WegAuftrag;
class SoundKette;

// One program's route: its processes' sound is taken out of the mix, runs
// through the route's own chain and plays on the output device and every
// further device of a group. Made, started and stopped on the main thread;
// the chain runs on the audio system's real-time thread.
class SoundWeg {
public:
    // Frames per block asked of the audio system for new routes (64…4096,
    // written by the app options on the main thread).
    static inline std::atomic<std::uint32_t> pufferGroesse{512};

    struct Fehler {
        enum class Art { abgriff, sammelgeraet, ioProc, start };
        Art art = Art::abgriff;
        std::int32_t status = 0;
        // The German message shown as the program's route status.
        std::string beschreibung() const;
        bool operator==(const Fehler&) const = default;
    };

    // The rate a chain is built for on a device reporting `geraeteRate`:
    // the device's own within 8000…384000 Hz, else 48000.
    static float rateFuer(double geraeteRate);

    // Makes nothing in the audio system yet. Further devices equal to the
    // output device, and repeats among them, are dropped. With `nurVerschieben`
    // the route only sends the processes' streams to the output device, as if
    // the program had chosen it itself: no chain runs and no block is counted.
    SoundWeg(AudioSystem& audio, std::string name, std::vector<std::uint32_t> prozesse,
             std::string ausgabeUID, double geraeteRate, std::vector<std::string> zusatzUIDs = {},
             bool nurVerschieben = false);
    ~SoundWeg();
    SoundWeg(const SoundWeg&) = delete;
    SoundWeg& operator=(const SoundWeg&) = delete;

    // Asks the audio system for the route without waiting for it: routes
    // begun together come up together, and start() finishes each.
    void vorbereiten();
    // Builds and starts the route; nothing on a running one. On failure
    // everything made so far is gone again.
    std::optional<Fehler> start();
    // Safe at any time, any number of times; afterwards the chain no longer runs.
    void stop();
    // Stops these routes together, as stop() would each; the audio system
    // gives every program its output back before the routes' parts go.
    static void stoppeAlle(AudioSystem& audio, const std::vector<SoundWeg*>& wege);

    // The processes whose streams the route takes from now on; a running
    // route keeps playing what it has.
    void setzeProzesse(std::vector<std::uint32_t> prozesse);
    const std::vector<std::uint32_t>& prozesse() const { return prozesse_; }
    const std::string& ausgabeUID() const { return ausgabeUID_; }
    const std::vector<std::string>& zusatzUIDs() const { return zusatzUIDs_; }
    SoundKette& kette() { return *kette_; }
    const SoundKette& kette() const { return *kette_; }
    float fs() const { return fs_; }
    bool nurVerschieben() const { return nurVerschieben_; }
    bool laeuft() const;
    // Why it stopped running by itself (AudioWeg::ausfall); empty while it runs.
    std::string ausfall() const;
    // A playing stream of the program is not linked into the route (AudioWeg::empfaengt).
    bool empfaengt() const;
    // Blocks processed since creation; written by the audio thread only.
    std::uint64_t bloecke() const { return bloecke_->load(std::memory_order_relaxed); }

private:
    WegAuftrag auftrag() const;

    AudioSystem& audio_;
    std::string name_;
    std::vector<std::uint32_t> prozesse_;
    std::string ausgabeUID_;
    std::vector<std::string> zusatzUIDs_;
    bool nurVerschieben_;
    float fs_;
    std::unique_ptr<SoundKette> kette_;
    std::unique_ptr<std::atomic<std::uint64_t>> bloecke_;
    std::unique_ptr<AudioWeg> weg_;
    bool vorbereitet_ = false;
};
