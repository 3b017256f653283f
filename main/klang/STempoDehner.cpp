#include "main/klang/STempoDehner.h"

#include "main/klang/SWellenVergleich.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr double zweiPi = 6.283185307179586;

int64_t zweierPotenz(double mindestens) {
    int64_t n = 1;
    while (static_cast<double>(n) < mindestens)
        n <<= 1;
    return n;
}

// Division rounding toward minus infinity (positions may be negative).
int64_t bodenDurch4(int64_t x) noexcept {
    return x >= 0 ? x / 4 : -((-x + 3) / 4);
}
int64_t deckeDurch4(int64_t x) noexcept {
    return -bodenDurch4(-x);
}

} // namespace

STempoDehner::STempoDehner(float fs, double grundVerzoegerung, double untergrenze, double obergrenze)
    : SEffekt(std::max(fs, 8000.0f)), untergrenze_(untergrenze), obergrenze_(obergrenze) {
    rate_ = static_cast<double>(fs_);
    grundVerzoegerung_ =
        std::clamp(grundVerzoegerung, untergrenze_ + 0.1, std::max(untergrenze_ + 0.1, obergrenze_ - 0.2));
    hs_ = std::max(128, static_cast<int>(std::lround(0.016 * rate_)) / 8 * 8);
    // Grains of four hops at three-quarter overlap: a splice is blended over
    // three hops (48 ms), so a partial that a splice cannot keep in phase turns
    // slowly instead of stepping.
    w_ = 4 * hs_;
    // 24 ms either side: a held chord in the low register repeats itself only
    // after two periods of its root (30 ms for C2 G2 C3 E3), and only a
    // splice of that length keeps every note in phase; a dense chord whose
    // notes never quite line up (A2 C3 E3 G3) finds its closest match only
    // beyond that, and the drift may grow further before a splice is forced.
    // The comparison still fits the same transform size.
    suchWeite_ = std::max(32, static_cast<int>(std::lround(0.024 * rate_)) / 4 * 4);
    lv_ = 2 * hs_;
    lq_ = lv_ / 4;
    cap_ = zweierPotenz(std::max(4096.0, (obergrenze_ + 0.6) * rate_));
    mask_ = cap_ - 1;
    dmask_ = cap_ / 4 - 1;
    amask_ = static_cast<int>(std::max<int64_t>(1024, zweierPotenz(4.0 * hs_))) - 1;
    inL_.assign(static_cast<size_t>(cap_), 0.0f);
    inR_.assign(static_cast<size_t>(cap_), 0.0f);
    inM_.assign(static_cast<size_t>(cap_), 0.0f);
    dez_.assign(static_cast<size_t>(cap_ / 4), 0.0f);
    accL_.assign(static_cast<size_t>(amask_ + 1), 0.0f);
    accR_.assign(static_cast<size_t>(amask_ + 1), 0.0f);
    // Periodic Hann at four-fold overlap sums to 2: halved.
    fenster_.resize(static_cast<size_t>(w_));
    for (int i = 0; i < w_; ++i)
        fenster_[static_cast<size_t>(i)] = static_cast<float>(0.25 - 0.25 * std::cos(zweiPi * i / w_));
    vergleich_ = std::make_unique<SWellenVergleich>(suchWeite_ / 2 + 2, lq_);
    scr2_.assign(static_cast<size_t>(lv_ + 32), 0.0f);
    vorFein_.assign(static_cast<size_t>(lv_ + 8), 0.0f);
    schlaege_ = std::make_unique<SSchlagSuche>();
    einsatzDez_.assign(static_cast<size_t>((4 * suchWeite_ + w_ + 2 * hs_) / 4 +
                                           (wellen::einsatzVorlauf + 2) * wellen::einsatzBlock),
                       0.0f);
    zielVerzoegerung_.store(grundVerzoegerung_);
    ausgabeVerzoegerung_.store(grundVerzoegerung_);
    letztesZiel_ = grundVerzoegerung_;
    nom_ = -rate_ * grundVerzoegerung_;
}

STempoDehner::~STempoDehner() = default;

