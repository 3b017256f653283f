/*
 * Each prozess cleans its block, lets its tracker hear it, settles on or off once per block and
 * then moves its gains. Loop and roll copy a slice from a history ring into a second buffer, so
 * the ring goes on recording while the slice repeats. Idle paths still fill the rings, because
 * switching on needs sound that has already passed. The loop alone captures before it feeds its
 * tracker, so that beat distance and ring position refer to the same sample.
 */
#include "main/klang/STaktEffekte.h"

#include "main/klang/SBetrag.h"
#include "main/klang/SMixDienste.h"

#include <algorithm>
#include <cmath>

namespace {

// Zeroes non-finite frames; the chain does this too, but the effects may run
// on their own.
void bereinige(float* l, float* r, int n) noexcept {
    if (SBetrag::groesster(l, r, n) < SBetrag::unendlich) return;
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(l[i]) || !std::isfinite(r[i])) l[i] = r[i] = 0.0f;
}

// At least, not above: during its hold a tracker reports exactly 0.5, and that still counts.
bool sicher(const STaktErkenner& t) noexcept {
    return t.sicherheit() >= 0.5f && t.bpm > 0.0;
}

// Lands exactly on ziel instead of passing it, so callers can test a fade for == 0.0f or >= 1.0f.
float naeher(float wert, float ziel, float schritt) noexcept {
    return wert < ziel ? std::min(wert + schritt, ziel) : std::max(wert - schritt, ziel);
}

} // namespace

// ---- loop ----

SSchleife::SSchleife(float fs) : SEffekt(fs), takt_(fs) {
    xf_ = std::max(static_cast<int>(0.005f * fs), 16);
    // Room for the longest loop of 8 s plus its pre-roll and some slack: 240 + 384000 + 64 samples
    // at 48 kHz.
    kap_ = xf_ + static_cast<int>(8.0f * fs) + 64;
    rL_.assign(static_cast<size_t>(kap_), 0.0f);
    rR_.assign(static_cast<size_t>(kap_), 0.0f);
    sL_.assign(static_cast<size_t>(kap_), 0.0f);
    sR_.assign(static_cast<size_t>(kap_), 0.0f);
    schritt_ = 1.0f / std::max(0.01f * fs, 16.0f);
    p_ = {0.4f, 0.7f, 0.3f, 1.0f};
}

void SSchleife::uebernimm(const Parameter& p) noexcept {
    SEffekt::uebernimm(p);
    mixKanal_ = SMixTaktAblage::kanal(marke());
}

// Inverse of gewaehlteSchlaege: 4 beats give 0.4, which rounds to step 4, index 3, and so 4 beats
// again. Other counts get the value for two beats.
float SSchleife::reglerFuerSchlaege(float s) noexcept {
    if (s == 0.5f) return 0.1f;
    if (s == 1.0f) return 0.2f;
    if (s == 2.0f) return 0.3f;
    if (s == 4.0f) return 0.4f;
    if (s == 8.0f) return 0.5f;
    return 0.3f;
}

int SSchleife::laengeWerte() const noexcept {
    // 0.4 * 5 rounds to index 2, a loop of 3 s; the clamp keeps settings outside 0..1 inside the
    // table.
    const auto i = static_cast<size_t>(std::clamp(static_cast<int>(std::lround(p_[0] * 5.0f)), 0, 5));
    return static_cast<int>(laengen[i] * fs_);
}

float SSchleife::gewaehlteSchlaege() const noexcept {
    // The constructor's 1.0 lands here and means two beats. Below, 0.1 to 0.5 pick the five table
    // entries and higher values stay at 8 beats.
    if (p_[3] >= 0.95f) return 2.0f;
    const int k = static_cast<int>(std::lround(p_[3] * 10.0f));
    return schlaege[static_cast<size_t>(std::clamp(std::max(k - 1, 0), 0, 4))];
}

// Copies `laenge` + xf samples that end `ende` samples before the write
// position into the loop buffer.
void SSchleife::fange(int ende, int laenge) noexcept {
    // Starts xf_ samples early: this pre-roll fills sL_[0..xf_) and the loop proper begins at
    // index xf_. The caller must have checked that the ring holds ende + laenge + xf_ samples.
    int q = schreib_ - ende - laenge - xf_;
    while (q < 0)
        q += kap_;
    for (int i = 0; i < laenge + xf_; ++i) {
        sL_[static_cast<size_t>(i)] = rL_[static_cast<size_t>(q)];
        sR_[static_cast<size_t>(i)] = rR_[static_cast<size_t>(q)];
        if (++q == kap_) q = 0;
    }
    laenge_ = laenge;
    lese_ = 0;
    rundenGain_ = 1.0f;
}

