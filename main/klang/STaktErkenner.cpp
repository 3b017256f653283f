/*
 * Follows tempo and beat positions in a stereo stream. fuettere turns samples into band energies,
 * and at the end of each hop onsetBild adds one onset value to a ring and moves the analysis on:
 * snapshot of the window, autocorrelation a few lags per frame, then schaetze for tempo, phase and
 * confidence. This spreads the cost over many frames. The beat queries only extend the grid given
 * by anker_ and bpm to gesamt_. STaktTeiler lets trackers that start equal and hear the same block
 * copy one result instead of each computing it.
 */
#include "main/klang/STaktErkenner.h"

#include <atomic>
#include <cstring>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <iterator>

namespace {

constexpr double zweiPi = 6.283185307179586;

using Z2 = double __attribute__((vector_size(16)));

int64_t runde(double v) noexcept {
    return static_cast<int64_t>(std::llround(v));
}

// Catmull-Rom through acf[i-1 .. i+2] at the fractional lag l.
double zwischen(const std::vector<double>& acf, double l) noexcept {
    const int i = static_cast<int>(std::floor(l));
    const double t = l - i;
    const auto at = [&](int k) {
        return (k >= 0 && k < static_cast<int>(acf.size())) ? acf[static_cast<size_t>(k)] : 0.0;
    };
    const double a = at(i - 1), b = at(i), c = at(i + 1), d = at(i + 2);
    return b + 0.5 * t * (c - a + t * (2 * a - 5 * b + 4 * c - d + t * (3 * (b - c) + d - a)));
}

// Tempo ratios that a change of counting produces, such as 85 to 170 BPM; schaetze asks for more
// evidence before it follows one.
bool verwandt(double r) noexcept {
    for (double k : {2.0, 0.5, 4.0 / 3.0, 0.75, 1.5, 2.0 / 3.0})
        if (std::abs(r / k - 1.0) < 0.03) return true;
    return false;
}

} // namespace

namespace {
std::uint64_t neueNummer() noexcept {
    // Counting starts at 1, which leaves 0 for a state that is equal to no known one.
    static std::atomic<std::uint64_t> gezaehlt{0};
    return ++gezaehlt;
}
} // namespace

STaktErkenner::STaktErkenner(float fs) : fs_(fs) {
    nummer_ = neueNummer();
    // About 200 onset frames a second: 240 samples at 48 kHz, which makes the window 1600 frames.
    hop_ = std::max(1, static_cast<int>(std::lround(fs_ / 200.0)));
    bildrate_ = fs_ / hop_;
    fenster_ = static_cast<int>(bildrate_ * 8.0);
    const double zeiten[3] = {0.012, 0.006, 0.004};
    for (int b = 0; b < 3; ++b)
        koeff_[b] = 1.0 - std::exp(-1.0 / (zeiten[b] * fs_));
    pegelK_ = 1.0 - std::exp(-1.0 / (0.5 * fs_));
    // Lags run from one beat at 180 BPM to four beats at 70 BPM, with a margin for interpolation:
    // 63 to 689 at 200 frames a second.
    lagMin_ = static_cast<int>(60.0 * bildrate_ / 180.0) - 3;
    lagMax_ = std::min(static_cast<int>(bildrate_ * 240.0 / 70.0) + 4, static_cast<int>(fenster_ * 0.55));
    ring_.assign(ringLaenge, 0.0f);
    acf_.assign(static_cast<size_t>(std::max(lagMax_, 0) + 8), 0.0);
    x_.assign(static_cast<size_t>(fenster_ + 8), 0.0);
    kamm_.assign(static_cast<size_t>(fenster_ + 8), 0.0);
    zuruecksetzen();
    // Set after zuruecksetzen, which clears the flag: a newly built tracker counts as fresh, a
    // reset one does not.
    frisch_ = true;
}

