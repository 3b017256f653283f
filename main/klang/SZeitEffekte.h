#pragma once

#include "main/klang/SEffekt.h"
#include "main/klang/SFilter.h"

#include <array>
#include <cmath>
#include <memory>

// Effects on delay lines or driven by a low-frequency oscillator. Lines are
// allocated and zeroed in the constructor (main thread) and never resized;
// prozess allocates nothing. Values written into a line or feedback state
// carry a tiny offset so decaying feedback never reaches denormal numbers.

// A delay line of fixed length with the linear fractional read.
class SVerzoegerung {
public:
    explicit SVerzoegerung(int laenge) : n_(laenge), d_(new float[static_cast<std::size_t>(laenge)]()) {}
    int laenge() const noexcept { return n_; }
    float& operator[](int i) noexcept { return d_[static_cast<std::size_t>(i)]; }
    float operator[](int i) const noexcept { return d_[static_cast<std::size_t>(i)]; }
    // Reads d samples behind position pos (0 <= d), interpolated linearly.
    // Inline: effects call it for every sample.
    float lies(int pos, float d) const noexcept {
        float x = static_cast<float>(pos) - d;
        while (x < 0.0f)
            x += static_cast<float>(n_);
        const float fl = std::floor(x);
        int i = static_cast<int>(fl);
        if (i >= n_) i -= n_; // x may round up to n_; no division per sample
        const float f = x - fl;
        const int j = i + 1 == n_ ? 0 : i + 1;
        return f * d_[static_cast<std::size_t>(j)] + (1.0f - f) * d_[static_cast<std::size_t>(i)];
    }

private:
    int n_;
    std::unique_ptr<float[]> d_;
};

// Stereo ping-pong echo with damped feedback; adds its echo to the dry signal.
class SEcho : public SEffekt {
public:
    explicit SEcho(float fs);
    void prozess(float* l, float* r, int n) noexcept override;
    void aktualisiere() noexcept override;
    // Delay in samples for the current p0.
    int verzoegerung() const noexcept;

    const int laenge;
    SVerzoegerung dl, dr;
    int pos = 0;
    SBiquad dl1, dr1;
};

// Freeverb-style reverb: eight damped combs into four allpasses per channel,
// the right channel's lines 23 samples longer. Adds its output to the dry signal.
// Runs in pieces no longer than its shortest line: within one piece every
// line is read only where it was written before the piece, so each comb and
// each allpass goes through the piece on its own, in tight loops, with the
// same arithmetic per sample as one sample at a time.
class SHall : public SEffekt {
public:
    explicit SHall(float fs);
    void prozess(float* l, float* r, int n) noexcept override;

    std::array<int, 8> kammLaengen{};
    std::array<int, 4> allpassLaengen{};

    // Frames per piece: at most this, and no more than the shortest line.
    static constexpr int stueckMax = 128;

private:
    struct Seite {
        std::array<std::unique_ptr<float[]>, 8> kamm;
        std::array<int, 8> laenge{};
        std::array<int, 8> pos{};
        std::array<float, 8> filter{};
        std::array<std::unique_ptr<float[]>, 4> ap;
        std::array<int, 4> apLaenge{};
        std::array<int, 4> apPos{};
    };
    static void baue(Seite& s, const std::array<int, 8>& k, const std::array<int, 4>& a, int extra);
    static void stueck(Seite& li, Seite& re, const float* in, float* outL, float* outR, int m, float fb,
                       float dm) noexcept;
    Seite links_;
    Seite rechts_;
    int stueck_ = stueckMax;
};

// One voice per channel on its delay line, swept by a sine, the right
// channel's sweep shifted. The sweep phase advances by one float addition
// per sample; its sine comes from a polynomial a piece at a time (within a
// few 1e-7 of std::sin). Each piece is written into the lines before it is
// read: the shortest delay is longer than a piece's step, the longest far
// shorter than the line.
class SChorus : public SEffekt {
public:
    explicit SChorus(float fs);
    void prozess(float* l, float* r, int n) noexcept override;

    const int len;
    SVerzoegerung dl, dr;
    int pos = 0;
    float phase = 0.0f;

    static constexpr int stueckMax = 256;

private:
    int stueck_;
};

// Four first-order allpass stages per channel with feedback.
class SPhaser : public SEffekt {
public:
    explicit SPhaser(float fs) noexcept : SEffekt(fs) {}
    void prozess(float* l, float* r, int n) noexcept override;

    std::array<float, 4> x1L{}, y1L{}, x1R{}, y1R{};
    float phase = 0.0f;
    float rueckL = 0.0f;
    float rueckR = 0.0f;
};

class SFlanger : public SEffekt {
public:
    explicit SFlanger(float fs);
    void prozess(float* l, float* r, int n) noexcept override;

    const int len;
    SVerzoegerung dl, dr;
    int pos = 0;
    float phase = 0.0f;
};

class STremolo : public SEffekt {
public:
    explicit STremolo(float fs) noexcept : SEffekt(fs) {}
    void prozess(float* l, float* r, int n) noexcept override;

    float phase = 0.0f;
};

class SAutoPan : public SEffekt {
public:
    explicit SAutoPan(float fs) noexcept : SEffekt(fs) {}
    void prozess(float* l, float* r, int n) noexcept override;

    float phase = 0.0f;
};

// Two-tap delay-line pitch shifter with a squared-sine cross-fade.
class STonhoehe : public SEffekt {
public:
    explicit STonhoehe(float fs);
    void prozess(float* l, float* r, int n) noexcept override;

    const int len;
    SVerzoegerung dl, dr;
    int pos = 0;
    float ph = 0.0f;
};
