/*
 * Mixes each block from separated stems when the source delivers them, and otherwise falls back to
 * a classic effect or to the untouched input. The base class fetches the stems, lets the
 * subclass's mische write the output in place, and passes its return value to the smoothing step.
 * That value must tell truthfully whether stems were used, since it drives both the counters and
 * the ramp between the two kinds of output.
 */
#include "main/klang/SKIEffektBasis.h"

#include "main/klang/SMitteMaschine.h"
#include "main/klang/SZeitEffekte.h"

#include <algorithm>
#include <array>

SKIEffektBasis::SKIEffektBasis(float fs, std::unique_ptr<SEffekt> klassisch, const Parameter& standard)
    : SEffekt(fs), klassisch_(std::move(klassisch)) {
    p_ = standard;
    setzeAn(false); // the chain switches it on
    // The source is remembered so that the destructor signs off from the same one, even if quelle_
    // has changed since. It must therefore outlive this effect.
    angemeldet_ = quelle_.load();
    if (angemeldet_) {
        angemeldet_->setzeKettenRate(int(fs));
        angemeldet_->anmelden();
    }
}

SKIEffektBasis::~SKIEffektBasis() {
    if (angemeldet_) angemeldet_->abmelden();
}

bool SKIEffektBasis::laeuftImmerMit() const noexcept {
    // Asks the source set now, not the one registered with at construction.
    const SKIStemQuelle* q = quelle_.load();
    return q ? q->moeglich() : kiMoeglich.load(std::memory_order_relaxed);
}

void SKIEffektBasis::uebernimm(const Parameter& p) noexcept {
    SEffekt::uebernimm(p);
    // The fallback gets the same parameters at once, so it is up to date when a block has to
    // switch to it.
    if (klassisch_) klassisch_->setze(p);
}

// Call only after spurenHolen returned true, which implies that angemeldet_ is set.
const float* SKIEffektBasis::spur(int s) const noexcept {
    return angemeldet_->spur(s);
}
bool SKIEffektBasis::vierSpuren() const noexcept {
    return angemeldet_ && angemeldet_->vierSpuren();
}

bool SKIEffektBasis::spurenHolen(const float* l, const float* r, int n) noexcept {
    if (!angemeldet_) return false;
    // Keyed on the chain's block serial, so that an effect made by a chain
    // rebuild pushes its first block instead of taking the previous one's stems.
    const void* kette = kettenKennung() ? kettenKennung() : static_cast<const void*>(this);
    // Without a positive chain serial, the own counter gives each call a new number, so no block
    // is mistaken for a repeat.
    const std::int64_t block = kettenBlock() > 0 ? kettenBlock() : ++eigenerBlock_;
    return angemeldet_->spuren(kette, block, l, r, n, int(fs_), an());
}

void SKIEffektBasis::prozess(float* l, float* r, int n) noexcept {
    // The voice reverb's work buffers hold maxBlock samples.
    n = std::min(n, maxBlock);
    if (n <= 0) return;
    // Comes before the on/off test because the source must receive blocks while the effect is off
    // too; an() tells it which case applies.
    const bool ok = spurenHolen(l, r, n);
    if (!an()) return;
    glaetten(l, r, n, mische(l, r, n, ok));
}

void SKIEffektBasis::glaetten(float* l, float* r, int n, bool ki) noexcept {
    (ki ? zaehlKI_ : zaehlRueckfall_)++;
    if (ki != warKI_) {
        // Fades from the last output sample, held constant, into the new signal, so the old source
        // need not be computed again. With L = 256, sample 128 is half held value and half new
        // signal; the last one is fully new. Shorter blocks compress the ramp to their own length.
        const int L = std::min(n, 256);
        for (int j = 1; j <= L; ++j) {
            const float t = float(j) / float(L);
            l[j - 1] = letzterL_ + (l[j - 1] - letzterL_) * t;
            r[j - 1] = letzterR_ + (r[j - 1] - letzterR_) * t;
        }
        warKI_ = ki;
    }
    if (n > 0) {
        // Stored after the ramp, so it is the sample that really went out.
        letzterL_ = l[n - 1];
        letzterR_ = r[n - 1];
    }
}

bool SKIMischung::istNurMitKI(std::string_view f) noexcept {
    return f == "beatpause" || f == "nurbeat" || f == "hall";
}

namespace {
constexpr SEffekt::Parameter standard{1.0f, 0.5f, 0.5f, 0.5f};
}

SKIKaraoke::SKIKaraoke(float fs) : SKIEffektBasis(fs, std::make_unique<SKaraoke>(fs), standard) {}