void STempoDehner::zuruecksetzen() noexcept {
    std::fill(inL_.begin(), inL_.end(), 0.0f);
    std::fill(inR_.begin(), inR_.end(), 0.0f);
    std::fill(inM_.begin(), inM_.end(), 0.0f);
    std::fill(dez_.begin(), dez_.end(), 0.0f);
    std::fill(accL_.begin(), accL_.end(), 0.0f);
    std::fill(accR_.begin(), accR_.end(), 0.0f);
    nEin_ = 0;
    naechsterRahmen_ = 0;
    dacc_ = 0.0f;
    cVor_ = 0;
    zweig_ = 0;
    zweigG_ = 0.0;
    anker_.reset();
    schlaege_->vergessen();
    abw_ = 0.0;
    rest_ = 0.0;
    erster_ = true;
    startBlende_ = true;
    bereit_.store(false, std::memory_order_relaxed);
    tempoBegrenzt_.store(false, std::memory_order_relaxed);
    nom_ = -rate_ * grundVerzoegerung_;
    zielVerzoegerung_.store(grundVerzoegerung_, std::memory_order_relaxed);
    ausgabeVerzoegerung_.store(grundVerzoegerung_, std::memory_order_relaxed);
    letztesZiel_ = grundVerzoegerung_;
}

void STempoDehner::tempoRampe(double auf, double dauer) noexcept {
    auf = std::isfinite(auf) ? std::clamp(auf, tempoMin, tempoMax) : 1.0;
    dauer = (std::isfinite(dauer) && dauer > 0.0) ? dauer : 0.0;
    rampeAuf_.store(auf, std::memory_order_relaxed);
    rampeDauer_.store(dauer, std::memory_order_relaxed);
    // The counter publishes the pair: the audio side reads it with acquire.
    rampeAnforderung_.fetch_add(1, std::memory_order_release);
}

void STempoDehner::prozess(float* l, float* r, int n) noexcept {
    if (n <= 0) return;
    const bool ein = an();
    if (startBlende_) {
        blende_ = ein ? 1.0f : 0.0f;
        startBlende_ = false;
    }
    const float d = static_cast<float>(rate_ * 0.02);
    const float schritt = d >= 16.0f ? 1.0f / d : 1.0f / 16.0f;
    const float ziel = ein ? 1.0f : 0.0f;
    int i = 0;
    while (i < n) {
        if (nEin_ == naechsterRahmen_) {
            korn(nEin_);
            naechsterRahmen_ += hs_;
        }
        const int stueck = static_cast<int>(
            std::min<int64_t>({naechsterRahmen_ - nEin_, static_cast<int64_t>(n - i), 4096}));
        for (int k = 0; k < stueck; ++k, ++i) {
            const int64_t t = nEin_;
            float x = l[i], y = r[i];
            if (!std::isfinite(x) || !std::isfinite(y)) x = y = 0.0f;
            inL_[static_cast<size_t>(t & mask_)] = x;
            inR_[static_cast<size_t>(t & mask_)] = y;
            const float m = (x + y) * 0.5f;
            inM_[static_cast<size_t>(t & mask_)] = m;
            dacc_ += m;
            if ((t & 3) == 3) {
                dez_[static_cast<size_t>((t / 4) & dmask_)] = dacc_ * 0.25f;
                dacc_ = 0.0f;
            }
            const auto a = static_cast<size_t>(t & amask_);
            const float sl = accL_[a], sr = accR_[a];
            accL_[a] = 0.0f;
            accR_[a] = 0.0f;
            blende_ = blende_ < ziel ? std::min(blende_ + schritt, ziel) : std::max(blende_ - schritt, ziel);
            l[i] = x + blende_ * (sl - x);
            r[i] = y + blende_ * (sr - y);
            ++nEin_;
        }
    }
}

double STempoDehner::tempoAnfrage() noexcept {
    const double tf = tempoFaktor_.load(std::memory_order_relaxed);
    double v = std::isfinite(tf) ? std::clamp(tf, tempoMin, tempoMax) : 1.0;
    if (rampeLaeuft_ && tf != rampeGeschrieben_) rampeLaeuft_ = false;
    const int64_t anforderung = rampeAnforderung_.load(std::memory_order_acquire);
    if (anforderung != rampeGesehen_) {
        rampeGesehen_ = anforderung;
        const double auf = rampeAuf_.load(std::memory_order_relaxed);
        if (rampeDauer_.load(std::memory_order_relaxed) <= 0.0) {
            v = auf;
            tempoFaktor_.store(v, std::memory_order_relaxed);
            rampeLaeuft_ = false;
        } else {
            rampeVon_ = v;
            rampeT_ = 0.0;
            rampeLaeuft_ = true;
        }
    }
    if (rampeLaeuft_) {
        const double auf = rampeAuf_.load(std::memory_order_relaxed);
        rampeT_ += hs_ / rate_;
        const double e =
            std::min(rampeT_ / std::max(rampeDauer_.load(std::memory_order_relaxed), 0.001), 1.0);
        v = rampeVon_ + (auf - rampeVon_) * (3.0 - 2.0 * e) * e * e;
        if (e >= 1.0) {
            rampeLaeuft_ = false;
            v = auf;
        }
        rampeGeschrieben_ = v;
        tempoFaktor_.store(v, std::memory_order_relaxed);
    }
    return v;
}

