#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Base of every effect that can sit in a chain's effect list.
//
// Threads: the object is made on the main thread (factory). Alone, one
// thread sets and processes it. In a chain the main thread sets it up with
// setze before the chain publishes it; afterwards the main thread only notes
// new parameters (vormerken, read back by p()) and switches it (setzeAn, an
// atomic flag), while the chain's audio thread takes the parameters with
// uebernimm at the start of a block and runs prozess / prozessWeich.
// prozess and uebernimm must not allocate, free, block or throw; buffers are
// made in the constructor and freed with the object. A plain SEffekt passes
// the sound through unchanged.
class STaktErkenner;
class STaktTeiler;

class SEffekt {
public:
    using Parameter = std::array<float, 4>;

    explicit SEffekt(float fs) noexcept : fs_(fs) {}
    virtual ~SEffekt() = default;
    SEffekt(const SEffekt&) = delete;
    SEffekt& operator=(const SEffekt&) = delete;

    float fs() const noexcept { return fs_; }

    virtual bool an() const noexcept { return an_.load(std::memory_order_relaxed); }
    virtual void setzeAn(bool an) noexcept { an_.store(an, std::memory_order_relaxed); }

    // Runs in every block even while switched off; handles its own on/off.
    virtual bool immerLaufen() const noexcept { return false; }
    // The chain fades it in and out with prozessWeich.
    virtual bool blendetEin() const noexcept { return false; }
    // A fully faded-out effect still runs (output discarded) to keep its state current.
    virtual bool laeuftImmerMit() const noexcept { return false; }

    // Frames by which the output lags the input (a look-ahead); fixed for the
    // object's life.
    virtual int latenz() const noexcept { return 0; }

    // Identity of the owning chain; nullptr when none.
    virtual const void* kettenKennung() const noexcept { return kettenKennung_; }
    virtual void setzeKettenKennung(const void* kennung) noexcept { kettenKennung_ = kennung; }
    // Serial of the owning chain's current block, counted up once per block
    // before any effect runs; 0 when no chain numbers its blocks.
    std::int64_t kettenBlock() const noexcept {
        return kettenBlock_ ? kettenBlock_->load(std::memory_order_relaxed) : 0;
    }
    void setzeKettenBlock(const std::atomic<std::int64_t>* zaehler) noexcept { kettenBlock_ = zaehler; }
    // The owning chain's sharer of beat tracking (see STaktTeiler); nullptr
    // outside a chain.
    void setzeTaktTeiler(STaktTeiler* teiler) noexcept { taktTeiler_ = teiler; }

    virtual const std::optional<std::string>& marke() const noexcept { return marke_; }
    virtual void setzeMarke(std::optional<std::string> marke) { marke_ = std::move(marke); }

    // The four normalised parameters as last set or noted. setzeP stores
    // only; setze also recomputes.
    const Parameter& p() const noexcept { return geplant_ ? plan_ : p_; }
    void setzeP(const Parameter& p) noexcept {
        p_ = p;
        plan_ = p;
    }
    // Those the processing uses (the audio side's view in a chain).
    const Parameter& pWirksam() const noexcept { return p_; }

    // One block in place: left, right, frame count.
    virtual void prozess(float* l, float* r, int n) noexcept;

    // Pads or cuts the list to four values, limits each to 0...1 (non-finite
    // becomes 0), stores it and takes it over (uebernimm).
    void setze(std::span<const float> werte) noexcept;
    static Parameter begrenzt(std::span<const float> werte) noexcept;

    // Main side of a chain: notes the parameters p() reports from now on; the
    // audio side takes them over with uebernimm at its next block.
    void vormerken(const Parameter& p) noexcept {
        plan_ = p;
        geplant_ = true;
    }
    // The processing thread: stores limited parameters and recomputes what
    // depends on them.
    virtual void uebernimm(const Parameter& p) noexcept {
        p_ = p;
        aktualisiere();
    }

    // Recomputes what the subclass derives from p (filter designs).
    virtual void aktualisiere() noexcept {}

    // The 15 ms cross-fade between the dry block and the effect's output.
    // tmpL and tmpR are scratch buffers of at least n frames.
    void prozessWeich(float* l, float* r, int n, float* tmpL, float* tmpR) noexcept;

    // Dry/wet blend: a + (b - a)·t.
    static float mix(float a, float b, float t) noexcept { return a + (b - a) * t; }

    // Current fade level, for tests and meters.
    float blende() const noexcept { return blende_; }

protected:
    // Feeds an effect's beat tracker the block it is given, through the
    // chain's sharer where there is one. Audio thread.
    void fuettereTakt(STaktErkenner& takt, const float* l, const float* r, int n) noexcept;
    // Writes n frames into a ring of `kap` frames per channel from `pos` on,
    // wrapping, and gives the position after them. What an effect at rest
    // does with each frame, in one go. Audio thread.
    static int fuelleRing(float* ringL, float* ringR, int kap, int pos, const float* l, const float* r,
                          int n) noexcept;
    // Whether an effect at rest may skip to what its frames would leave
    // (tests turn it off to compare with the frame-by-frame way).
    bool darfRuhen() const noexcept { return ruhen_; }

    float fs_;
    Parameter p_{0.0f, 0.0f, 0.0f, 0.0f};

private:
    Parameter plan_{0.0f, 0.0f, 0.0f, 0.0f};
    bool geplant_ = false;
    std::atomic<bool> an_{true};
    const void* kettenKennung_ = nullptr;
    const std::atomic<std::int64_t>* kettenBlock_ = nullptr;
    STaktTeiler* taktTeiler_ = nullptr;
    std::optional<std::string> marke_;
    float blende_ = 0.0f;
    bool ruhen_ = true;
    friend struct SEffektTestZugang;
};
