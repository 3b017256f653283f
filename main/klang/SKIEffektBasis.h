#pragma once

#include "main/klang/SEffekt.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

class SHall;

// What the AI effects need of the separation engine. The engine lives above
// the sound chain and registers itself here at start (SKIEffektBasis::
// setzeQuelle); without it every block takes the fallback.
//
// Threads: anmelden/abmelden/setzeKettenRate on the thread that makes and
// releases effects; moeglich, spuren, vierSpuren and spur on audio threads
// (lock-free, never waiting).
class SKIStemQuelle {
public:
    virtual ~SKIStemQuelle() = default;
    virtual void anmelden() = 0;
    virtual void abmelden() = 0;
    virtual void setzeKettenRate(int fs) noexcept = 0;
    // Separation can run now.
    virtual bool moeglich() const noexcept = 0;
    // The stems of this block of chain `kette` into spur(). `block` is the
    // chain's block serial: the first call with a new serial pushes the block,
    // further calls with the same serial (the chain's other AI effects) get
    // the same stems.
    virtual bool spuren(const void* kette, std::int64_t block, const float* l, const float* r, int n,
                        int rate, bool aktiv) noexcept = 0;
    // False while the worker delivers vocals and accompaniment only.
    virtual bool vierSpuren() const noexcept = 0;
    // Stem s (0 drums, 1 bass, 2 other, 3 vocals) of the current block: left
    // in [0, n), right in [n, 2n). Valid right after a true spuren().
    virtual const float* spur(int s) const noexcept = 0;
};

// Base of the AI effects (karaoke, voice only, beat pause, drums only, voice
// reverb). Each asks the separation engine for the stems of every block, also
// while it is off (to keep the worker fed and warm), mixes them when it gets
// them, and otherwise runs its classic fallback (karaoke, voice only) or
// leaves the block unchanged. A 256-sample ramp hides each switch between the
// two sources.
//
// Threads: as SEffekt; construction registers with the engine, destruction
// unregisters.
class SKIEffektBasis : public SEffekt {
public:
    static constexpr int maxBlock = 8192;

    // Mirror of the separation engine's "can run now" for readers that have
    // no engine to ask; the engine keeps it in step.
    static inline std::atomic<bool> kiMoeglich{false};
    static void setzeQuelle(SKIStemQuelle* q) noexcept { quelle_.store(q); }
    static SKIStemQuelle* quelle() noexcept { return quelle_.load(); }

    ~SKIEffektBasis() override;

    bool blendetEin() const noexcept override { return true; }
    bool laeuftImmerMit() const noexcept override;

    void uebernimm(const Parameter& p) noexcept override;
    void prozess(float* l, float* r, int n) noexcept override;

    const SEffekt* klassisch() const noexcept { return klassisch_.get(); }
    std::int64_t zaehlKI() const noexcept { return zaehlKI_; }
    std::int64_t zaehlRueckfall() const noexcept { return zaehlRueckfall_; }

protected:
    SKIEffektBasis(float fs, std::unique_ptr<SEffekt> klassisch, const Parameter& standard);
    // The block's output from the stems (ok) or the fallback; true when the
    // stems were used.
    virtual bool mische(float* l, float* r, int n, bool ok) noexcept = 0;
    // Stem s of the current block: left at i, right at n + i.
    const float* spur(int s) const noexcept;
    bool vierSpuren() const noexcept;
    void klassischRechnen(float* l, float* r, int n) noexcept {
        if (klassisch_) klassisch_->prozess(l, r, n);
    }

private:
    bool spurenHolen(const float* l, const float* r, int n) noexcept;
    void glaetten(float* l, float* r, int n, bool ki) noexcept;

    static inline std::atomic<SKIStemQuelle*> quelle_{nullptr};
    std::unique_ptr<SEffekt> klassisch_;
    SKIStemQuelle* angemeldet_ = nullptr;
    std::int64_t eigenerBlock_ = 0; // serial without a chain
    bool warKI_ = false;
    std::int64_t zaehlKI_ = 0, zaehlRueckfall_ = 0;
    float letzterL_ = 0.0f, letzterR_ = 0.0f;
};

// Stem mixing rules and which functions exist only with separation.
struct SKIMischung {
    static bool istNurMitKI(std::string_view funktion) noexcept;
    static float beatPause(float d, float b, float o, float v, float s) noexcept {
        return d * (1 - s) + (b + o + v);
    }
    static float nurSchlagzeug(float d, float b, float o, float v, float s) noexcept {
        const float e = d + b + o + v;
        return e + (d - e) * s;
    }
};

class SKIKaraoke final : public SKIEffektBasis {
public:
    explicit SKIKaraoke(float fs);

private:
    bool mische(float* l, float* r, int n, bool ok) noexcept override;
};

class SKINurStimme final : public SKIEffektBasis {
public:
    explicit SKINurStimme(float fs);

private:
    bool mische(float* l, float* r, int n, bool ok) noexcept override;
};

class SKIBeatPause final : public SKIEffektBasis {
public:
    explicit SKIBeatPause(float fs);

private:
    bool mische(float* l, float* r, int n, bool ok) noexcept override;
};

class SKINurSchlagzeug final : public SKIEffektBasis {
public:
    explicit SKINurSchlagzeug(float fs);

private:
    bool mische(float* l, float* r, int n, bool ok) noexcept override;
};

// Only the reverberation of the vocals is added to the mix rebuilt from the
// stems; its classic form is kept in step but never sounds.
class SKIStimmenHall final : public SKIEffektBasis {
public:
    explicit SKIStimmenHall(float fs);
    ~SKIStimmenHall() override;
    void aktualisiere() noexcept override;

private:
    bool mische(float* l, float* r, int n, bool ok) noexcept override;
    std::unique_ptr<SHall> hall_;
    std::unique_ptr<float[]> vin_, tl_, tr_;
};