void STempoDehner::korn(int64_t c) noexcept {
    int64_t s;
    double g = 0.0;
    if (erster_) {
        // Reads from before the start: silence for the base delay.
        s = std::llround(nom_);
    } else {
        const double v = tempoAnfrage();

        const double zv = zielVerzoegerung_.load(std::memory_order_relaxed);
        const double t = std::isfinite(zv) ? std::clamp(zv, untergrenze_ + 0.05,
                                                        std::max(untergrenze_ + 0.05, obergrenze_ - 0.1))
                                           : grundVerzoegerung_;
        const double dJetzt = ausgabeVerzoegerung_.load(std::memory_order_relaxed);
        double h;
        if (t != letztesZiel_) {
            letztesZiel_ = t;
            h = (t - dJetzt) * rate_;
        } else {
            h = rest_;
        }
        double z;
        if (std::abs(h) < 0.0005 * rate_) {
            h = 0.0;
            z = 0.0;
        } else {
            z = std::clamp(-0.5 * h / rate_, -0.04, 0.04);
        }
        abw_ += std::clamp(z - abw_, -0.001, 0.001);

        const double tiefst = 1.0 - 2.0 * std::max(obergrenze_ - dJetzt, 0.0);
        const double hoechst = dJetzt >= untergrenze_ ? 1.0 + 2.0 * (dJetzt - untergrenze_) : 1.0;
        const double e = std::clamp(v + abw_, tiefst, hoechst);
        const double begrenzt = std::clamp(v, tiefst, hoechst);
        const double neuRest = (e - begrenzt) * hs_ + h;
        rest_ = (h != 0.0 && (neuRest > 0.0) == (h > 0.0) && neuRest != 0.0) ? neuRest : 0.0;
        tempoBegrenzt_.store(std::abs(begrenzt - v) > 0.000001, std::memory_order_relaxed);
        wirksamesTempo_.store(e, std::memory_order_relaxed);

        nom_ = std::min(std::max(nom_ + e * hs_, static_cast<double>(c) - (obergrenze_ + 0.4) * rate_),
                        static_cast<double>(c) - 0.6 * untergrenze_ * rate_);
        const int64_t s0 = std::llround(nom_);
        const int64_t lo = std::max(s0 - suchWeite_, c - cap_ + w_ + 4096);
        const int64_t hi = std::min(c - w_ - 16, s0 + suchWeite_);
        // While blending, either path may be up to two search widths off.
        const int64_t loZ = std::max(s0 - 2 * suchWeite_, c - cap_ + w_ + 4096);
        const int64_t hiZ = std::min(c - w_ - 16, s0 + 2 * suchWeite_);
        int64_t pA = cVor_ + hs_;
        const auto amEinsatz = haltAmEinsatz(c, pA, s0, e, loZ, hiZ);
        if (amEinsatz) {
            zweig_ = 0;
            zweigG_ = 0.0;
        } else if (zweig_ != 0) {
            const int64_t pB = pA + zweig_;
            // Follows the drift, and ends within a second if the drift stalls.
            const double linear = (static_cast<double>(pA - s0) - zweigVon_) / (zweigBis_ - zweigVon_);
            g = std::min(std::max(linear, zweigG_ + 1.0 / 64.0), 1.0);
            // Before an onset, which both would play, the path nearer the
            // nominal position goes on alone.
            if (g < 1.0 && einsatzZwischen(std::min(pA, pB), std::max(pA, pB) + w_ + 2 * hs_, c))
                g = std::llabs(pB - s0) <= std::llabs(pA - s0) ? 1.0 : 0.0;
            if (g >= 1.0 || pA < loZ || pA > hiZ) {
                pA = pB;
                zweig_ = 0;
                g = 0.0;
            } else if (g <= 0.0 || pB < loZ || pB > hiZ) {
                zweig_ = 0;
                g = 0.0;
            }
            zweigG_ = g;
        }
        if (amEinsatz) {
            s = *amEinsatz;
        } else if (zweig_ != 0) {
            s = pA;
        } else if (hi < lo) {
            s = lo;
        } else if (pA < lo || pA > hi) {
            s = suche(pA, s0, lo, hi);
        } else {
            // A blend begins as the drift grows; near onsets, and while the
            // drift shrinks by itself, the grain is spliced where the search
            // finds the closest match, which puts an onset where it was.
            const double drift = static_cast<double>(pA - s0);
            const double weiter = (1.0 - e) * hs_;
            const bool weg = drift * weiter > 0.0 || std::abs(drift) > 0.5 * suchWeite_;
            if (weg && !einsatzZwischen(pA - 2 * suchWeite_, pA + 2 * suchWeite_ + w_ + 2 * hs_, c)) {
                double korr = 0.0;
                const int64_t q = sucheZweig(pA, drift, loZ, hiZ, korr);
                if (q != pA) {
                    zweig_ = q - pA;
                    zweigVon_ = drift;
                    zweigBis_ = -static_cast<double>(zweig_);
                    zweigG_ = 0.0;
                    zweigKorr_ = korr;
                }
            }
            s = zweig_ != 0 ? pA : suche(pA, s0, lo, hi);
        }
    }
    if (zweig_ != 0 && g > 0.0) {
        // Both paths, scaled so that the blend keeps the level whatever their
        // correlation.
        const int64_t sB = s + zweig_;
        const double summe = (1.0 - g) * (1.0 - g) + g * g + 2.0 * g * (1.0 - g) * zweigKorr_;
        const double norm = 1.0 / std::sqrt(std::max(summe, 0.25));
        const float ga = static_cast<float>((1.0 - g) * norm), gb = static_cast<float>(g * norm);
        for (int i = 0; i < w_; ++i) {
            const auto a = static_cast<size_t>((c + i) & amask_);
            const auto qa = static_cast<size_t>((s + i) & mask_);
            const auto qb = static_cast<size_t>((sB + i) & mask_);
            const float f = fenster_[static_cast<size_t>(i)];
            accL_[a] += (ga * inL_[qa] + gb * inL_[qb]) * f;
            accR_[a] += (ga * inR_[qa] + gb * inR_[qb]) * f;
        }
    } else {
        for (int i = 0; i < w_; ++i) {
            const auto a = static_cast<size_t>((c + i) & amask_);
            const auto q = static_cast<size_t>((s + i) & mask_);
            accL_[a] += inL_[q] * fenster_[static_cast<size_t>(i)];
            accR_[a] += inR_[q] * fenster_[static_cast<size_t>(i)];
        }
    }
    cVor_ = s;
    erster_ = false;
    ausgabeVerzoegerung_.store((static_cast<double>(c) - nom_) / rate_, std::memory_order_relaxed);
    if (s >= 0) bereit_.store(true, std::memory_order_relaxed);
}

