#pragma once

#include "main/klang/SEffekt.h"
#include "main/klang/SFilter.h"

// Effects that shape tone, level and stereo image without delay lines.
// All run on the audio thread (see SEffekt) and allocate nothing.

// Feed-forward peak compressor, hard knee; everything derived from p per block.
class SKompressor : public SEffekt {
public:
    explicit SKompressor(float fs) noexcept : SEffekt(fs) {}
    void prozess(float* l, float* r, int n) noexcept override;

    float env = 0.0f;
    float gr = 1.0f;
};

// Mono bass layer, saturated and added to both channels.
class SBassPlus : public SEffekt {
public:
    explicit SBassPlus(float fs) noexcept; // sections pass-through until setze
    void prozess(float* l, float* r, int n) noexcept override;
    void aktualisiere() noexcept override;

    SBiquad tp;
    SBiquad hp;
    SBiquad tp2;
};

// Mid/side width; p0 = 0.5 leaves the image unchanged.
class SBreite : public SEffekt {
public:
    explicit SBreite(float fs) noexcept : SEffekt(fs) {}
    void prozess(float* l, float* r, int n) noexcept override;
};

// Exciter: saturated highs added, then an air shelf.
class SKlarheit : public SEffekt {
public:
    explicit SKlarheit(float fs) noexcept;
    void prozess(float* l, float* r, int n) noexcept override;
    void aktualisiere() noexcept override;

    SBiquad hl, hr;
    SBiquad sl, sr;
};

// Presence lift, mud cut and an optional rumble high-pass.
class SDialog : public SEffekt {
public:
    explicit SDialog(float fs) noexcept;
    void prozess(float* l, float* r, int n) noexcept override;
    void aktualisiere() noexcept override;

    SBiquad a1, a2, a3;
    SBiquad b1, b2, b3;
};

// Split-band de-esser that subtracts part of the sibilance band.
class SDeEsser : public SEffekt {
public:
    explicit SDeEsser(float fs) noexcept;
    void prozess(float* l, float* r, int n) noexcept override;
    void aktualisiere() noexcept override;

    SBiquad bl, br;
    float env = 0.0f;
    float gr = 1.0f;
    float att;
    float rel;
};

// Noise gate with a 60 ms hold.
class SRauschtor : public SEffekt {
public:
    explicit SRauschtor(float fs) noexcept;
    void prozess(float* l, float* r, int n) noexcept override;

    float env = 0.0f;
    float g = 1.0f;
    int halte = 0;
    float kA;
    float kR;
};

// Tape warmth: saturation into a gentle low-pass.
class SWaerme : public SEffekt {
public:
    explicit SWaerme(float fs) noexcept;
    void prozess(float* l, float* r, int n) noexcept override;
    void aktualisiere() noexcept override;

    SBiquad tl, tr;
};

// Low- or high-pass; the chain fades it in and out.
class SFilterEffekt : public SEffekt {
public:
    explicit SFilterEffekt(float fs) noexcept;
    bool blendetEin() const noexcept override { return true; }
    void prozess(float* l, float* r, int n) noexcept override;
    void aktualisiere() noexcept override;
    // Corner frequency for the current p0 before the 0.45·fs limit.
    float frequenz() const noexcept;

    SBiquad a, b;
};

// Fold-down towards mono.
class SMono : public SEffekt {
public:
    explicit SMono(float fs) noexcept : SEffekt(fs) {}
    void prozess(float* l, float* r, int n) noexcept override;
};