void STaktErkenner::zuruecksetzen() noexcept {
    frisch_ = false;
    klasse_ = 0;
    // Trackers made equal to this one before no longer are.
    nummer_ = neueNummer();
    const auto entwurf = [this](double f, bool hoch) {
        f = std::min(f, 0.45 * fs_);
        const double w = zweiPi * f / fs_;
        const double c = std::cos(w);
        const double alpha = std::sin(w) / 1.4142;
        const double a0 = 1.0 + alpha;
        Biq q;
        if (hoch) {
            q.b0 = q.b2 = (1.0 + c) / 2.0 / a0;
            q.b1 = -(1.0 + c) / a0;
        } else {
            q.b0 = q.b2 = (1.0 - c) / 2.0 / a0;
            q.b1 = (1.0 - c) / a0;
        }
        q.a1 = -2.0 * c / a0;
        q.a2 = (1.0 - alpha) / a0;
        return q;
    };
    f1_[0] = entwurf(40.0, true);
    f1_[1] = entwurf(200.0, false);
    f1_[2] = entwurf(1000.0, true);
    f1_[3] = entwurf(5000.0, false);
    f1_[4] = entwurf(6000.0, true);
    for (int b = 0; b < 3; ++b)
        energie_[b] = vorher_[b] = 0.0;
    pegel_ = 0.0;
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    bild_ = 0;
    imBild_ = 0;
    gesamt_ = 0;
    stufe_ = 0;
    naechsteAnalyse_ = 600;
    bpm = 0.0;
    sicherheitRoh = 0.0f;
    haltBis_ = 0;
    phasenSprung_ = 0;
    rohSicher_ = 0.0f;
    kandidat_ = 0.0;
    kandidatZahl_ = 0;
    anker_ = 0.0;
    hatAnker_ = false;
}

void STaktErkenner::fuettere(const float* links, const float* rechts, int frames) noexcept {
    assert(frames >= 0);
    // These marks record what this call changes in the large buffers, for uebernimm to copy. They
    // are cleared before the early return, so an empty call records no change.
    bildVor_ = bild_;
    fensterNeu_ = false;
    lagVon_ = lagBis_ = 0;
    if (frames <= 0) return;
    frisch_ = false;
    klasse_ = 0; // fed on its own: equal to no state a sharer knows
    // Up to each onset frame the filters and envelopes live in locals: the
    // same steps, without a trip through memory on every sample's chain.
    for (int i = 0; i < frames;) {
        // Runs to the next hop end or the block end. With a hop of 240, 200 samples pending and
        // 512 frames, the runs are 40, 240 and 232.
        const int bis = std::min(frames, i + (hop_ - imBild_));
        Biq a = f1_[0], b = f1_[1], c = f1_[2], d = f1_[3], h = f1_[4];
        double e0 = energie_[0], e1 = energie_[1], e2 = energie_[2], p = pegel_;
        const double k0 = koeff_[0], k1 = koeff_[1], k2 = koeff_[2], pk = pegelK_;
        imBild_ += bis - i;
        for (; i < bis; ++i) {
            const double m = (static_cast<double>(links[i]) + static_cast<double>(rechts[i])) * 0.5;
            const double tief = b.tick(a.tick(m));
            const double mitte = d.tick(c.tick(m));
            const double hoch = h.tick(m);
            e0 += (tief * tief - e0) * k0;
            e1 += (mitte * mitte - e1) * k1;
            e2 += (hoch * hoch - e2) * k2;
            p += (m * m - p) * pk;
        }
        f1_[0] = a;
        f1_[1] = b;
        f1_[2] = c;
        f1_[3] = d;
        f1_[4] = h;
        energie_[0] = e0;
        energie_[1] = e1;
        energie_[2] = e2;
        pegel_ = p;
        // The locals are back in the members by now, as onsetBild reads energie_ from there.
        if (imBild_ >= hop_) {
            imBild_ = 0;
            onsetBild();
        }
    }
    // Keep the filters and envelopes out of denormals in long silences.
    for (auto& e : energie_)
        if (e < 1e-30) e = 0.0;
    if (pegel_ < 1e-30) pegel_ = 0.0;
    for (auto& q : f1_) {
        if (std::abs(q.z1) < 1e-30) q.z1 = 0.0;
        if (std::abs(q.z2) < 1e-30) q.z2 = 0.0;
    }
    gesamt_ += frames;
}