// The splice is chosen on the mono sum by the correlation over two hops,
// normalised by energy, at every start within reach. Staying on the previous
// grain's own continuation (correlation 1) costs more the further it has
// drifted from the nominal position, so a held sound is spliced only where
// another start matches it almost as well, and the splice lands near the
// nominal position, which leaves the longest time to the next one.
int64_t STempoDehner::suche(int64_t p, int64_t s0, int64_t lo, int64_t hi) noexcept {
    const double weite = static_cast<double>(suchWeite_);
    const auto strafe = [&](int64_t q) { return 0.1 * static_cast<double>(std::llabs(q - s0)) / weite; };

    // Coarse: the mono signal decimated by four, over the whole range.
    int64_t j;
    const int64_t k0 = deckeDurch4(lo), k1 = bodenDurch4(hi);
    if (k1 >= k0) {
        const int64_t ref = bodenDurch4(p);
        float* vor = vergleich_->referenz();
        for (int i = 0; i < lq_; ++i)
            vor[i] = dez_[static_cast<size_t>((ref + i) & dmask_)];
        const int zahl = static_cast<int>(k1 - k0 + 1);
        float* kand = vergleich_->kandidaten();
        for (int i = 0; i < zahl + lq_ - 1; ++i)
            kand[i] = dez_[static_cast<size_t>((k0 + i) & dmask_)];
        vergleich_->korrelation(zahl);
        const float* korr = vergleich_->ergebnis();
        double bester = -1e300;
        int64_t besterK = k0;
        for (int k = 0; k < zahl; ++k) {
            const double wert = korr[k] - strafe(4 * (k0 + k));
            if (wert > bester) {
                bester = wert;
                besterK = k0 + k;
            }
        }
        j = 4 * besterK;
    } else {
        j = std::clamp(s0, lo, hi);
    }

    // Fine: full rate, +-3 samples around the coarse winner.
    const int64_t f0 = std::max(lo, j - 3), f1 = std::min(hi, j + 3);
    if (f1 - f0 + 1 <= 1) return j;
    for (int i = 0; i < lv_; ++i)
        vorFein_[static_cast<size_t>(i)] = inM_[static_cast<size_t>((p + i) & mask_)];
    const double eRef = wellen::quadrate(vorFein_.data(), lv_);
    const int laenge = static_cast<int>(f1 - f0) + lv_;
    for (int i = 0; i < laenge; ++i)
        scr2_[static_cast<size_t>(i)] = inM_[static_cast<size_t>((f0 + i) & mask_)];
    double bester = -1e300;
    int64_t s = f0;
    for (int64_t q = f0; q <= f1; ++q) {
        const float* kand = scr2_.data() + (q - f0);
        const double korr = wellen::punkt(vorFein_.data(), kand, lv_);
        const double eKand = wellen::quadrate(kand, lv_);
        const double wert = korr / std::sqrt(eRef * eKand + 0.000000001) - strafe(q);
        if (wert > bester) {
            bester = wert;
            s = q;
        }
    }
    return s;
}

