#pragma once

#include "main/klang/SEffekt.h"
#include "main/klang/SFilter.h"

#include <array>
#include <vector>

// The three effects of the DJ pads alone: vinyl brake, reverse playback and
// bass kill. The two history effects run in every block (immerLaufen), keep
// recording while switched off, and fade themselves in and out; `an` is the
// pad's state. The bass kill is cross-faded by the chain.
//
// Threads: constructors on the main thread (they allocate the rings at their
// largest size); setze (uebernimm in a chain) and prozess on the audio thread,
// frame by frame with index arithmetic only.

// Slows the sound down like a stopped turntable: the output reads the
// history ever more slowly and falls silent after the braking time.
class SVinylBremse final : public SEffekt {
public:
    explicit SVinylBremse(float fs);

    bool immerLaufen() const noexcept override { return true; }
    void prozess(float* l, float* r, int n) noexcept override;

    // Braking time in seconds (0.3…3) and the speed curve's exponent (1…4).
    float bremszeit() const noexcept { return 0.3f + 2.7f * p_[0]; }
    float haerte() const noexcept { return 1.0f + 3.0f * p_[1]; }

    int kap() const noexcept { return kap_; }
    int schreib() const noexcept { return schreib_; }
    bool bremst() const noexcept { return bremst_; }
    float zeit() const noexcept { return zeit_; }
    float lag() const noexcept { return lag_; }
    float anteil() const noexcept { return blende_; }

private:
    int kap_;
    std::vector<float> rL_, rR_;
    int schreib_ = 0;
    bool bremst_ = false;
    float zeit_ = 0.0f;
    float lag_ = 0.0f;
    float blende_ = 0.0f;
};

// Plays the last 1…8 seconds backwards, over and over while the pad is on.
class SRueckwaerts final : public SEffekt {
public:
    explicit SRueckwaerts(float fs);

    bool immerLaufen() const noexcept override { return true; }
    void prozess(float* l, float* r, int n) noexcept override;

    // Passage length in frames for the current length parameter.
    int laengeWerte() const noexcept;

    int kap() const noexcept { return kap_; }
    int gefuellt() const noexcept { return gefuellt_; }
    int laenge() const noexcept { return laenge_; }
    int lese() const noexcept { return lese_; }
    bool laeuft() const noexcept { return laeuft_; }
    int xf() const noexcept { return xf_; }
    float anteil() const noexcept { return blende_; }

private:
    int kap_;
    std::vector<float> rL_, rR_, sL_, sR_;
    int schreib_ = 0;
    int gefuellt_ = 0;
    int laenge_ = 0;
    int lese_ = 0;
    bool laeuft_ = false;
    int xf_;
    float blende_ = 0.0f;
};

// Takes out everything below 80…400 Hz with an eighth-order Butterworth
// high-pass (48 dB per octave).
class SBassWeg final : public SEffekt {
public:
    static constexpr std::array<float, 4> guete{0.5098f, 0.6013f, 0.8999f, 2.5629f};

    explicit SBassWeg(float fs);

    bool blendetEin() const noexcept override { return true; }
    void prozess(float* l, float* r, int n) noexcept override;
    // New coefficients; each section keeps its state, so a change does not click.
    void aktualisiere() noexcept override;

    float grenzHz() const noexcept { return 80.0f + 320.0f * p_[0]; }
    const std::array<SBiquad, 4>& links() const noexcept { return a_; }

private:
    std::array<SBiquad, 4> a_{}, b_{};
};