void STaktErkenner::onsetBild() noexcept {
    double onset = 0.0;
    for (int b = 0; b < 3; ++b) {
        // The logarithm makes rises in louder signals count by ratio, and the + 1 makes silence
        // exactly 0. Only the part of a rise above 0.1 adds to the onset.
        const double e = std::log(energie_[b] * 10000000.0 + 1.0);
        onset += std::max(e - vorher_[b] - 0.1, 0.0) * gewicht_[b];
        vorher_[b] = e;
    }
    ring_[static_cast<size_t>(bild_ % ringLaenge)] = static_cast<float>(onset);
    ++bild_;
    switch (stufe_) {
    case 0:
        if (bild_ >= naechsteAnalyse_) analyseStart();
        break;
    case 1:
        analyseLags();
        break;
    default:
        schaetze();
        stufe_ = 0;
        naechsteAnalyse_ = bild_ + 100;
        break;
    }
}

void STaktErkenner::analyseStart() noexcept {
    fn_ = static_cast<int>(std::min<int64_t>(fenster_, bild_));
    fensterEnde_ = bild_;
    double summe = 0.0;
    for (int k = 0; k < fn_; ++k) {
        const double o = ring_[static_cast<size_t>((bild_ - fn_ + k) % ringLaenge)];
        kamm_[static_cast<size_t>(k)] = o;
        summe += o;
    }
    const double mittel = summe / fn_;
    for (int k = 0; k < fn_; ++k)
        x_[static_cast<size_t>(k)] = (0.5 + 0.5 * k / fn_) * (kamm_[static_cast<size_t>(k)] - mittel);
    // The smoothing overwrites kamm_ in place, so the raw left neighbour has to be kept aside. A
    // lone 4 among zeros becomes 1, 2, 1.
    double links = kamm_[0];
    for (int k = 1; k <= fn_ - 2; ++k) {
        const double selbst = kamm_[static_cast<size_t>(k)];
        kamm_[static_cast<size_t>(k)] = (links + 2.0 * selbst + kamm_[static_cast<size_t>(k + 1)]) / 4.0;
        links = selbst;
    }
    // kammWert reads the entry after its index, which for the last frame is this one.
    kamm_[static_cast<size_t>(fn_)] = kamm_[static_cast<size_t>(fn_ - 1)];
    lagZeiger_ = lagMin_;
    stufe_ = 1;
    fensterNeu_ = true;
}

void STaktErkenner::analyseLags() noexcept {
    const int letzte = std::min(fn_ - 8, lagMax_);
    const int ende = std::min(letzte + 1, lagZeiger_ + lagenProBild_);
    // An empty range means these are the call's first lags; later frames of the same call extend
    // it.
    if (lagVon_ == lagBis_) lagVon_ = std::max(lagZeiger_, 0);
    lagBis_ = std::max({lagBis_, ende, lagVon_});
    const double* x = x_.data();
    int lag = std::max(lagZeiger_, 0);
    // Four lags at a time, two to a register: each lane adds its products
    // in the order the one-lag loop does, so every sum is the same to the bit.
    for (; lag + 4 <= ende; lag += 4) {
        double kopf[4] = {0.0, 0.0, 0.0, 0.0};
        // The first three rows, where the longer lags do not all have a partner yet: at q = lag
        // only lane 0 does.
        for (int q = lag; q < lag + 3 && q < fn_; ++q)
            for (int j = 0; j <= q - lag; ++j)
                kopf[j] += x[q] * x[q - lag - j];
        Z2 s01 = {kopf[0], kopf[1]}, s23 = {kopf[2], kopf[3]};
        for (int q = lag + 3; q < fn_; ++q) {
            const Z2 xq = {x[q], x[q]};
            s01 += xq * Z2{x[q - lag], x[q - lag - 1]};
            s23 += xq * Z2{x[q - lag - 2], x[q - lag - 3]};
        }
        acf_[static_cast<size_t>(lag)] = s01[0] / (fn_ - lag);
        acf_[static_cast<size_t>(lag + 1)] = s01[1] / (fn_ - lag - 1);
        acf_[static_cast<size_t>(lag + 2)] = s23[0] / (fn_ - lag - 2);
        acf_[static_cast<size_t>(lag + 3)] = s23[1] / (fn_ - lag - 3);
    }
    for (; lag < ende; ++lag) {
        double s = 0.0;
        for (int q = lag; q < fn_; ++q)
            s += x[q] * x[q - lag];
        acf_[static_cast<size_t>(lag)] = s / (fn_ - lag);
    }
    lagZeiger_ = std::max(lagZeiger_, ende);
    if (lagZeiger_ > letzte) stufe_ = 2;
}

