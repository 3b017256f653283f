#pragma once

#include "main/einstellungen/SEinstellung.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SoundKette;

// The showcase music: three short loops synthesised once, fed 800 frames at a
// time through one chain per playing showcase program, set with that
// program's effective setting. The processed sound goes nowhere; the chains'
// meters and spectra stand in for real routes while showcase mode is on.
//
// Threads: everything on the main thread. The owner's clock calls
// vergangen() with the time that really passed (a timer's interval is only a
// wish: 1000 / 60 ms rounds to 16 ms, which would run the loops 4 % fast); the
// chains are only ever processed by tick().
// tick() allocates nothing once every chain has its setting (the setting
// is only re-applied when it changes).
class SoundDemoMusik {
public:
    static constexpr double rate = 48000.0;
    static constexpr int block = 800;
    static constexpr int baender = 16;

    struct Schleife {
        double bpm;
        int takte;
        double grundton; // Hz
        std::vector<double> melodie;
    };
    // The three loops, in the order of quellen().
    static const std::vector<Schleife>& tabelle();
    // One loop: `takte` bars of four beats, mono samples in −1…1 at `rate`.
    static std::vector<float> schleife(double bpm, int takte, double grundton,
                                       const std::vector<double>& melodie);

    // Gain and loop offset of the showcase program at list index m.
    static float verstaerkung(int m) noexcept;
    static std::size_t versatzFuer(int m) noexcept { return std::size_t(m) * 9731u; }
    // Fills n frames of one program's block from its loop at `start`
    // (wrapping); right = left × 0.94 for odd m. Allocation-free.
    static void lies(const std::vector<float>& quelle, std::size_t start, int m, float* l, float* r,
                     int n) noexcept;

    // The effective setting of a program, as the controller would route it.
    using Wirksam = std::function<SEinstellung(const std::string&)>;
    // One showcase program: its id and whether it plays.
    struct Programm {
        std::string id;
        bool spielt = false;
    };

    // `an` is the showcase flag; `programme` the showcase list in order.
    SoundDemoMusik(bool an, std::vector<Programm> programme, Wirksam wirksam = {});
    ~SoundDemoMusik();
    SoundDemoMusik(const SoundDemoMusik&) = delete;
    SoundDemoMusik& operator=(const SoundDemoMusik&) = delete;

    // The shared instance for the showcase content of this process.
    static SoundDemoMusik& gemeinsam();
    // Replaces the source of effective settings (the controller sets it).
    void setzeWirksam(Wirksam wirksam) { wirksam_ = std::move(wirksam); }

    // Synthesises the loops (once) and makes the chains. Returns true when it
    // started now: the caller then runs tick() 60 times a second. Does
    // nothing (false) outside showcase mode or when already started.
    bool starten();
    bool gestartet() const { return gestartet_; }
    // Feeds the next block of every playing program through its chain.
    void tick();
    // Runs as many blocks as `sekunden` of real time hold at `rate`; the
    // remainder waits for the next call. After a stall (a busy main thread)
    // at most `nachholen` blocks are made up.
    static constexpr int nachholen = 4;
    void vergangen(double sekunden);
    // Blocks fed since the start.
    std::uint64_t bloecke() const { return bloecke_; }

    // Output peak of a program's last block; 0 without a chain.
    float pegel(const std::string& id) const;
    // A program's 16 analyser bands; none without a chain.
    std::optional<std::array<float, baender>> spektrum(const std::string& id) const;
    // Per band the largest level over all chains, never below 0.
    std::array<float, baender> spektrumGesamt() const;

    const std::vector<std::shared_ptr<const std::vector<float>>>& quellen() const { return quellen_; }
    std::size_t zeiger() const { return zeiger_; }
    // The chain of a program, for inspection; null without one.
    const SoundKette* kette(const std::string& id) const;

private:
    struct Kanal {
        int index;
        std::string id;
        std::unique_ptr<SoundKette> kette;
        std::optional<SEinstellung> stand;
    };

    const bool an_;
    const std::vector<Programm> programme_;
    Wirksam wirksam_;
    bool gestartet_ = false;
    std::vector<std::shared_ptr<const std::vector<float>>> quellen_;
    std::vector<Kanal> kanaele_; // list order
    std::size_t zeiger_ = 0;
    std::uint64_t bloecke_ = 0;
    double offen_ = 0; // frames owed to real time, below one block
    std::vector<float> links_, rechts_;
};
