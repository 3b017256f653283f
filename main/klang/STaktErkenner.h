#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Live tempo and beat-phase tracker.
//
// Fed with the blocks that pass an effect (or the blocks of a decoded track),
// it keeps a tempo estimate, a confidence and a beat grid anchored on a sample
// position. Onset values come from the rise of three band energies, about 200
// per second; every ~0.77 s the last eight seconds are autocorrelated (spread
// over many onset frames) to score tempi from 70 to 180 BPM, and a comb over
// the smoothed onsets finds the beat phase.
//
// Threads: the constructor allocates (set-up thread). fuettere, reset and every
// reader belong to the one thread that feeds the tracker; none of them
// allocates, locks or throws.
class STaktErkenner final {
public:
    explicit STaktErkenner(float fs);

    void zuruecksetzen() noexcept;
    // frames >= 0; non-finite samples must not be fed.
    void fuettere(const float* links, const float* rechts, int frames) noexcept;

    double bpm = 0.0;
    float sicherheitRoh = 0.0f;
    double versatz = 0.0;

    // The smoothed confidence, held at 0.5 for six seconds through a dip once
    // it has been good.
    float sicherheit() const noexcept;
    // Beat length in samples, 0 without a tempo.
    double schlagLaenge() const noexcept;

    std::optional<int64_t> letzterSchlag() const noexcept;
    std::optional<int64_t> naechsterSchlag() const noexcept;
    std::optional<int64_t> abstandLetzterSchlag() const noexcept;
    std::optional<int64_t> schlagVorher(int n) const noexcept;
    std::optional<double> schlaegeSeit(int64_t position) const noexcept;

    int64_t gesamt() const noexcept { return gesamt_; }
    int hop() const noexcept { return hop_; }
    double bildrate() const noexcept { return bildrate_; }
    int fenster() const noexcept { return fenster_; }
    int lagMin() const noexcept { return lagMin_; }
    int lagMax() const noexcept { return lagMax_; }
    int64_t bild() const noexcept { return bild_; }
    bool hatAnker() const noexcept { return hatAnker_; }
    double anker() const noexcept { return anker_; }
    int kandidatZahl() const noexcept { return kandidatZahl_; }
    float rohSicher() const noexcept { return rohSicher_; }

private:
    struct Biq {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
        double tick(double x) noexcept {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    static constexpr int ringLaenge = 2048;

    void onsetBild() noexcept;
    void analyseStart() noexcept;
    void analyseLags() noexcept;
    void schaetze() noexcept;
    double kammWert(double phase, double periode) const noexcept;
    std::optional<int64_t> schlagB() const noexcept;

    int64_t haltBis_ = 0;
    int64_t gesamt_ = 0;
    double fs_;
    int hop_;
    double bildrate_;
    int fenster_;
    std::vector<float> ring_;
    int64_t bild_ = 0;
    int imBild_ = 0;
    Biq f1_[5];
    double energie_[3] = {};
    double vorher_[3] = {};
    double koeff_[3];
    double gewicht_[3] = {1.0, 0.8, 0.25};
    double pegel_ = 0.0;
    double pegelK_;
    std::vector<double> acf_;
    std::vector<double> x_;
    std::vector<double> kamm_;
    int lagMin_;
    int lagMax_;
    int stufe_ = 0;
    int lagZeiger_ = 0;
    int fn_ = 0;
    int64_t fensterEnde_ = 0;
    int64_t naechsteAnalyse_ = 600;
    int lagenProBild_ = 12;
    double kandidat_ = 0.0;
    int kandidatZahl_ = 0;
    double anker_ = 0.0;
    bool hatAnker_ = false;
    int phasenSprung_ = 0;
    float rohSicher_ = 0.0f;

    // For STaktTeiler: never fed since made; the number of the tracker whose
    // state this one's equalled when block klasseBlock_ ended (0: none known).
    friend class STaktTeiler;
    friend struct STaktErkennerTestZugang;
    bool frisch_ = true;
    std::uint64_t nummer_; // this tracker's, unique in the process (anew at a reset)
    std::uint64_t klasse_ = 0;
    std::int64_t klasseBlock_ = -1;
    // What the last fuettere wrote into the buffers: the onset frames from
    // bildVor_ on, the window (x_, kamm_) when it was taken anew, acf_ from
    // lagVon_ to lagBis_.
    int64_t bildVor_ = 0;
    bool fensterNeu_ = false;
    int lagVon_ = 0, lagBis_ = 0;
    // Made equal to `q`, whose state this one's equalled before q's last fuettere:
    // copies what that fuettere changed, not the whole buffers.
    void uebernimm(const STaktErkenner& q) noexcept;
};

// The beat effects of one chain each track the block they are given; while
// they are off they pass it on unchanged, so each is given the same block.
// A tracker whose state equalled that of one already worked out in this block
// (both never fed, or made equal to the same state in the block before) and
// that is given the same block, bit for bit, takes that one's state instead of
// working it out again: the same state, as the tracking is the same
// calculation on the same blocks. Trackers that a pad upstream made differ
// from the first together stay equal among themselves and share again. A
// block that differs, or a tracker reset, ends the match.
//
// Threads: the constructor allocates; fuettere belongs to the chain's audio
// thread and neither allocates, locks nor throws.
class STaktTeiler final {
public:
    explicit STaktTeiler(int maxFrames);
    // Feeds `t` with block `block` of the chain (its serial), frames >= 0.
    void fuettere(STaktErkenner& t, std::int64_t block, const float* links, const float* rechts,
                  int frames) noexcept;
    // Blocks a tracker took over instead of working them out, for tests.
    std::int64_t uebernommen() const noexcept { return uebernommen_; }

private:
    // A tracker worked out in block_: the state it started from and what it
    // was fed (at `ab` in l_, r_).
    struct Gerechnet {
        STaktErkenner* t;
        std::uint64_t startKlasse; // 0: not known
        bool startFrisch;
        bool gesperrt; // fed twice in block_: nobody takes its state
        int ab;
        int n;
    };
    static constexpr int maxGerechnet = 8;

    std::int64_t block_ = -1;
    Gerechnet gerechnet_[maxGerechnet];
    int zahl_ = 0;
    int belegt_ = 0;           // frames of l_, r_ in use
    std::vector<float> l_, r_; // what they were fed, one after the other
    std::int64_t uebernommen_ = 0;
};

// Beat length for effects that follow the beat: the tracker's when it is
// confident, else half a second (120 BPM).
namespace STaktHilfe {
struct Schlag {
    double laenge;
    bool erkannt;
};
Schlag schlag(const STaktErkenner& takt, double fs) noexcept;
} // namespace STaktHilfe
