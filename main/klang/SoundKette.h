#pragma once

#include "main/einstellungen/SEinstellung.h"
#include "main/klang/SBegrenzer.h"
#include "main/klang/SFilter.h"
#include "main/klang/SRueckweg.h"
#include "main/klang/STaktErkenner.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class SEffekt;

// Turns one planar stereo stream and one sound setting into processed sound:
// input guard and meter, pre-gain ramp, ten equaliser bands, bass and treble
// shelves, effects, volume and balance ramp, limiter (or hard clip), output
// guard and meter, the mixing desk's recording tap, and the 16-band spectrum.
//
// Threads: construction, setze, setzeSpektrumAn and the destructor on the
// main thread; bearbeite on one audio thread. setze builds a complete state
// (designs, gains, the effect list with its parameters, new effect objects)
// and posts it in a one-place mailbox; bearbeite takes the newest one with
// one atomic exchange at the start of a block and hands the one it replaced
// back through a lock-free return path. The main side frees returned and
// never-taken states, so no effect object is released on the audio thread.
// bearbeite never waits and never loses a block: without a new state it
// plays with the one it has. Gain, balance and pre-gain ramp over the block
// after a change; equaliser and shelf coefficients move over the block while
// the filters keep their state; a changed list of running effects is
// cross-faded through the dry sound (15 ms out, 15 ms in).
// Meters and spectrum are read lock-free.
class SoundKette {
public:
    static constexpr int maxBloecke = 8192;
    static constexpr float decke = 0.944f;
    static constexpr int spektrumBaender = 16;
    // Exponent of the volume curve (1 linear, 2 default, 3 fine); written by
    // the app options on the main thread, used by the next setze.
    static inline std::atomic<float> kurvenExponent{2.0f};
    // The automatic pre-gain is computed; nothing switches it off.
    static inline std::atomic<bool> autoVorverstaerkung{true};

    explicit SoundKette(float fs, float begrenzerDecke = decke, double vorausMs = 6.0);
    ~SoundKette();
    SoundKette(const SoundKette&) = delete;
    SoundKette& operator=(const SoundKette&) = delete;
    SoundKette(SoundKette&&) = delete;
    SoundKette& operator=(SoundKette&&) = delete;

    // Main thread; never fails. Values out of range are brought into range.
    void setze(const SEinstellung& e);
    // Main thread: frees the states (and the effects only they held) that the
    // audio side has given back. setze does it too; the owner calls it on its
    // tick, so that a removed effect does not outlive its removal for long.
    void aufraeumen() noexcept;

    // Audio thread; in place, at most maxBloecke frames (more are left as they are).
    void bearbeite(float* l, float* r, int n) noexcept;

    float fs() const noexcept { return fs_; }
    float spitzeEin() const noexcept { return spitzeEin_.load(std::memory_order_relaxed); }
    float spitzeAus() const noexcept { return spitzeAus_.load(std::memory_order_relaxed); }
    // The spectrum is worked out while switched on and switched on or read
    // within the last second of audio: with nobody looking it rests, and the
    // next look finds it as it was and fresh from the next block on.
    float spektrum(int band) const noexcept;
    std::array<float, spektrumBaender> spektrumKopie() const noexcept;
    bool spektrumAn() const noexcept { return spektrumAn_.load(std::memory_order_relaxed); }
    void setzeSpektrumAn(bool an) noexcept {
        if (an) spektrumGelesen_.store(frames_.load(std::memory_order_relaxed), std::memory_order_relaxed);
        spektrumAn_.store(an, std::memory_order_relaxed);
    }
    // Scratch area of the route's callback: left half, then right half.
    float* puffer() noexcept { return puffer_.get(); }
    int aufnahmeKanal() const noexcept { return aufnahmeKanal_.load(std::memory_order_relaxed); }
    int latenzWerte() const noexcept { return begrenzer2_.latenz(); }
    // Deepest limiter reduction in dB since the last call; resets it.
    double holeMaxAbsenkungDB() noexcept { return begrenzer2_.holeMaxAbsenkungDB(); }
    // Main thread: the effect objects of the current list, in order.
    std::vector<std::shared_ptr<SEffekt>> effekteFuerPruefung() const;
    // Main thread: the setting last applied (brought into range).
    const SEinstellung& plan() const noexcept { return plan_; }

private:
    friend struct SoundKetteTestZugang;

    struct Eintrag {
        SUUID id;
        SEffektArt art;
        std::shared_ptr<SEffekt> objekt;
    };
    static constexpr int stufen = 12;

    // Everything bearbeite needs from one setting, built on the main thread
    // and not changed once posted.
    struct Stand {
        struct Werte {
            SEffekt* objekt;
            std::array<float, 4> p;
        };
        // Ten equaliser bands, then bass and treble shelf; a stage that is
        // off holds the identity.
        std::array<SFilter::K, stufen> ziel{};
        std::vector<Werte> werte;                     // every entry's parameters, in list order
        std::vector<SEffekt*> laufend;                // those that run, in order
        std::vector<std::shared_ptr<SEffekt>> halter; // keeps the objects alive while a block may use them
        int latenz = 0;                               // of the running effects together, at most 50 ms
        float gainZiel = 1.0f, balL = 1.0f, balR = 1.0f, vorZiel = 1.0f;
        bool begrenzer = true;
    };

    void uebernimm(const Stand& s) noexcept;
    void filtere(const Stand& s, float* l, float* r, int m) noexcept;
    void analysiere(const float* l, const float* r, int m) noexcept;

    const float fs_;
    std::atomic<int> aufnahmeKanal_{-1};

    // Main side.
    SEinstellung plan_;
    std::vector<Eintrag> effekte_;
    const Stand* neuester_ = nullptr; // the last posted state; alive until a newer one is posted

    // Hand-over.
    // Between two setze calls the audio side gives back at most three states
    // (two taken, one faded out), so the return path is never full in
    // practice; were it full, the audio side would keep its state a block
    // longer.
    std::atomic<Stand*> postfach_{nullptr};
    SRueckweg<Stand, 8> rueckweg_;

    // Audio side.
    Stand* aktiv_ = nullptr;
    bool gelaufen_ = false;
    std::array<SBiquad, stufen> stufeL_{}, stufeR_{};
    float gain_ = 1.0f;
    float balL_ = 1.0f, balR_ = 1.0f;
    float vor_ = 1.0f;
    SBegrenzer begrenzer2_;
    std::atomic<std::int64_t> block_{0}; // serial of the block being processed
    std::atomic<float> spitzeEin_{0.0f};
    std::atomic<float> spitzeAus_{0.0f};
    std::unique_ptr<float[]> puffer_;
    std::unique_ptr<float[]> wl_;
    std::unique_ptr<float[]> wr_;
    std::unique_ptr<float[]> trockenL_, trockenR_; // the effects' input while the list changes
    float nass_ = 1.0f;                            // share of the effects' output
    const float nassSchritt_;                      // its change per frame: 15 ms from 0 to 1
    Stand* ausgehend_ = nullptr;                   // a replaced state whose list still fades out
    int halten_ = 0;                               // frames the new list waits before it fades in
    std::array<std::atomic<float>, spektrumBaender> spektrum_{};
    std::array<SBiquad, spektrumBaender> analyse_{};
    std::array<float, spektrumBaender> analyseHuellkurve_{};
    std::atomic<bool> spektrumAn_{false};
    std::atomic<std::int64_t> frames_{0};                  // processed, for the spectrum's rest
    mutable std::atomic<std::int64_t> spektrumGelesen_{0}; // frames_ at the last look
    STaktTeiler taktTeiler_; // the beat effects' trackers share what they track alike
};
