#pragma once

#include "main/klang/SEffekt.h"

#include <atomic>
#include <memory>
#include <span>

// Base of the AI effects (karaoke, voice only, beat pause, drums only, voice
// reverb). Each owns a classic fallback made at construction with the same
// rate, hands it every parameter list, and runs it on any block for which no
// separated stems are available. The separation engine lives above the sound
// chain; until it reports that it can run (kiMoeglich), every block takes the
// fallback, and the kinds without one pass the sound unchanged.
//
// Threads: as SEffekt. kiMoeglich is written by the separation side and read
// on the audio thread.
class SKIEffektBasis : public SEffekt {
public:
    // Mirror of the separation pool's "can run now".
    static inline std::atomic<bool> kiMoeglich{false};

    bool blendetEin() const noexcept override { return true; }
    bool laeuftImmerMit() const noexcept override { return kiMoeglich.load(std::memory_order_relaxed); }

    void setze(std::span<const float> werte) noexcept override;
    void prozess(float* l, float* r, int n) noexcept override;

    const SEffekt* klassisch() const noexcept { return klassisch_.get(); }

protected:
    SKIEffektBasis(float fs, std::unique_ptr<SEffekt> klassisch) noexcept;

private:
    std::unique_ptr<SEffekt> klassisch_;
};

class SKIKaraoke final : public SKIEffektBasis {
public:
    explicit SKIKaraoke(float fs);
};

class SKINurStimme final : public SKIEffektBasis {
public:
    explicit SKINurStimme(float fs);
};

class SKIBeatPause final : public SKIEffektBasis {
public:
    explicit SKIBeatPause(float fs);
};

class SKINurSchlagzeug final : public SKIEffektBasis {
public:
    explicit SKINurSchlagzeug(float fs);
};

class SKIStimmenHall final : public SKIEffektBasis {
public:
    explicit SKIStimmenHall(float fs);
};