bool SKIKaraoke::mische(float* l, float* r, int n, bool ok) noexcept {
    if (!ok) {
        klassischRechnen(l, r, n);
        return false;
    }
    const float x = p_[0];
    const float *d = spur(0), *b = spur(1), *o = spur(2), *v = spur(3);
    for (int i = 0; i < n; ++i) {
        // The input is not used here; the mix is rebuilt from the stems. At x = 0.25 the vocals
        // keep 75 percent of their level.
        l[i] = v[i] * (1 - x) + d[i] + b[i] + o[i];
        r[i] = v[n + i] * (1 - x) + d[n + i] + b[n + i] + o[n + i];
    }
    return true;
}

SKINurStimme::SKINurStimme(float fs) : SKIEffektBasis(fs, std::make_unique<SNurStimme>(fs), standard) {}

bool SKINurStimme::mische(float* l, float* r, int n, bool ok) noexcept {
    if (!ok) {
        klassischRechnen(l, r, n);
        return false;
    }
    const float x = p_[0];
    const float *d = spur(0), *b = spur(1), *o = spur(2), *v = spur(3);
    for (int i = 0; i < 2 * n; ++i) {
        // Blends from the full mix to the vocals alone. With accompaniment 0.4, voice 0.2 and x =
        // 0.5, s is 0.6 and the output 0.4: the voice stays whole and the accompaniment is halved.
        const float s = d[i] + b[i] + o[i] + v[i];
        (i < n ? l[i] : r[i - n]) = s + (v[i] - s) * x;
    }
    return true;
}

SKIBeatPause::SKIBeatPause(float fs) : SKIEffektBasis(fs, nullptr, standard) {}

bool SKIBeatPause::mische(float* l, float* r, int n, bool ok) noexcept {
    // Drums need a stem of their own, so two-stem delivery counts as fallback and leaves the block
    // as it came in.
    if (!ok || !vierSpuren()) return false;
    const float x = p_[0];
    const float *d = spur(0), *b = spur(1), *o = spur(2), *v = spur(3);
    for (int i = 0; i < 2 * n; ++i)
        (i < n ? l[i] : r[i - n]) = SKIMischung::beatPause(d[i], b[i], o[i], v[i], x);
    return true;
}

SKINurSchlagzeug::SKINurSchlagzeug(float fs) : SKIEffektBasis(fs, nullptr, standard) {}

bool SKINurSchlagzeug::mische(float* l, float* r, int n, bool ok) noexcept {
    if (!ok || !vierSpuren()) return false;
    const float x = p_[0];
    const float *d = spur(0), *b = spur(1), *o = spur(2), *v = spur(3);
    for (int i = 0; i < 2 * n; ++i)
        (i < n ? l[i] : r[i - n]) = SKIMischung::nurSchlagzeug(d[i], b[i], o[i], v[i], x);
    return true;
}

SKIStimmenHall::SKIStimmenHall(float fs)
    : SKIEffektBasis(fs, std::make_unique<SStimmenHall>(fs), {0.6f, 0.45f, 0.8f, 0.6f}),
      hall_(std::make_unique<SHall>(fs)), vin_(new float[maxBlock]()), tl_(new float[maxBlock]()),
      tr_(new float[maxBlock]()) {
    // Hands the starting parameters to the reverb, which exists only from here on.
    aktualisiere();
}

// Defined here because destroying the unique_ptr needs the complete SHall, which the header only
// declares.
SKIStimmenHall::~SKIStimmenHall() = default;

void SKIStimmenHall::aktualisiere() noexcept {
    if (!hall_) return; // called by the base before the reverb exists
    // The reverb's fourth value is fixed at 1; p_[3] instead scales the wet part in mische.
    const std::array<float, 4> werte{p_[0], p_[1], p_[2], 1.0f};
    hall_->setze(werte);
}

bool SKIStimmenHall::mische(float* l, float* r, int n, bool ok) noexcept {
    if (!ok) return false;
    const float *d = spur(0), *b = spur(1), *o = spur(2), *v = spur(3);
    for (int i = 0; i < n; ++i) {
        l[i] = d[i] + b[i] + o[i] + v[i];
        r[i] = d[n + i] + b[n + i] + o[n + i] + v[n + i];
        // One mono voice signal feeds both reverb channels, and vin_ keeps a copy because the
        // reverb overwrites its buffers.
        vin_[i] = (v[i] + v[n + i]) / 2;
        tl_[i] = tr_[i] = vin_[i];
    }
    hall_->prozess(tl_.get(), tr_.get(), n);
    const float g = 1.6f * p_[3];
    for (int i = 0; i < n; ++i) {
        // Subtracting the reverb's input avoids adding the dry voice a second time, as it is
        // already in the mix. The default p_[3] of 0.6 gives a gain of 0.96.
        l[i] += (tl_[i] - vin_[i]) * g;
        r[i] += (tr_[i] - vin_[i]) * g;
    }
    return true;
}