// Weighted mean of the smoothed onsets on a beat grid that reaches back from phase frames before
// the window's end. With 1600 frames, phase 10 and period 100 it reads 1589, 1489 and so on down
// to 89. A negative phase moves on by one period, to the same grid.
double STaktErkenner::kammWert(double phase, double periode) const noexcept {
    if (phase < 0.0) phase += periode;
    double summe = 0.0, gewichte = 0.0;
    for (double e = fn_ - 1 - phase; e >= 1.0; e -= periode) {
        if (e > fn_ - 1) continue;
        const int i = static_cast<int>(std::floor(e));
        const double t = e - i;
        const double v = kamm_[static_cast<size_t>(i)] * (1.0 - t) + kamm_[static_cast<size_t>(i + 1)] * t;
        const double g = std::exp(-(fn_ - 1 - e) / (3.0 * bildrate_));
        summe += v * g;
        gewichte += g;
    }
    return gewichte > 0.0 ? summe / gewichte : 0.0;
}

void STaktErkenner::schaetze() noexcept {
    double energie = 0.0;
    for (int k = 0; k < fn_; ++k)
        energie += x_[static_cast<size_t>(k)] * x_[static_cast<size_t>(k)];
    energie /= fn_;
    // In silence tempo and anchor stay, and confidence halves per analysis until it snaps to 0.
    if (energie <= 0.000000001 || pegel_ < 0.00000001) {
        rohSicher_ = 0.0f;
        sicherheitRoh *= 0.5f;
        if (sicherheitRoh < 0.02f) sicherheitRoh = 0.0f;
        return;
    }

    // Tempo scores over 70..180 BPM, preferring tempi near 130.
    const double grenze = std::min(fn_ - 8, lagMax_) - 2;
    double bester = -1e300, sigma = 0.0, sieger = 0.0;
    for (int i = 0; i <= 440; ++i) {
        const double u = 70.0 + 0.25 * i;
        const double v = 60.0 * bildrate_ / u;
        double summe = 0.0, gewichte = 0.0;
        // A good tempo repeats after one, two and four beats. Lags beyond the limit are left out
        // of the weights as well, so scores stay comparable.
        if (v >= lagMin_ && v <= grenze) {
            summe += zwischen(acf_, v) / energie;
            gewichte += 1.0;
        }
        if (2 * v <= grenze) {
            summe += 0.8 * zwischen(acf_, 2 * v) / energie;
            gewichte += 0.8;
        }
        if (4 * v <= grenze) {
            summe += 0.6 * zwischen(acf_, 4 * v) / energie;
            gewichte += 0.6;
        }
        if (gewichte <= 0.0) continue;
        const double wert = summe / gewichte;
        // The preference acts in octaves: 92 BPM, half an octave below 130, keeps 0.88 of its
        // score. sigma keeps the plain value for the confidence.
        const double l2 = std::log2(u / 130.0);
        const double bewertung = wert * std::exp(-0.5 * l2 * l2);
        if (bewertung > bester) {
            bester = bewertung;
            sigma = wert;
            sieger = u;
        }
    }
    if (sieger <= 0.0) return;

    bool geaendert = false;
    const double b = bpm;
    if (b == 0.0) {
        bpm = sieger;
        kandidatZahl_ = 0;
    } else if (std::abs(sieger - b) / b < 0.03) {
        bpm = b + (sieger - b) * 0.4;
        kandidatZahl_ = 0;
    } else {
        // A clearly different tempo must win in a row, about the same each time, before it
        // replaces bpm: three analyses, or six for a related one.
        if (kandidat_ > 0.0 && std::abs(sieger - kandidat_) / kandidat_ < 0.03) {
            ++kandidatZahl_;
        } else {
            kandidat_ = sieger;
            kandidatZahl_ = 1;
        }
        const int noetig = verwandt(sieger / b) ? 6 : 3;
        if (kandidatZahl_ >= noetig) {
            bpm = sieger;
            kandidatZahl_ = 0;
            // The old beat grid does not fit the new tempo, so the phase code below sets a new
            // anchor.
            hatAnker_ = false;
            geaendert = true;
        }
    }

    // Phase: comb over the smoothed onsets, recent beats weigh more.
    const double periode = 60.0 * bildrate_ / bpm;
    double p = -1e300, phi = 0.0, summe = 0.0;
    int zahl = 0;
    for (double ph = 0.0; ph < periode; ph += 0.5) {
        const double w = kammWert(ph, periode);
        summe += w;
        ++zahl;
        if (w > p) {
            p = w;
            phi = ph;
        }
    }
    const double mittel = zahl > 0 ? summe / zahl : 0.0;
    // A parabola through the peak and its neighbours refines phi below the half-frame step. Values
    // 0.8, 1.0 and 0.9 shift it by a sixth of a step, 0.083 frames.
    const double yMinus = kammWert(phi - 0.5, periode);
    const double yPlus = kammWert(phi + 0.5, periode);
    const double c2 = yMinus - 2.0 * p + yPlus;
    const double versatzBild =
        c2 < -0.000000000001 ? std::clamp((yMinus - yPlus) * 0.5 / c2, -0.5, 0.5) * 0.5 : 0.0;

    // From frame to sample, at the middle of the hop. It counts from fensterEnde_ because bild_
    // has moved on during the lag stage.
    const double q = hop_ * (static_cast<double>(fensterEnde_) - 1.0 - (phi + versatzBild) + 0.5) - versatz;
    if (!hatAnker_) {
        anker_ = q;
        hatAnker_ = true;
        phasenSprung_ = 0;
    } else {
        const double l = fs_ * 60.0 / bpm;
        // The beat of the old grid nearest to q. Within a quarter beat of it the anchor moves 35
        // percent of the way; three larger misses in a row make it jump to q.
        const double w = std::round((q - anker_) / l) * l + anker_;
        if (std::abs(q - w) < l * 0.25) {
            anker_ = w + (q - w) * 0.35;
            phasenSprung_ = 0;
        } else if (++phasenSprung_ >= 3) {
            anker_ = q;
            phasenSprung_ = 0;
        }
    }

    // Periodicity and sharpness of the phase each map to 0..1, and the root of their product is 0
    // if either is. sigma 0.27 and a peak of 1.9 times the mean give 0.5.
    const double k1 = std::clamp((sigma - 0.12) / 0.3, 0.0, 1.0);
    const double k2 = mittel <= 0.000000000001 ? 0.0 : std::clamp((p / mittel - 1.3) / 1.2, 0.0, 1.0);
    double c0 = std::sqrt(k1 * k2);
    if (geaendert || kandidatZahl_ > 0) c0 *= 0.5;
    // Short history caps the confidence: 800 of 1600 frames allow at most 0.5.
    if (bild_ < 2 * fenster_ / 3) c0 = std::min(c0, static_cast<double>(bild_) / fenster_);
    rohSicher_ = static_cast<float>(c0);
    sicherheitRoh += (static_cast<float>(c0) - sicherheitRoh) * 0.5f;
    if (sicherheitRoh >= 0.5f) haltBis_ = bild_ + static_cast<int64_t>(bildrate_ * 6.0);
}