// Onsets keep their place in time. A grain copies its input at the original
// rate, so an onset comes out where the tempo puts it only if every grain
// that holds it starts at wellen::einsatzStart and they follow each other
// unspliced. Before the grains could reach an onset (the splice and blend
// searches reach two search widths past the nominal position), they jump
// there, within half a millisecond to find the closest match, and are held
// on it until it has passed; an onset some path already holds keeps that
// path. None: the grain is the searches' to place.
std::optional<int64_t> STempoDehner::haltAmEinsatz(int64_t c, int64_t p, int64_t s0, double tempo, int64_t lo,
                                                   int64_t hi) noexcept {
    const int64_t pB = zweig_ != 0 ? p + zweig_ : p;
    const int64_t hinten = std::min(p, pB), vorn = std::max(p, pB);
    const int64_t sicht = std::max(vorn, s0 + 2 * suchWeite_) + w_;
    // Passed (the search goes on past its block), or left behind when the
    // delay was cut short.
    int64_t von = hinten;
    if (anker_ && *anker_ < hinten) von = std::max(hinten, *anker_ + wellen::schlagBlock);
    if (anker_ && (*anker_ < hinten || *anker_ >= sicht)) anker_.reset();
    if (!anker_) {
        anker_ = ersterSchlag(von, sicht, c);
        if (!anker_) return std::nullopt;
        // Past the reach of the previous grain (one step before the
        // continuation): the jump leaves no second copy of it.
        if (*anker_ >= vorn - hs_ + w_) {
            const int64_t ziel = wellen::einsatzStart(*anker_, nom_, tempo);
            const auto weite = static_cast<int64_t>(0.0005 * rate_);
            const int64_t a = std::max(ziel - weite, lo), b = std::min(ziel + weite, hi);
            if (b < a) {
                anker_.reset();
                return std::nullopt;
            }
            return suche(p, ziel, a, b);
        }
    }
    // Both paths may hold it: the one nearer the nominal position goes on.
    if (zweig_ != 0 && std::llabs(pB - s0) <= std::llabs(p - s0)) p = pB;
    if (p < lo || p > hi) {
        anker_.reset();
        return std::nullopt;
    }
    return p;
}

// The first beat between von and bis, as far as the input has arrived by c.
std::optional<int64_t> STempoDehner::ersterSchlag(int64_t von, int64_t bis, int64_t c) noexcept {
    return schlaege_->erster(von, std::min(bis, c), [&](int64_t a) {
        float e = 0.0f;
        for (int64_t j = a; j < a + wellen::schlagBlock; ++j) {
            const float d = inM_[static_cast<size_t>(j & mask_)] -
                            2.0f * inM_[static_cast<size_t>((j - 1) & mask_)] +
                            inM_[static_cast<size_t>((j - 2) & mask_)];
            e += d * d;
        }
        return e;
    });
}

