#pragma once

#include "main/klang/SEffekt.h"
#include "main/klang/STaktErkenner.h"

#include <array>
#include <atomic>
#include <span>
#include <vector>

// Effects that follow the beat of the music passing through them: loop, beat
// roll, gate and echo-out. Each owns a beat tracker fed with every block it
// processes, and runs in every block even while switched off
// (immerLaufen), so its tracker and history stay current and it manages its
// own fades. Without a confident beat they fall back to half-second beats.
//
// Threads: constructors on the main thread (they allocate their rings);
// setze (uebernimm in a chain) and prozess on the audio thread.

// What the loop publishes for the DJ console's beat display. Written by the
// audio thread, read by the interface without a lock.
namespace STaktAnzeige {
inline std::atomic<float> bpm{0.0f};
inline std::atomic<float> sicherheit{0.0f};
inline std::atomic<bool> rueckfall{false};
} // namespace STaktAnzeige

// Plays the last seconds or beats again over the live sound, fading by round.
// As a desk channel's beat spy ("mix:spion:A"/"B") it writes its tracker's
// tempo to the desk's beat register on every block.
class SSchleife final : public SEffekt {
public:
    static constexpr std::array<float, 6> laengen{1, 2, 3, 4, 6, 8};
    static constexpr std::array<float, 5> schlaege{0.5f, 1, 2, 4, 8};

    explicit SSchleife(float fs);

    bool immerLaufen() const noexcept override { return true; }
    void uebernimm(const Parameter& p) noexcept override;
    void prozess(float* l, float* r, int n) noexcept override;

    // Slider value for a beat count: 1/2 -> 0.1, 1 -> 0.2, 2 -> 0.3, 4 -> 0.4, 8 -> 0.5.
    static float reglerFuerSchlaege(float schlaege) noexcept;

    int laengeWerte() const noexcept;
    float gewaehlteSchlaege() const noexcept;
    bool taktBetrieb() const noexcept { return p_[3] > 0.05f; }
    bool schleifeAktiv() const noexcept { return laeuft_; }
    bool wartet() const noexcept { return wartet_; }
    int laenge() const noexcept { return laenge_; }
    int mixKanal() const noexcept { return mixKanal_; }
    STaktErkenner& takt() noexcept { return takt_; }

private:
    void fange(int ende, int laenge) noexcept;

    int xf_;
    int kap_;
    std::vector<float> rL_, rR_, sL_, sR_;
    int schreib_ = 0;
    int gefuellt_ = 0;
    bool laeuft_ = false;
    int laenge_ = 0;
    int lese_ = 0;
    bool wartet_ = false;
    long long warteRest_ = 0;
    float blende_ = 0.0f;
    float rundenGain_ = 1.0f;
    float schritt_;
    STaktErkenner takt_;
    int mixKanal_ = -1;
};

// Repeats a slice of the last quarter, eighth or sixteenth of a beat.
class SBeatRoll final : public SEffekt {
public:
    static constexpr std::array<float, 3> laengen{0.25f, 0.125f, 0.0625f};

    explicit SBeatRoll(float fs);

    bool immerLaufen() const noexcept override { return true; }
    void prozess(float* l, float* r, int n) noexcept override;

    float gewaehlteLaenge() const noexcept;
    bool rollt() const noexcept { return rolle_; }
    int laenge() const noexcept { return laenge_; }
    STaktErkenner& takt() noexcept { return takt_; }

private:
    STaktErkenner takt_;
    int kap_;
    std::vector<float> rl_, rr_, sl_, sr_;
    int schreib_ = 0;
    int gefuellt_ = 0;
    bool rolle_ = false;
    int lese_ = 0;
    int laenge_ = 0;
    float blende_ = 0.0f;
};

// Chops the sound in beat-locked pulses (two or four per beat).
class STaktGate final : public SEffekt {
public:
    explicit STaktGate(float fs);

    bool immerLaufen() const noexcept override { return true; }
    void prozess(float* l, float* r, int n) noexcept override;

    int teilung() const noexcept { return p_[0] >= 0.5f ? 4 : 2; }
    // Pulse shape over one pulse: rise over `rampe`, open until `an`, fall.
    static double huellkurve(double phase, double an, double rampe) noexcept;
    float gain() const noexcept { return gain_; }
    STaktErkenner& takt() noexcept { return takt_; }

private:
    STaktErkenner takt_;
    float gain_ = 1.0f;
};

// Cuts the music within 10 ms and lets its first second ring out in a
// dotted-eighth echo; switching off brings the music back over 0.4 s.
class SEchoOut final : public SEffekt {
public:
    explicit SEchoOut(float fs);

    bool immerLaufen() const noexcept override { return true; }
    void prozess(float* l, float* r, int n) noexcept override;

    bool aktiv() const noexcept { return aktiv_; }
    int verzoegerung() const noexcept { return verzoegerung_; }
    float dry() const noexcept { return dry_; }
    STaktErkenner& takt() noexcept { return takt_; }

private:
    STaktErkenner takt_;
    int kap_;
    std::vector<float> dl_, dr_;
    int pos_ = 0;
    long long zeit_ = 0;
    float dry_ = 1.0f;
    bool aktiv_ = false;
    int verzoegerung_ = 0;
};