// For 6 s after the last confident analysis a drop no lower than 0.1 still reports 0.5, enough for
// callers that ask for 0.5, unless a rival tempo is being counted.
float STaktErkenner::sicherheit() const noexcept {
    if (sicherheitRoh < 0.5f && bild_ < haltBis_ && sicherheitRoh >= 0.1f && bpm > 0.0 && kandidatZahl_ == 0)
        return 0.5f;
    return sicherheitRoh;
}

double STaktErkenner::schlagLaenge() const noexcept {
    return bpm > 0.0 ? fs_ * 60.0 / bpm : 0.0;
}

std::optional<int64_t> STaktErkenner::schlagB() const noexcept {
    if (!hatAnker_ || !(bpm > 0.0)) return std::nullopt;
    const double l = schlagLaenge();
    // Steps whole beats from the anchor to the last one at or before gesamt_: anchor 141480, beat
    // 24000 and 200000 samples give 189480.
    return runde(std::floor((static_cast<double>(gesamt_) - anker_) / l) * l + anker_);
}

std::optional<int64_t> STaktErkenner::letzterSchlag() const noexcept {
    return schlagB();
}

std::optional<int64_t> STaktErkenner::naechsterSchlag() const noexcept {
    const auto b = schlagB();
    if (!b) return std::nullopt;
    return *b + runde(schlagLaenge());
}

