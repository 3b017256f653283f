#pragma once

#include "main/klang/SEffekt.h"
#include "main/klang/SFilter.h"

// Loudness measurement shared by the automatic level and the maximiser: a
// 100 Hz high-pass and a +4 dB shelf at 1.7 kHz per channel, then a slow
// (0.4 s) and a fast (50 ms) mean-square envelope.
struct SPegelMessung {
    SBiquad hpL, hpR, shL, shR;
    float langsam = 0.0f;
    float schnell = 0.0f;
    float kLangsam = 0.0f;
    float kSchnell = 0.0f;

    explicit SPegelMessung(float fs) noexcept;
    void messe(float l, float r) noexcept;
    // dB; the fast envelope counts 4 dB lower, so only clearly louder peaks
    // move the gain.
    float pegelDB() const noexcept;
};

// Automatic level: rides the gain toward a target loudness, raising slowly,
// lowering faster, and fast when far too loud. Below -55 dB the gain holds.
// Threads: constructor on the main thread; aktualisiere under the chain's
// lock; prozess on the audio thread.
class SAutoPegel final : public SEffekt {
public:
    static constexpr int schritt = 64;

    explicit SAutoPegel(float fs);

    void aktualisiere() noexcept override;
    void prozess(float* l, float* r, int n) noexcept override;

    float gainDB() const noexcept { return gainDB_; }
    float zielDB() const noexcept { return zielDB_; }
    float maxAnhebungDB() const noexcept { return maxAnhebungDB_; }
    float kFrei() const noexcept { return kFrei_; }

private:
    SPegelMessung messung_;
    float gainDB_ = 0.0f;
    float gain_ = 1.0f;
    float zielGain_ = 1.0f;
    float zielDB_ = -21.0f;
    float maxAnhebungDB_ = 12.0f;
    float maxAbsenkungDB_ = 18.0f;
    float kFrei_ = 0.02f;
    float kAn_ = 0.08f;
    float kSchlag_ = 0.5f;
    float mischung_ = 1.0f;
    int zaehler_ = 0;
};