// Whether the input between von and bis (as far as it has arrived by c)
// holds an onset.
bool STempoDehner::einsatzZwischen(int64_t von, int64_t bis, int64_t c) noexcept {
    constexpr int64_t block = wellen::einsatzBlock;
    const int64_t a = (bodenDurch4(von) / block - wellen::einsatzVorlauf) * block;
    const int64_t b = std::min(bodenDurch4(std::min(bis, c)), a + static_cast<int64_t>(einsatzDez_.size()));
    if (b - a < (wellen::einsatzVorlauf + 1) * block) return false;
    const int n = static_cast<int>(b - a);
    for (int i = 0; i < n; ++i)
        einsatzDez_[static_cast<size_t>(i)] = dez_[static_cast<size_t>((a + i) & dmask_)];
    return wellen::einsatz(einsatzDez_.data(), n);
}

// The second path for a blend: a start that takes the drift back past the
// nominal position, chosen by wellen::sprungKosten on the mono sum (coarse on
// the decimated signal over the whole reach, then at full rate around the
// winner).
int64_t STempoDehner::sucheZweig(int64_t p, double drift, int64_t lo, int64_t hi, double& korrAus) noexcept {
    const auto mindestens = static_cast<int64_t>(std::abs(drift)) + static_cast<int64_t>(0.003 * rate_);
    const bool zurueck = drift > 0.0;
    const int64_t a = std::max(lo, zurueck ? p - 2 * suchWeite_ : p + mindestens);
    const int64_t b = std::min(hi, zurueck ? p - mindestens : p + 2 * suchWeite_);
    korrAus = 0.0;
    const int64_t k0 = deckeDurch4(a), k1 = bodenDurch4(b);
    if (k1 - k0 < 2) return p;
    const int64_t ref = bodenDurch4(p);
    float* vor = vergleich_->referenz();
    for (int i = 0; i < lq_; ++i)
        vor[i] = dez_[static_cast<size_t>((ref + i) & dmask_)];
    const int64_t j = wellen::besterSprung(*vergleich_, p, k0, k1, suchWeite_ / 2 + 2,
                                           [&](int64_t von, int zahl, float* kand) {
                                               for (int i = 0; i < zahl + lq_ - 1; ++i)
                                                   kand[i] = dez_[static_cast<size_t>((von + i) & dmask_)];
                                           });
    if (j == p) return p;
    const int64_t f0 = std::max(a, j - 3), f1 = std::min(b, j + 3);
    for (int i = 0; i < lv_; ++i)
        vorFein_[static_cast<size_t>(i)] = inM_[static_cast<size_t>((p + i) & mask_)];
    const double eRef = wellen::quadrate(vorFein_.data(), lv_);
    if (eRef < 1e-9) return p;
    const int laenge = static_cast<int>(f1 - f0) + lv_;
    for (int i = 0; i < laenge; ++i)
        scr2_[static_cast<size_t>(i)] = inM_[static_cast<size_t>((f0 + i) & mask_)];
    double bester = 1e300;
    int64_t s = j;
    for (int64_t q = f0; q <= f1; ++q) {
        const float* kand = scr2_.data() + (q - f0);
        const double korr = wellen::punkt(vorFein_.data(), kand, lv_) /
                            std::sqrt(eRef * wellen::quadrate(kand, lv_) + 0.000000001);
        const double w = wellen::sprungKosten(korr, static_cast<double>(std::llabs(q - p)));
        if (w < bester) {
            bester = w;
            s = q;
            korrAus = korr;
        }
    }
    return s;
}

// ---- tempo matching ----

namespace {

// printf-like "%.Nf" (with "+" when vorzeichen), independent of the locale.
std::string zahl(double v, int nachkomma, bool vorzeichen = false) {
    char puffer[64];
    auto [ende, fehler] =
        std::to_chars(puffer, puffer + sizeof puffer, v, std::chars_format::fixed, nachkomma);
    if (fehler != std::errc()) return "?";
    std::string s(puffer, ende);
    if (vorzeichen && !s.empty() && s[0] != '-') s.insert(s.begin(), '+');
    return s;
}

} // namespace