std::optional<int64_t> STaktErkenner::abstandLetzterSchlag() const noexcept {
    const auto b = schlagB();
    if (!b) return std::nullopt;
    return gesamt_ - *b;
}

std::optional<int64_t> STaktErkenner::schlagVorher(int n) const noexcept {
    const auto b = schlagB();
    if (!b) return std::nullopt;
    return *b - runde(schlagLaenge() * n);
}

std::optional<double> STaktErkenner::schlaegeSeit(int64_t position) const noexcept {
    const double l = schlagLaenge();
    if (!hatAnker_ || !(bpm > 0.0) || !(l > 0.0)) return std::nullopt;
    return (static_cast<double>(gesamt_ - position)) / l;
}

STaktHilfe::Schlag STaktHilfe::schlag(const STaktErkenner& takt, double fs) noexcept {
    if (takt.sicherheit() >= 0.5f && takt.bpm > 0.0) return {takt.schlagLaenge(), true};
    return {fs * 0.5, false};
}

// Requires that this tracker equalled q before q's last fuettere, since only what that call
// changed in the large buffers is copied. nummer_, klasse_ and klasseBlock_ are left as they are.
void STaktErkenner::uebernimm(const STaktErkenner& q) noexcept {
    haltBis_ = q.haltBis_;
    gesamt_ = q.gesamt_;
    fs_ = q.fs_;
    hop_ = q.hop_;
    bildrate_ = q.bildrate_;
    fenster_ = q.fenster_;
    // A call that wrote the whole ring, or a frame count that went back, needs the full copy.
    if (q.bild_ - q.bildVor_ >= ringLaenge || q.bild_ < q.bildVor_)
        std::copy(q.ring_.begin(), q.ring_.end(), ring_.begin());
    else
        for (int64_t b = q.bildVor_; b < q.bild_; ++b)
            ring_[static_cast<size_t>(b % ringLaenge)] = q.ring_[static_cast<size_t>(b % ringLaenge)];
    bild_ = q.bild_;
    imBild_ = q.imBild_;
    std::copy(std::begin(q.f1_), std::end(q.f1_), std::begin(f1_));
    std::copy(std::begin(q.energie_), std::end(q.energie_), std::begin(energie_));
    std::copy(std::begin(q.vorher_), std::end(q.vorher_), std::begin(vorher_));
    std::copy(std::begin(q.koeff_), std::end(q.koeff_), std::begin(koeff_));
    std::copy(std::begin(q.gewicht_), std::end(q.gewicht_), std::begin(gewicht_));
    pegel_ = q.pegel_;
    pegelK_ = q.pegelK_;
    if (q.fensterNeu_) {
        // Equal sizes: the vectors keep their memory.
        x_ = q.x_;
        kamm_ = q.kamm_;
        acf_ = q.acf_;
    } else if (q.lagBis_ > q.lagVon_) {
        std::copy(q.acf_.begin() + q.lagVon_, q.acf_.begin() + q.lagBis_, acf_.begin() + q.lagVon_);
    }
    lagMin_ = q.lagMin_;
    lagMax_ = q.lagMax_;
    stufe_ = q.stufe_;
    lagZeiger_ = q.lagZeiger_;
    fn_ = q.fn_;
    fensterEnde_ = q.fensterEnde_;
    naechsteAnalyse_ = q.naechsteAnalyse_;
    lagenProBild_ = q.lagenProBild_;
    kandidat_ = q.kandidat_;
    kandidatZahl_ = q.kandidatZahl_;
    anker_ = q.anker_;
    hatAnker_ = q.hatAnker_;
    phasenSprung_ = q.phasenSprung_;
    rohSicher_ = q.rohSicher_;
    bpm = q.bpm;
    sicherheitRoh = q.sicherheitRoh;
    versatz = q.versatz;
    frisch_ = q.frisch_;
    bildVor_ = q.bildVor_;
    fensterNeu_ = q.fensterNeu_;
    lagVon_ = q.lagVon_;
    lagBis_ = q.lagBis_;
}