void SSchleife::prozess(float* l, float* r, int n) noexcept {
    if (n <= 0) return;
    bereinige(l, r, n);
    const bool ein = an();
    if (!ein) wartet_ = false;

    if (ein && !laeuft_ && !wartet_) {
        bool gestartet = false;
        const auto b = takt_.abstandLetzterSchlag();
        if (taktBetrieb() && sicher(takt_) && b) {
            const double schlag = takt_.schlagLaenge();
            const long long f = std::llround(gewaehlteSchlaege() * schlag);
            if (*b >= 0 && f >= 0.1 * fs_ && gefuellt_ >= f + *b + xf_ + 8 &&
                static_cast<double>(*b) < 1.5 * schlag) {
                // The slice ends on the last beat and starts playing on the next one, so it stays
                // in time. At 120 BPM and 48 kHz, 6000 samples after a beat, two beats are 48000
                // samples and the wait is 18000.
                fange(static_cast<int>(*b), static_cast<int>(f));
                wartet_ = true;
                warteRest_ = std::max<long long>(std::llround(schlag) - *b, 0);
                STaktAnzeige::rueckfall.store(false, std::memory_order_relaxed);
                gestartet = true;
            }
        }
        if (!gestartet) {
            // Without a beat the loop takes the chosen seconds, or less if less is recorded, and
            // starts at once. Below 0.2 s nothing starts and the next block tries again.
            const int d = std::min(gefuellt_ - xf_ - 8, laengeWerte());
            if (d >= 0.2f * fs_) {
                fange(0, d);
                laeuft_ = true;
                STaktAnzeige::rueckfall.store(taktBetrieb(), std::memory_order_relaxed);
            }
        }
    }

    fuettereTakt(takt_, l, r, n);

    if (mixKanal_ < 0) {
        float spitze = 0.0f;
        for (int i = 0; i < n; ++i)
            spitze = std::max(spitze, std::abs(l[i]));
        // A block without audible sound leaves the display's last values in place.
        if (spitze > 0.0003f) {
            STaktAnzeige::bpm.store(static_cast<float>(takt_.bpm), std::memory_order_relaxed);
            STaktAnzeige::sicherheit.store(takt_.sicherheit(), std::memory_order_relaxed);
        }
    } else {
        const auto b = takt_.abstandLetzterSchlag();
        SMixTaktAblage::schreibe(mixKanal_, takt_.bpm, takt_.sicherheit(),
                                 b ? static_cast<double>(*b) / fs_ : -1.0);
    }

    if (darfRuhen() && !laeuft_ && !wartet_ && blende_ == 0.0f) {
        schreib_ = fuelleRing(rL_.data(), rR_.data(), kap_, schreib_, l, r, n);
        gefuellt_ = std::min(gefuellt_ + n, kap_);
        return;
    }
    const float pegel = p_[1];
    // p_[2] sets the loss per round: 0.3 leaves 0.79 of the level, 1 leaves 0.3.
    const float abklang = 1.0f - 0.7f * p_[2];
    for (int i = 0; i < n; ++i) {
        const float x = l[i], y = r[i];
        rL_[static_cast<size_t>(schreib_)] = x;
        rR_[static_cast<size_t>(schreib_)] = y;
        if (++schreib_ == kap_) schreib_ = 0;
        gefuellt_ = std::min(gefuellt_ + 1, kap_);
        if (wartet_) {
            if (warteRest_ < 1) {
                wartet_ = false;
                laeuft_ = true;
                lese_ = 0;
            } else {
                --warteRest_;
            }
        }
        // The fade already rises during the wait, so the loop enters on the beat at the level
        // reached by then.
        blende_ = naeher(blende_, ein && (wartet_ || laeuft_) ? 1.0f : 0.0f, schritt_);
        if (laeuft_) {
            float sl = sL_[static_cast<size_t>(xf_ + lese_)];
            float sr = sR_[static_cast<size_t>(xf_ + lese_)];
            if (xf_ >= laenge_ - lese_) {
                // The last xf samples of a round blend into the pre-roll, so the wrap is seamless.
                const int j = xf_ - (laenge_ - lese_);
                const float w = static_cast<float>(j) / static_cast<float>(xf_);
                sl = sl * (1.0f - w) + sL_[static_cast<size_t>(j)] * w;
                sr = sr * (1.0f - w) + sR_[static_cast<size_t>(j)] * w;
            }
            const float g = blende_ * pegel * rundenGain_;
            l[i] = x + sl * g;
            r[i] = y + sr * g;
            if (++lese_ >= laenge_) {
                lese_ = 0;
                rundenGain_ *= abklang;
            }
            // The loop runs on until its fade is out; switched on again before that, it continues
            // without a new capture.
            if (blende_ <= 0.0f && !ein) laeuft_ = false;
        }
    }
}

