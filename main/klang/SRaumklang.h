#pragma once

#include "main/klang/SEffekt.h"
#include "main/klang/SFilter.h"

#include <vector>

// Headphone crossfeed: each ear also hears the opposite channel, low-passed
// as by the head's shadow, slightly later and quieter, as from a speaker in
// front. Threads: constructor on the main thread; aktualisiere and prozess
// on the audio thread.
class SRaumklang final : public SEffekt {
public:
    explicit SRaumklang(float fs);

    void aktualisiere() noexcept override;
    void prozess(float* l, float* r, int n) noexcept override;

    float gegen() const noexcept { return gegen_; }
    float direkt() const noexcept { return direkt_; }
    float verz() const noexcept { return verz_; }
    int laenge() const noexcept { return laenge_; }

private:
    SBiquad tpL_, tpR_;
    int laenge_;
    std::vector<float> dl_, dr_;
    int pos_ = 0;
    float gegen_ = 0.35f;
    float direkt_ = 0.74f;
    float verz_ = 13.0f;
    float mischung_ = 1.0f;
};