STempoAbgleichErgebnis STempoAbgleich::berechne(double a, double b) {
    STempoAbgleichErgebnis e;
    const auto gueltig = [](double x) { return std::isfinite(x) && x > 20.0 && x < 400.0; };
    if (!gueltig(a) || !gueltig(b)) {
        e.hinweis = "Tempo nicht erkannt – kein Abgleich möglich.";
        return e;
    }
    struct Zaehlung {
        double mal;
        const char* name;
        double periode;
    };
    const Zaehlung zaehlungen[3] = {{1.0, nullptr, 1.0}, {2.0, "doppeltes", 0.5}, {0.5, "halbes", 2.0}};
    const auto abweichung = [&](const Zaehlung& z) { return std::abs(a / (z.mal * b) - 1.0); };
    const Zaehlung* wahl = &zaehlungen[0];
    if (abweichung(zaehlungen[1]) < abweichung(zaehlungen[0]) - 0.000000000001) wahl = &zaehlungen[1];
    if (abweichung(zaehlungen[2]) < abweichung(*wahl) - 0.000000000001) wahl = &zaehlungen[2];

    const double faktor = a / (wahl->mal * b);
    if (std::abs(faktor - 1.0) > 0.160000001) {
        e.hinweis = "Tempounterschied zu groß (" + zahl(a, 0) + " gegen " + zahl(b, 0) +
                    " Schläge pro Minute) – kein Abgleich.";
        return e;
    }
    e.faktor = faktor;
    e.moeglich = true;
    e.periodenFaktor = wahl->periode;
    if (wahl->mal != 1.0) {
        e.halbDoppelt = true;
        e.hinweis = std::string("Kommendes Lied wird als ") + wahl->name + " Tempo gerechnet (" + zahl(b, 0) +
                    " → " + zahl(wahl->mal * b, 0) + ").";
    } else if (std::abs(faktor - 1.0) < 0.0005) {
        e.hinweis = "Tempo schon gleich.";
    } else {
        e.hinweis = "Kommendes Lied um " + zahl((faktor - 1.0) * 100.0, 1) + " % angepasst.";
    }
    return e;
}

STempoAufteilung STempoAbgleich::aufteilen(double a, double b, Bereich abgehend, Bereich kommend) {
    STempoAufteilung t;
    const auto r = berechne(a, b);
    if (!r.moeglich) {
        t.hinweis = r.hinweis;
        return t;
    }
    const double l = std::log(1.0 / r.faktor);
    const double unten = std::max(std::log(abgehend.unten), l - std::log(kommend.oben));
    const double oben = std::min(std::log(abgehend.oben), l - std::log(kommend.unten));
    if (!(unten <= oben + 0.000000000001)) {
        t.hinweis = "Tempounterschied zu groß für beide Kanäle – kein Abgleich.";
        return t;
    }
    const double x = std::clamp(l / 2.0, std::min(unten, oben), oben);
    t.faktorAbgehend = std::exp(x);
    t.faktorKommend = std::exp(x - l);
    t.zielBPM = a * std::exp(x);
    t.moeglich = true;
    t.halbDoppelt = r.halbDoppelt;
    t.periodenFaktor = r.periodenFaktor;
    t.hinweis = "Beide treffen sich bei " + zahl(t.zielBPM, 1) + " Schlägen pro Minute (abgehend " +
                zahl((t.faktorAbgehend - 1.0) * 100.0, 1, true) + " %, kommend " +
                zahl((t.faktorKommend - 1.0) * 100.0, 1, true) + " %).";
    return t;
}

double STempoAbgleich::phasenVerschiebung(double a, double b, double pa, double pk, double v, double g,
                                          double u, double o) noexcept {
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(pa) || !std::isfinite(pk) ||
        !std::isfinite(v) || a < 0.0 || b < 0.0 || pa <= 0.05 || pk <= 0.05)
        return v;
    const double f = a / pa - std::floor(a / pa);
    const double basis = b - f * pk;
    const double unten = std::max(g - pk, u);
    const double oben = std::min(o, g + pk);
    double x = basis + std::round((v - basis) / pk) * pk;
    int schritte = 0;
    while (x > oben && schritte < 64) {
        x -= pk;
        ++schritte;
    }
    while (x < unten && schritte < 64) {
        x += pk;
        ++schritte;
    }
    return std::min(std::max(x, unten), std::max(unten, oben));
}