// ---- beat roll ----

SBeatRoll::SBeatRoll(float fs) : SEffekt(fs), takt_(fs) {
    kap_ = static_cast<int>(2.0f * fs);
    rl_.assign(static_cast<size_t>(kap_), 0.0f);
    rr_.assign(static_cast<size_t>(kap_), 0.0f);
    sl_.assign(static_cast<size_t>(kap_), 0.0f);
    sr_.assign(static_cast<size_t>(kap_), 0.0f);
    p_ = {0.5f, 1.0f, 0.0f, 0.0f};
}

float SBeatRoll::gewaehlteLaenge() const noexcept {
    return laengen[static_cast<size_t>(std::clamp(static_cast<int>(std::lround(p_[0] * 2.0f)), 0, 2))];
}

void SBeatRoll::prozess(float* l, float* r, int n) noexcept {
    if (n <= 0) return;
    bereinige(l, r, n);
    fuettereTakt(takt_, l, r, n);
    const double schlag = STaktHilfe::schlag(takt_, fs_).laenge;
    const bool ein = an();
    if (ein && !rolle_) {
        // At 120 BPM and 48 kHz an eighth of a beat is 3000 samples. The upper bound keeps the
        // slice within the ring.
        const long long m = std::clamp<long long>(std::llround(schlag * gewaehlteLaenge()), 32, kap_ - 8);
        // Too little history leaves the roll off; the next block tries again.
        if (gefuellt_ >= m + 8) {
            int q = schreib_ - static_cast<int>(m);
            if (q < 0) q += kap_;
            for (int i = 0; i < m; ++i) {
                sl_[static_cast<size_t>(i)] = rl_[static_cast<size_t>(q)];
                sr_[static_cast<size_t>(i)] = rr_[static_cast<size_t>(q)];
                if (++q == kap_) q = 0;
            }
            laenge_ = static_cast<int>(m);
            lese_ = 0;
            rolle_ = true;
        }
    } else if (!ein && rolle_ && blende_ <= 0.0f) {
        rolle_ = false;
    }
    const bool rollt = rolle_;
    if (darfRuhen() && !rollt && blende_ == 0.0f) {
        schreib_ = fuelleRing(rl_.data(), rr_.data(), kap_, schreib_, l, r, n);
        gefuellt_ = std::min(gefuellt_ + n, kap_);
        return;
    }
    const float schritt = 1.0f / std::max(0.005f * fs_, 16.0f);
    const float pegel = p_[1];
    for (int i = 0; i < n; ++i) {
        const float x = l[i], y = r[i];
        rl_[static_cast<size_t>(schreib_)] = x;
        rr_[static_cast<size_t>(schreib_)] = y;
        if (++schreib_ == kap_) schreib_ = 0;
        gefuellt_ = std::min(gefuellt_ + 1, kap_);
        blende_ = naeher(blende_, ein && rolle_ ? 1.0f : 0.0f, schritt);
        if (rollt) {
            const float a = sl_[static_cast<size_t>(lese_)], b = sr_[static_cast<size_t>(lese_)];
            if (++lese_ >= laenge_) lese_ = 0;
            // Fully faded in, this is a * pegel alone: the roll replaces the live sound.
            l[i] = x + blende_ * (a * pegel - x);
            r[i] = y + blende_ * (b * pegel - y);
        }
    }
}

// ---- gate ----

STaktGate::STaktGate(float fs) : SEffekt(fs), takt_(fs) {
    p_ = {0.0f, 0.9f, 0.5f, 0.0f};
}

double STaktGate::huellkurve(double phase, double an, double rampe) noexcept {
    // Keeps the divisions below away from zero.
    rampe = std::clamp(rampe, 0.0001, 0.2);
    if (phase < rampe) return phase / rampe;
    if (phase < an) return 1.0;
    if (phase < an + rampe) return 1.0 - (phase - an) / rampe;
    return 0.0;
}

