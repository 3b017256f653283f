#pragma once

#include "main/klang/SEffekt.h"
#include "main/klang/SFilter.h"

#include <memory>

// Effects that degrade or colour the sound. prozess allocates nothing.

// Soft-to-hard clipping into a tone low-pass.
class SVerzerrer : public SEffekt {
public:
    explicit SVerzerrer(float fs) noexcept : SEffekt(fs) {}
    void prozess(float* l, float* r, int n) noexcept override;
    void aktualisiere() noexcept override;

    SBiquad tl, tr;
};

// Quantisation with sample-and-hold.
class SBitcrusher : public SEffekt {
public:
    explicit SBitcrusher(float fs) noexcept : SEffekt(fs) {}
    void prozess(float* l, float* r, int n) noexcept override;

    float halteL = 0.0f;
    float halteR = 0.0f;
    int zaehler = 0;
};

// Ring modulation into a short metallic comb.
class SRoboter : public SEffekt {
public:
    explicit SRoboter(float fs);
    void prozess(float* l, float* r, int n) noexcept override;

    float phase = 0.0f;
    const int vlen;
    std::unique_ptr<float[]> vl;
    std::unique_ptr<float[]> vr;
    int vpos = 0;
};

// Mono band-limited voice with saturation.
class STelefon : public SEffekt {
public:
    explicit STelefon(float fs) noexcept : SEffekt(fs) {}
    void prozess(float* l, float* r, int n) noexcept override;
    void aktualisiere() noexcept override;

    SBiquad hl;
    SBiquad tl;
};
