#pragma once

#include "plattform/ausgabe/AudioAusgabe.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AudioSystem;
class SPlayerMischer;
enum class AudioEreignis;

// Plays the two-deck mixer through an output device: one output stream at
// the player's rate whose render callback asks the mixer for the next
// frames. Lists the output devices, plays on a chosen one (by UID) or on the
// system's default output, and rebuilds itself when the system's output
// changes, telling its owner through onGeraetGeaendert.
//
// Threads: everything on the main thread; the stream's render thread only
// calls the mixer's render and counts frames. The audio system's events
// reach every live output through meldeAllen(), which the program connects
// to its device list (the system itself has one observer: the device list).
class SPlayerAusgabe {
public:
    struct Geraet {
        std::uint32_t id = 0;
        std::string uid;
        std::string name;
        bool operator==(const Geraet&) const = default;
    };

    struct Fehler {
        enum class Art { startFehlgeschlagen, geraetUnbekannt, keineAusgabe };
        Art art = Art::startFehlgeschlagen;
        std::string text; // with startFehlgeschlagen
        // The error's textual form as the messages show it.
        std::string beschreibung() const;
        bool operator==(const Fehler&) const = default;
    };

    using StromBau = std::function<std::unique_ptr<AudioAusgabe>()>;

    // No cycle of its own (AudioAusgabe::Format::block 0): the stream runs at
    // the graph's, the server's default (1024 frames) unless the user or
    // another program asks for less. A wish of its own would make the whole
    // graph, every program and device in it, wake as often. The mix is the
    // same at any cycle (the mixer keeps its chain's blocks on a grid of its
    // own). The headphone stream asks nothing either, so starting it leaves
    // the graph's cycle as it is.
    static constexpr int block = 0;

    // The program's audio system and the maker of output streams; the
    // type-level device queries use this system.
    static void setzeUmgebung(AudioSystem* system, StromBau bau);
    // Passes an event of the audio system to every live output.
    static void meldeAllen(AudioEreignis e);

    // Uses the program's environment; nothing starts. A mixer given by
    // reference must outlive the output (destroying the output stops it).
    explicit SPlayerAusgabe(SPlayerMischer& mischer);
    explicit SPlayerAusgabe(std::shared_ptr<SPlayerMischer> mischer);
    // With an audio system and a stream maker of their own (tests, the simulated output).
    SPlayerAusgabe(SPlayerMischer& mischer, AudioSystem* system, StromBau bau);
    SPlayerAusgabe(std::shared_ptr<SPlayerMischer> mischer, AudioSystem* system, StromBau bau);
    ~SPlayerAusgabe();
    SPlayerAusgabe(const SPlayerAusgabe&) = delete;
    SPlayerAusgabe& operator=(const SPlayerAusgabe&) = delete;

    // Devices with output channels, in the system's order; empty without a system.
    static std::vector<Geraet> geraete();
    static std::optional<Geraet> standardGeraet();
    static std::optional<Geraet> geraet(const std::string& uid);
    std::vector<Geraet> geraeteHier() const;

    std::optional<Fehler> starten();
    void stoppen();
    // None plays on the system's default output. An unknown UID changes nothing.
    std::optional<Fehler> setzeGeraet(std::optional<std::string> uid);
    // An event of the audio system. Repeated events are harmless: only a
    // changed default output, a vanished device or an ended stream rebuild.
    void ereignis(AudioEreignis e);

    bool laeuft() const noexcept { return laeuft_; }
    const std::optional<std::string>& geraeteUID() const noexcept { return geraeteUID_; }
    std::function<void(const std::string&)> onGeraetGeaendert;
    std::int64_t gerechnet() const noexcept { return quelle_.gerechnet.load(std::memory_order_relaxed); }
    std::int64_t aufrufe() const noexcept { return quelle_.aufrufe.load(std::memory_order_relaxed); }
    // The stream (the simulated one in tests); none while stopped.
    AudioAusgabe* strom() const noexcept { return strom_.get(); }

private:
    struct Quelle final : AudioAusgabe::Quelle {
        SPlayerMischer* mischer = nullptr;
        std::shared_ptr<SPlayerMischer> halter;
        std::atomic<std::int64_t> gerechnet{0};
        std::atomic<std::int64_t> aufrufe{0};
        void fuellen(float* l, float* r, int n) noexcept override;
    };

    static std::vector<Geraet> liste(const AudioSystem* system);
    static std::optional<Geraet> standard(const AudioSystem* system);
    static std::optional<Geraet> suche(const AudioSystem* system, const std::string& uid);
    void abbauen();
    void neuStart(const std::string& meldung);
    void melde(const std::string& text);

    AudioSystem* system_;
    StromBau bau_;
    Quelle quelle_;
    std::unique_ptr<AudioAusgabe> strom_;
    std::optional<std::string> geraeteUID_;
    std::string standardBeimStart_; // the default output the stream was started on
    bool laeuft_ = false;
};