void STaktGate::prozess(float* l, float* r, int n) noexcept {
    if (n <= 0) return;
    bereinige(l, r, n);
    fuettereTakt(takt_, l, r, n);
    const auto g = takt_.letzterSchlag();
    if (an() && sicher(takt_) && g) {
        const double puls = takt_.schlagLaenge() / teilung();
        const double offen = std::clamp(static_cast<double>(p_[2]), 0.15, 0.85);
        const double rampe = 0.002 * fs_ / puls;
        // The tracker has already counted this block, so its first sample lies n back. The last
        // beat may fall inside the block; floor still gives a phase in 0..1 for the samples before
        // it.
        const long long t0 = takt_.gesamt() - n;
        for (int i = 0; i < n; ++i) {
            const double x = static_cast<double>(t0 + i - *g) / puls;
            const double e = huellkurve(x - std::floor(x), offen, rampe);
            // With p_[1] at 0.9 a closed gate still passes 0.1.
            const float ziel = 1.0f - (1.0f - static_cast<float>(e)) * p_[1];
            gain_ += (ziel - gain_) * 0.5f;
            l[i] *= gain_;
            r[i] *= gain_;
        }
    } else {
        // Switched off or without a sure beat, the gate opens instead of using assumed beats. At
        // 48 kHz a block of 480 samples or more opens it at once.
        gain_ += (1.0f - gain_) * std::min(static_cast<float>(n) / (0.01f * fs_), 1.0f);
        if (gain_ < 0.999f)
            for (int i = 0; i < n; ++i) {
                l[i] *= gain_;
                r[i] *= gain_;
            }
    }
}

// ---- echo-out ----

SEchoOut::SEchoOut(float fs) : SEffekt(fs), takt_(fs) {
    kap_ = static_cast<int>(3.0f * fs);
    dl_.assign(static_cast<size_t>(kap_), 0.0f);
    dr_.assign(static_cast<size_t>(kap_), 0.0f);
    p_ = {0.65f, 0.85f, 0.0f, 0.0f};
}

void SEchoOut::prozess(float* l, float* r, int n) noexcept {
    if (n <= 0) return;
    bereinige(l, r, n);
    fuettereTakt(takt_, l, r, n);
    const bool ein = an();
    if (ein && !aktiv_) {
        aktiv_ = true;
        zeit_ = 0;
        const double schlag = STaktHilfe::schlag(takt_, fs_).laenge;
        // Fixed for the whole echo, so later tempo changes do not shift the read position. At 120
        // BPM and 48 kHz it is 18000 samples.
        verzoegerung_ = static_cast<int>(std::clamp<long long>(std::llround(0.75 * schlag), 64, kap_ - 8));
        // The ring already holds what just played, so the first repeat
        // follows the cut at once instead of a delay's worth of silence.
    } else if (!ein && aktiv_ && dry_ >= 1.0f) {
        // The echo path runs until the dry sound is fully back.
        aktiv_ = false;
    }
    const float schritt = ein ? 1.0f / std::max(0.01f * fs_, 16.0f) : 1.0f / std::max(0.4f * fs_, 16.0f);
    const float ziel = ein ? 0.0f : 1.0f;
    if (!aktiv_) {
        dry_ = naeher(dry_, ziel, schritt * static_cast<float>(n));
        pos_ = fuelleRing(dl_.data(), dr_.data(), kap_, pos_, l, r, n);
        return;
    }
    // Capped below 1 so that the repeats die away.
    const float rueck = std::min(0.95f * p_[0], 0.9f);
    const float pegel = p_[1];
    const long long eineSekunde = static_cast<long long>(fs_);
    for (int i = 0; i < n; ++i) {
        dry_ = naeher(dry_, ziel, schritt);
        int q = pos_ - verzoegerung_;
        if (q < 0) q += kap_;
        const float a = dl_[static_cast<size_t>(q)], b = dr_[static_cast<size_t>(q)];
        // After the first second the ring feeds on its own repeats alone.
        const bool nimmt = zeit_ < eineSekunde;
        float wl = a * rueck + (nimmt ? l[i] : 0.0f);
        float wr = b * rueck + (nimmt ? r[i] : 0.0f);
        // The decaying tail must not sink into denormals.
        if (std::abs(wl) < 1e-20f) wl = 0.0f;
        if (std::abs(wr) < 1e-20f) wr = 0.0f;
        dl_[static_cast<size_t>(pos_)] = wl;
        dr_[static_cast<size_t>(pos_)] = wr;
        // Released, the tail gives way as the original returns: no cut at the end.
        const float echo = ein ? pegel : pegel * (1.0f - dry_);
        // The ring must have taken l[i] by now, since this overwrites the input.
        l[i] = a * echo + l[i] * dry_;
        r[i] = b * echo + r[i] * dry_;
        if (++pos_ == kap_) pos_ = 0;
        ++zeit_;
    }
}
