#pragma once

#include "main/einstellungen/SEinstellung.h"
#include "main/klang/SBegrenzer.h"
#include "main/klang/SFilter.h"
#include "main/klang/SSperre.h"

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
// Threads: construction, setze and setzeSpektrumAn on the main thread;
// bearbeite on one audio thread. setze prepares designs and new effect
// objects without the lock, swaps them in under it and frees what it
// replaced after unlocking. bearbeite only tries the lock: a busy lock
// plays the block as silence. Meters and spectrum are read lock-free.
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

    // Main thread; never fails. Values out of range are brought into range.
    void setze(const SEinstellung& e);

    // Audio thread; in place, at most maxBloecke frames (more are left as they are).
    void bearbeite(float* l, float* r, int n) noexcept;

    float fs() const noexcept { return fs_; }
    float spitzeEin() const noexcept { return spitzeEin_.load(std::memory_order_relaxed); }
    float spitzeAus() const noexcept { return spitzeAus_.load(std::memory_order_relaxed); }
    float spektrum(int band) const noexcept;
    std::array<float, spektrumBaender> spektrumKopie() const noexcept;
    bool spektrumAn() const noexcept { return spektrumAn_.load(std::memory_order_relaxed); }
    void setzeSpektrumAn(bool an) noexcept { spektrumAn_.store(an, std::memory_order_relaxed); }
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

    void analysiere(const float* l, const float* r, int m) noexcept;

    const float fs_;
    std::atomic<int> aufnahmeKanal_{-1};
    SSperre sperre_;
    SEinstellung plan_;
    std::array<SBiquad, 20> eq_{};
    std::array<SBiquad, 4> regal_{};
    std::array<int, 10> aktivBaender_{};
    int anzahlAktiv_ = 0;
    std::vector<Eintrag> effekte_;
    std::vector<SEffekt*> effekteLaufend_;
    float gain_ = 1.0f, gainZiel_ = 1.0f;
    float balL_ = 1.0f, balR_ = 1.0f;
    bool regalAktiv_ = false;
    bool begrenzer_ = true;
    float vor_ = 1.0f, vorZiel_ = 1.0f;
    SBegrenzer begrenzer2_;
    std::atomic<std::int64_t> block_{0}; // serial of the block being processed
    std::atomic<float> spitzeEin_{0.0f};
    std::atomic<float> spitzeAus_{0.0f};
    std::unique_ptr<float[]> puffer_;
    std::unique_ptr<float[]> wl_;
    std::unique_ptr<float[]> wr_;
    std::array<std::atomic<float>, spektrumBaender> spektrum_{};
    std::array<SBiquad, spektrumBaender> analyse_{};
    std::array<float, spektrumBaender> analyseHuellkurve_{};
    std::atomic<bool> spektrumAn_{false};
};