// The sample buffers get their size here; they hold the input of the block's computed trackers one
// after another.
STaktTeiler::STaktTeiler(int maxFrames)
    : l_(static_cast<std::size_t>(std::max(maxFrames, 0))),
      r_(static_cast<std::size_t>(std::max(maxFrames, 0))) {}

void STaktTeiler::fuettere(STaktErkenner& t, std::int64_t block, const float* links, const float* rechts,
                           int frames) noexcept {
    // A new block drops the list; the tracker pointers in it are used only within one block.
    if (block != block_) {
        block_ = block;
        zahl_ = 0;
        belegt_ = 0;
    }
    const auto n = static_cast<std::size_t>(std::max(frames, 0));
    if (t.klasseBlock_ == block) {
        // Fed a second time in this block: what it started from is gone.
        for (int i = 0; i < zahl_; ++i)
            if (gerechnet_[i].t == &t) gerechnet_[i].gesperrt = true;
        t.fuettere(links, rechts, frames);
        t.klasseBlock_ = block;
        return;
    }
    // A tracker's number stands for a new state in each block, so a klasse_ from an older block
    // says nothing and becomes 0.
    const std::uint64_t klasse = t.klasseBlock_ == block - 1 ? t.klasse_ : 0;
    for (int i = 0; i < zahl_; ++i) {
        const Gerechnet& g = gerechnet_[i];
        if (g.gesperrt || g.n != frames || g.t->fs_ != t.fs_) continue;
        // Equal start: both fresh, or both of the same known class.
        if (!(t.frisch_ && g.startFrisch) && (klasse == 0 || klasse != g.startKlasse)) continue;
        const auto ab = static_cast<std::size_t>(g.ab);
        if (std::memcmp(links, l_.data() + ab, n * sizeof(float)) != 0 ||
            std::memcmp(rechts, r_.data() + ab, n * sizeof(float)) != 0)
            continue;
        t.uebernimm(*g.t);
        // Both now share a class and can share again in the next block. If they hear different
        // audio there, the second computes for itself and takes its own number.
        t.klasse_ = g.t->nummer_;
        t.klasseBlock_ = block;
        ++uebernommen_;
        return;
    }
    const bool frisch = t.frisch_;
    t.fuettere(links, rechts, frames);
    t.klasse_ = t.nummer_;
    t.klasseBlock_ = block;
    // One that started from a state nobody knows can give none away.
    if ((klasse != 0 || frisch) && zahl_ < maxGerechnet && n <= l_.size() - static_cast<std::size_t>(belegt_)) {
        gerechnet_[zahl_++] = {&t, klasse, frisch, false, belegt_, frames};
        std::copy_n(links, n, l_.begin() + belegt_);
        std::copy_n(rechts, n, r_.begin() + belegt_);
        belegt_ += frames;
    }
}
