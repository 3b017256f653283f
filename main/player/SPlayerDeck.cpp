#include "main/player/SPlayerDeck.h"

#include "main/ki/SPlayerStems.h"
#include "main/klang/SWellenVergleich.h"
#include "main/player/SPlayerTitel.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <utility>

namespace {

constexpr int korn = 4 * SPlayerDeck::schritt;      // 2816 frames per grain
constexpr int vergleich = 2 * SPlayerDeck::schritt; // frames compared by the search
constexpr double randFrames =
    korn + SPlayerDeck::suchweite; // a grain this far before the start reads only silence
// Grains start where the track's zero margins cover the whole grain and every
// compared stretch (this matters only in the last or first few ms).
constexpr std::int64_t fruehestens = -SPlayerTitel::rand;
constexpr std::int64_t spaetestensNachEnde = SPlayerTitel::rand - korn;

double tempoSauber(double t) noexcept {
    if (!std::isfinite(t)) return 1.0;
    return std::clamp(t, SPlayerDeck::tempoMin, SPlayerDeck::tempoMax);
}

std::int64_t abrunden4(std::int64_t x) noexcept {
    // floor(x / 4) for negative x too
    return x >= 0 ? x / 4 : -((-x + 3) / 4);
}

double quadrateD(const float* a, std::int64_t n) noexcept {
    double s = 0;
    for (std::int64_t i = 0; i < n; ++i)
        s += static_cast<double>(a[i]) * a[i];
    return s;
}

std::optional<double> phaseVon(const SPlayerTitel* t, double pos) noexcept {
    if (!t || !t->hatRaster()) return std::nullopt;
    const double x = (pos - t->anker) / t->periode;
    if (!std::isfinite(x)) return std::nullopt;
    return x - std::floor(x);
}

} // namespace

SPlayerDeck::SPlayerDeck()
    : fs_(SPlayerTitel::abtastrate),
      gainSchritt_(static_cast<float>(1.0 - std::exp(-static_cast<double>(schritt) / fs_ / 0.02))),
      rampe_(static_cast<float>(1.0 / (fs_ * 0.0025))), hopL_(schritt), hopR_(schritt),
      tailL_(korn - schritt), tailR_(korn - schritt), fenster_(korn), monoT_(vergleich + 16),
      monoM_(vergleich + 32), mischL_(korn + 16), mischR_(korn + 16),
      vergleich_(std::make_unique<SWellenVergleich>(suchweite / 2 + 2, vergleich / 4)),
      schlaege_(std::make_unique<SSchlagSuche>()) {
    // Periodic Hann at four-fold overlap sums to 2: halved.
    for (int i = 0; i < korn; ++i)
        fenster_[i] = static_cast<float>(0.25 - 0.25 * std::cos(2.0 * std::numbers::pi * i / korn));
    for (auto& g : gainZielA_)
        g.store(1.0f, std::memory_order_relaxed);
}

SPlayerDeck::~SPlayerDeck() = default;

// ------------------------------------------------------------ main thread

void SPlayerDeck::laden(Titel titel) {
    if (titel) titel->bereiteDezimiertVor();
    // What the render thread parked is released here, outside its reach.
    Titel altAbgeloest;
    Stems altStems, altStemsHaupt, altWunsch;
    Titel altHaupt, altNeu;
    {
        std::lock_guard<SSperre> l(sperre_);
        altHaupt = std::move(titelHaupt_);
        titelHaupt_ = titel;
        altAbgeloest = std::move(abgeloest_);
        altStems = std::move(stemsAbgeloest_);
        altStemsHaupt = std::move(stemsHaupt_);
        altWunsch = std::move(wunschStems_);
        wunschStemsGesetzt_ = true;
        altNeu = std::move(neuerTitel_);
        neuerTitel_ = std::move(titel);
        titelWechsel_ = true;
        wunschSpielen_ = false;
        wunschSprung_.reset();
        wunschSprungRelativ_.reset();
        wunschTempo_ = 1.0;
        wunschTempoSofort_ = true;
    }
}

void SPlayerDeck::entladen() {
    Titel altAbgeloest, altHaupt, altNeu;
    Stems altStems, altStemsHaupt, altWunsch;
    {
        std::lock_guard<SSperre> l(sperre_);
        altHaupt = std::move(titelHaupt_);
        altAbgeloest = std::move(abgeloest_);
        altStems = std::move(stemsAbgeloest_);
        altStemsHaupt = std::move(stemsHaupt_);
        altWunsch = std::move(wunschStems_);
        altNeu = std::move(neuerTitel_);
        wunschStemsGesetzt_ = true;
        titelWechsel_ = true;
        wunschSpielen_ = false;
    }
}

void SPlayerDeck::abspielen() {
    std::lock_guard<SSperre> l(sperre_);
    wunschSpielen_ = true;
}

void SPlayerDeck::pause() {
    std::lock_guard<SSperre> l(sperre_);
    wunschSpielen_ = false;
}

void SPlayerDeck::umschalten() {
    std::lock_guard<SSperre> l(sperre_);
    const bool jetzt = wunschSpielen_ ? *wunschSpielen_ : gewolltA_.load(std::memory_order_relaxed);
    wunschSpielen_ = !jetzt;
}

void SPlayerDeck::cue() {
    std::lock_guard<SSperre> l(sperre_);
    wunschSpielen_ = false;
    wunschSprung_ = cuePosition();
    wunschSprungRelativ_.reset();
}

void SPlayerDeck::springe(double zu, bool aufSchlag) {
    // A jump to nowhere would poison the position; it is dropped.
    if (!std::isfinite(zu)) return;
    std::lock_guard<SSperre> l(sperre_);
    const SPlayerTitel* t = titelHaupt_.get();
    if (aufSchlag && t && t->hatRaster())
        zu = t->anker + std::round((zu - t->anker) / t->periode) * t->periode;
    wunschSprung_ = zu;
    wunschSprungRelativ_.reset();
}

void SPlayerDeck::springeSchlaege(double schlaege) {
    if (!std::isfinite(schlaege)) return;
    std::lock_guard<SSperre> l(sperre_);
    const SPlayerTitel* t = titelHaupt_.get();
    if (!t || !t->hatRaster()) return;
    wunschSprungRelativ_ = schlaege * t->periode;
    wunschSprung_.reset();
}

void SPlayerDeck::setzeTempo(double tempo) {
    std::lock_guard<SSperre> l(sperre_);
    wunschTempo_ = tempoSauber(tempo);
    wunschTempoSofort_ = false;
}

void SPlayerDeck::setzeTempoSofort(double tempo) {
    std::lock_guard<SSperre> l(sperre_);
    wunschTempo_ = tempoSauber(tempo);
    wunschTempoSofort_ = true;
}

void SPlayerDeck::synchronisiere(SPlayerDeck& mit, bool mitPhase) {
    if (&mit == this) return;
    std::lock_guard<SSperre> l(sperre_);
    wunschSync_ = &mit;
    wunschSyncPhase_ = mitPhase;
}

void SPlayerDeck::setzeSchleife(std::optional<double> schlaege) {
    if (schlaege && !std::isfinite(*schlaege)) schlaege.reset();
    std::lock_guard<SSperre> l(sperre_);
    wunschSchleifeSchlaege_ = schlaege;
    wunschSchleifeGesetzt_ = true;
}

void SPlayerDeck::setzeStems(Stems stems) {
    Stems altAbgeloest, altHaupt, altWunsch;
    std::lock_guard<SSperre> l(sperre_);
    if (stems && (!titelHaupt_ || stems->frames() != titelHaupt_->frames)) return;
    altAbgeloest = std::move(stemsAbgeloest_);
    altHaupt = std::move(stemsHaupt_);
    stemsHaupt_ = stems;
    altWunsch = std::move(wunschStems_);
    wunschStems_ = std::move(stems);
    wunschStemsGesetzt_ = true;
    // The old references go when the guard is gone; destruction order puts
    // the unlock first (declared later), so no release happens under the lock.
}

void SPlayerDeck::setzeStemGain(int stem, float wert) {
    if (stem < 0 || stem > 3) return;
    wert = std::isfinite(wert) ? std::clamp(wert, 0.0f, 3.0f) : 1.0f;
    std::lock_guard<SSperre> l(sperre_);
    wunschGain_[stem] = wert;
    wunschGainMaske_ |= 1 << stem;
    gainZielA_[stem].store(wert, std::memory_order_relaxed);
}

void SPlayerDeck::stimmenRoll(bool an, bool halbSchlag) {
    std::lock_guard<SSperre> l(sperre_);
    wunschVRoll_ = an;
    wunschVRollHalb_ = halbSchlag;
}

void SPlayerDeck::setzeCue(bool aufSchlag) {
    double p = position();
    const SPlayerTitel* t = titelHaupt_.get();
    if (aufSchlag && t && t->hatRaster()) p = t->anker + std::round((p - t->anker) / t->periode) * t->periode;
    if (!std::isfinite(p)) return;
    cuePosition_.store(std::max(p, 0.0), std::memory_order_relaxed);
}

void SPlayerDeck::setzeTempoGleitrate(double rate) noexcept {
    // A rate that never arrives would freeze a glide; such values are dropped.
    if (!std::isfinite(rate) || rate <= 0) return;
    gleitrate_.store(rate, std::memory_order_relaxed);
}

bool SPlayerDeck::geladen() const {
    return titelHaupt_ != nullptr || hatTitelA_.load(std::memory_order_relaxed);
}

SPlayerDeck::Titel SPlayerDeck::aktuellerTitel() const {
    return titelHaupt_;
}

SPlayerDeck::Stems SPlayerDeck::stemsAnsicht() const {
    return stemsHaupt_;
}

bool SPlayerDeck::stemsBereit() const {
    return stemsHaupt_ != nullptr;
}

std::array<float, 4> SPlayerDeck::stemGains() const {
    std::array<float, 4> g{};
    for (int i = 0; i < 4; ++i)
        g[i] = gainZielA_[i].load(std::memory_order_relaxed);
    return g;
}

double SPlayerDeck::bpm() const {
    return titelHaupt_ ? titelHaupt_->bpm : 0.0;
}

double SPlayerDeck::bpmWirksam() const {
    return bpm() * tempoIst();
}

double SPlayerDeck::schlagLaengeAusgabe() const {
    if (!titelHaupt_) return 0;
    const double t = tempoIst();
    return t > 0 ? titelHaupt_->periode / t : 0.0;
}

std::optional<double> SPlayerDeck::schlagPhase() const {
    return phaseVon(titelHaupt_.get(), position());
}

std::optional<double> SPlayerDeck::schlagPhase(double bei) const {
    return phaseVon(titelHaupt_.get(), bei);
}

std::optional<double> SPlayerDeck::restSchlaege() const {
    const SPlayerTitel* t = titelHaupt_.get();
    if (!t || !t->hatRaster()) return std::nullopt;
    return (static_cast<double>(t->musikEnde) - position()) / t->periode;
}

double SPlayerDeck::positionSekunden() const noexcept {
    return position() / fs_;
}

// ------------------------------------------------------------ render thread

double SPlayerDeck::audioBpmWirksam() const noexcept {
    return titel_ ? titel_->bpm * tempoIst_ : 0.0;
}

double SPlayerDeck::audioSchlagLaengeAusgabe() const noexcept {
    if (!titel_ || !(tempoIst_ > 0)) return 0;
    return titel_->periode / tempoIst_;
}

std::optional<double> SPlayerDeck::audioSchlagPhase() const noexcept {
    return phaseVon(titel_.get(), renderPosition());
}

double SPlayerDeck::renderPosition() const noexcept {
    return hopBereit_ ? hopStart_ + outIdx_ * hopF_ : naechsteNom_;
}

void SPlayerDeck::veroeffentlichen() noexcept {
    position_.store(renderPosition(), std::memory_order_relaxed);
    spieltA_.store(spielt_, std::memory_order_relaxed);
    gewolltA_.store(gewollt_, std::memory_order_relaxed);
    zuEndeA_.store(zuEnde_, std::memory_order_relaxed);
    tempoIstA_.store(tempoIst_, std::memory_order_relaxed);
    tempoZielA_.store(tempoZiel_, std::memory_order_relaxed);
    rundenA_.store(schleifenRunden_, std::memory_order_relaxed);
    schleifenLaengeA_.store(schleifenLaenge_, std::memory_order_relaxed);
    kennungA_.store(geladeneKennung_, std::memory_order_relaxed);
    rollAktivA_.store(stimmenRollAktiv_, std::memory_order_relaxed);
    hatTitelA_.store(titel_ != nullptr, std::memory_order_relaxed);
}

void SPlayerDeck::kornNeustart() noexcept {
    hopBereit_ = false;
    outIdx_ = hs_;
    ersterSchritt_ = true;
    zweig_ = 0;
    kornG_ = 0;
    anker_.reset();
    schleifenSprung_ = false;
    // A jump or another track: the positions mean other samples.
    schlaege_->vergessen();
    std::fill(tailL_.begin(), tailL_.end(), 0.0f);
    std::fill(tailR_.begin(), tailR_.end(), 0.0f);
}

void SPlayerDeck::fuehreSprungAus() noexcept {
    double x = renderPosition();
    if (offenerSprung_)
        x = *offenerSprung_;
    else if (offenerSprungRel_)
        x += *offenerSprungRel_;
    offenerSprung_.reset();
    offenerSprungRel_.reset();
    zuEnde_ = false;
    naechsteNom_ = x;
    kornNeustart();
}

void SPlayerDeck::befehleAusfuehren() noexcept {
    std::unique_lock<SSperre> lk(sperre_, std::try_to_lock);
    if (!lk.owns_lock()) return;

    // 1. Track switch.
    if (titelWechsel_) {
        if (titel_) abgeloest_ = std::move(titel_);
        if (stems_) stemsAbgeloest_ = std::move(stems_);
        titel_ = std::move(neuerTitel_);
        neuerTitel_.reset();
        titelWechsel_ = false;
        ++geladeneKennung_;
        vRollAn_ = false;
        stimmenRollAktiv_ = false;
        schleifenLaenge_ = 0;
        schleifeBis_ = 0;
        schleifenRunden_ = 0;
        spielt_ = gewollt_ = false;
        g_ = gZiel_ = 0;
        zuEnde_ = false;
        offenerSprung_.reset();
        offenerSprungRel_.reset();
        const double t = titel_ && titel_->hatRaster() ? titel_->anker : 0.0;
        cuePosition_.store(t, std::memory_order_relaxed);
        naechsteNom_ = t;
        kornNeustart();
    }

    // 2. Stems.
    if (wunschStemsGesetzt_) {
        wunschStemsGesetzt_ = false;
        if (wunschStems_ && titel_ && wunschStems_->frames() == titel_->frames) {
            if (stems_) stemsAbgeloest_ = std::move(stems_);
            stems_ = std::move(wunschStems_);
            gainIst_.fill(1.0f);
        } else if (stems_) {
            stemsAbgeloest_ = std::move(stems_);
        }
        // A refused request is still held by stemsHaupt_, so this is never the last reference.
        wunschStems_ = nullptr;
    }

    // 3. Stem gains.
    for (int i = 0; i < 4; ++i)
        if (wunschGainMaske_ & (1 << i)) gainZiel_[i] = wunschGain_[i];
    wunschGainMaske_ = 0;

    // 4. Vocal roll.
    if (wunschVRoll_) {
        const bool an = *wunschVRoll_;
        wunschVRoll_.reset();
        if (an) {
            vRollNeu_ = true;
            vRollHalb_ = wunschVRollHalb_;
            vRollAn_ = true;
        } else {
            vRollAn_ = false;
        }
        stimmenRollAktiv_ = an;
    }

    // 5. Without a track only the loop request waits.
    if (!titel_) {
        wunschSpielen_.reset();
        wunschSprung_.reset();
        wunschSprungRelativ_.reset();
        wunschTempo_.reset();
        wunschSync_ = nullptr;
        veroeffentlichen();
        return;
    }

    // 6. Tempo.
    if (wunschTempo_) {
        tempoZiel_ = *wunschTempo_;
        gleitSonder_.reset();
        // A stopped deck that does not start with this batch has no sound to
        // glide: its tempo (and the tempo it shows) is the new one at once.
        const bool startet = wunschSpielen_ && *wunschSpielen_;
        if (wunschTempoSofort_ || (!spielt_ && !startet)) tempoIst_ = *wunschTempo_;
        wunschTempo_.reset();
    }

    // 7. Sync.
    if (wunschSync_) {
        SPlayerDeck* anderer = wunschSync_;
        wunschSync_ = nullptr;
        const SPlayerTitel* at = anderer->titel_.get();
        if (at && at->hatRaster() && titel_->hatRaster()) {
            const double w = at->bpm * anderer->tempoIst_;
            const double r = w / titel_->bpm;
            double e = r;
            if (std::fabs(0.5 * r - 1) < std::fabs(e - 1)) e = 0.5 * r;
            if (std::fabs(2 * r - 1) < std::fabs(e - 1)) e = 2 * r;
            e = tempoSauber(e);
            tempoZiel_ = tempoIst_ = e;
            gleitSonder_.reset();
            if (wunschSyncPhase_) {
                const auto fremd = anderer->audioSchlagPhase();
                const auto eigen = audioSchlagPhase();
                if (fremd && eigen) {
                    double d = *fremd - *eigen;
                    d -= std::round(d);
                    wunschSprungRelativ_ = d * titel_->periode;
                    wunschSprung_.reset();
                }
            }
        }
    }

    // 8. A jump ends any loop.
    if (wunschSprung_ || wunschSprungRelativ_) {
        schleifenLaenge_ = 0;
        schleifeBis_ = 0;
        schleifenRunden_ = 0;
    }

    // 9. Loop.
    if (wunschSchleifeGesetzt_) {
        wunschSchleifeGesetzt_ = false;
        const double p = titel_->periode;
        if (wunschSchleifeSchlaege_ && titel_->hatRaster() && p > 0) {
            const double von = std::floor((renderPosition() - titel_->anker) / p) * p + titel_->anker;
            schleifeVon_ = von;
            schleifeBis_ = von + *wunschSchleifeSchlaege_ * p;
            schleifenLaenge_ = std::max(schleifeBis_ - schleifeVon_, 0.0);
            schleifenRunden_ = 0;
        } else {
            schleifenLaenge_ = 0;
            schleifeBis_ = 0;
            schleifenRunden_ = 0;
        }
    }

    // 10. and 11. Jumps.
    if (wunschSprung_) {
        offenerSprung_ = *wunschSprung_;
        offenerSprungRel_.reset();
        wunschSprung_.reset();
        if (spielt_)
            gZiel_ = 0;
        else
            fuehreSprungAus();
    }
    if (wunschSprungRelativ_) {
        offenerSprungRel_ = *wunschSprungRelativ_;
        offenerSprung_.reset();
        wunschSprungRelativ_.reset();
        if (spielt_)
            gZiel_ = 0;
        else
            fuehreSprungAus();
    }

    // 12. Play or stop.
    if (wunschSpielen_) {
        const bool an = *wunschSpielen_;
        wunschSpielen_.reset();
        gewollt_ = an;
        const bool sprungOffen = offenerSprung_ || offenerSprungRel_;
        if (!an) {
            if (spielt_ && !sprungOffen) gZiel_ = 0;
        } else if (zuEnde_ || renderPosition() >= static_cast<double>(titel_->frames)) {
            // Back to the cue point first; the start follows at the next call.
            wunschSprung_ = cuePosition_.load(std::memory_order_relaxed);
            wunschSpielen_ = true;
            gewollt_ = false;
        } else if (spielt_) {
            if (!sprungOffen) gZiel_ = 1;
        } else {
            spielt_ = true;
            naechsteNom_ = renderPosition();
            kornNeustart();
            g_ = 0;
            gZiel_ = 1;
        }
    }
    veroeffentlichen();
}

void SPlayerDeck::audioStart(double position, double tempo) noexcept {
    if (!titel_) return;
    offenerSprung_.reset();
    offenerSprungRel_.reset();
    zuEnde_ = false;
    const double t = std::isfinite(position) && std::isfinite(tempo) ? tempoSauber(tempo) : 1.0;
    tempoZiel_ = tempoIst_ = t;
    gleitSonder_.reset();
    naechsteNom_ = std::isfinite(position) ? position : 0.0;
    kornNeustart();
    spielt_ = gewollt_ = true;
    g_ = 0;
    gZiel_ = 1;
    veroeffentlichen();
}

void SPlayerDeck::audioTempo(double tempo) noexcept {
    tempoZiel_ = tempoIst_ = tempoSauber(tempo);
    gleitSonder_.reset();
    veroeffentlichen();
}

void SPlayerDeck::audioTempoGleite(double zu, double dauer) noexcept {
    zu = tempoSauber(zu);
    if (!std::isfinite(dauer)) dauer = 0;
    gleitSonder_ = std::max(std::fabs(zu - tempoIst_) / std::max(dauer, 0.05), 0.004);
    tempoZiel_ = zu;
    veroeffentlichen();
}

void SPlayerDeck::audioHalt() noexcept {
    naechsteNom_ = renderPosition();
    spielt_ = gewollt_ = false;
    g_ = gZiel_ = 0;
    hopBereit_ = false;
    outIdx_ = hs_;
    offenerSprung_.reset();
    offenerSprungRel_.reset();
    veroeffentlichen();
}

void SPlayerDeck::audioSchleife(double von, double bis) noexcept {
    if (!std::isfinite(von) || !std::isfinite(bis)) return;
    schleifeVon_ = von;
    schleifeBis_ = bis;
    schleifenLaenge_ = std::max(bis - von, 0.0);
    schleifenRunden_ = 0;
    veroeffentlichen();
}

void SPlayerDeck::audioSchleifeAus() noexcept {
    schleifenLaenge_ = 0;
    schleifeBis_ = 0;
    schleifenRunden_ = 0;
    veroeffentlichen();
}

// The splice is chosen on the mono sum by the correlation over two steps,
// normalised by energy, at every start within reach. Staying on the previous
// grain's own continuation (correlation 1) costs more the further it has
// drifted from the nominal start, so a held sound is spliced only where
// another start matches it almost as well, and the splice lands near the
// nominal start, which leaves the longest time to the next one.
//
// Held sounds are blended instead (see kornStart); the splice serves near
// onsets, after a jump and where the drift has left the search width.
std::int64_t SPlayerDeck::spleiss(std::int64_t q, std::int64_t ns, std::int64_t lo,
                                  std::int64_t hi) noexcept {
    const SPlayerTitel& t = *titel_;

    const auto strafe = [&](std::int64_t c) {
        return 0.1f * static_cast<float>(std::llabs(c - ns)) / static_cast<float>(sw_);
    };
    // Coarse search on the decimated copy, one value per four frames.
    constexpr int refN = vergleich / 4; // 352
    float* ref = vergleich_->referenz();
    std::copy(t.dezimiert + abrunden4(q), t.dezimiert + abrunden4(q) + refN, ref);
    const double eRef = quadrateD(ref, refN);
    if (eRef < 1e-9) return std::clamp(ns, lo, hi);
    const std::int64_t k0 = -abrunden4(-lo); // rounded up
    const std::int64_t k1 = abrunden4(hi);
    if (abkuerzen_ && q == ns && q >= lo && q <= hi && fortsetzungSicher(q, k0, k1, eRef)) {
        ++abgekuerzt_;
        return q;
    }
    std::int64_t bestK = abrunden4(std::clamp(ns, lo, hi));
    if (k1 >= k0) {
        const int zahl = static_cast<int>(k1 - k0 + 1);
        std::copy(t.dezimiert + k0, t.dezimiert + k0 + zahl + refN - 1, vergleich_->kandidaten());
        vergleich_->korrelation(zahl);
        const float* korr = vergleich_->ergebnis();
        float best = -1e30f;
        for (int k = 0; k < zahl; ++k) {
            const float score = korr[k] - strafe(4 * (k0 + k));
            if (score > best) {
                best = score;
                bestK = k0 + k;
            }
        }
    }
    const std::int64_t c0 = std::max(4 * bestK - 4, lo);

    // Fine search at full rate on the mono mix.
    for (int i = 0; i < vergleich; ++i)
        monoT_[i] = (t.l[q + i] + t.r[q + i]) * 0.5f;
    for (int i = 0; i < vergleich + 9; ++i)
        monoM_[i] = (t.l[c0 + i] + t.r[c0 + i]) * 0.5f;
    const float eT = wellen::quadrate(monoT_.data(), vergleich);
    if (eT < 1e-9f) return std::clamp(ns, lo, hi);
    std::int64_t s = std::clamp(ns, lo, hi);
    float best = -1e30f;
    for (int j = 0; j < 9; ++j) {
        const std::int64_t c = c0 + j;
        if (c < lo || c > hi) continue;
        const float* m = monoM_.data() + j;
        const float eC = wellen::quadrate(m, vergleich);
        float score = wellen::punkt(monoT_.data(), m, vergleich) / std::sqrt(eT * eC + 1e-12f) - strafe(c);
        if (c == q) score += 0.003f;
        if (score > best) {
            best = score;
            s = c;
        }
    }
    return s;
}

// Whether the search from q for the target q itself (at tempo 1 every grain
// is asked that) must end on q, so it need not run. The continuation is the
// reference itself: its correlation is 1, it is never penalised and gets the
// bonus; any other start of the fine search scores at most 1 − 0.1/264.
// That holds while the regularisation of the normalisation (1e-12) is
// negligible, so the mono reference must have an energy of at least 1e-4
// (below 1e-9 the search gives q anyway). The coarse search must keep q
// within the nine fine candidates: every decimated start that would not
// lies at least two frames further from q than the one at q, costing at
// least 0.1 · 2/264 = 7.6e-4 more, so it could win only if the FFT
// correlation fell short of 1 at q by that much. Its error is a small
// multiple of log2(512) · 6e-8 relative to the product of the norms of the
// reference and of all the candidates: with the candidates' energy at most
// 256 times the reference's, under 1e-5 times that multiple.
bool SPlayerDeck::fortsetzungSicher(std::int64_t q, std::int64_t k0, std::int64_t k1, double eRef) noexcept {
    const SPlayerTitel& t = *titel_;
    constexpr int refN = vergleich / 4;
    if (k1 >= k0) {
        const auto zahl = static_cast<std::int64_t>(k1 - k0 + 1);
        if (quadrateD(t.dezimiert + k0, zahl + refN - 1) > 256.0 * eRef) return false;
    }
    for (int i = 0; i < vergleich; ++i)
        monoT_[i] = (t.l[q + i] + t.r[q + i]) * 0.5f;
    const float eT = wellen::quadrate(monoT_.data(), vergleich);
    return eT < 1e-9f || eT >= 1e-4f;
}

// The start of the next grain. As the drift grows, a second path that takes
// it back past the nominal start is blended in, its weight following the
// drift, so a held sound changes phase slowly instead of at a splice. Before
// an onset (which both paths would play) the blend ends within one grain.
std::int64_t SPlayerDeck::kornStart(std::int64_t ns, bool blenden) noexcept {
    const SPlayerTitel& t = *titel_;
    const std::int64_t lo = std::max<std::int64_t>(ns - sw_, fruehestens);
    const std::int64_t hi = std::min<std::int64_t>(ns + sw_, t.frames + spaetestensNachEnde);
    kornG_ = 0;
    if (ersterSchritt_ || !t.dezimiert || hi < lo) {
        zweig_ = 0;
        return std::clamp(ns, lo, std::max(lo, hi));
    }
    // While blending, either path may be up to two search widths off.
    const std::int64_t loZ = std::max<std::int64_t>(ns - 2 * sw_, fruehestens);
    const std::int64_t hiZ = std::min<std::int64_t>(ns + 2 * sw_, t.frames + spaetestensNachEnde);
    std::int64_t p = letzterStart_ + hs_;
    const bool zurueck = std::exchange(schleifenSprung_, false);
    if (!zurueck)
        if (const auto s = amEinsatz(ns, p)) return *s;
    if (zweig_ != 0) {
        const std::int64_t pB = p + zweig_;
        // Follows the drift, and ends within a second if the drift stalls.
        const double linear = (static_cast<double>(p - ns) - zweigVon_) / (zweigBis_ - zweigVon_);
        double g = std::min(std::max(linear, zweigG_ + 1.0 / 64.0), 1.0);
        // Before an onset, which both would play, the path nearer the
        // nominal start goes on alone.
        if (g < 1.0 && (!blenden || einsatzZwischen(std::min(p, pB), std::max(p, pB) + korn + 2 * hs_)))
            g = std::llabs(pB - ns) <= std::llabs(p - ns) ? 1.0 : 0.0;
        if (g >= 1.0 || p < loZ || p > hiZ) {
            p = pB;
            zweig_ = 0;
        } else if (g <= 0.0 || pB < loZ || pB > hiZ) {
            zweig_ = 0;
        } else {
            zweigG_ = g;
            kornG_ = g;
            return p;
        }
    }
    if (p < lo || p > hi) return spleiss(p, ns, lo, hi);
    const double drift = static_cast<double>(p - ns);
    const double weiter = (1.0 - hopF_) * hs_;
    const bool weg = drift * weiter > 0.0 || std::abs(drift) > 0.5 * sw_;
    if (blenden && weg && !einsatzZwischen(p - 2 * sw_, p + 2 * sw_ + korn + 2 * hs_)) {
        double korr = 0.0;
        const std::int64_t q = sucheZweig(p, drift, loZ, hiZ, korr);
        if (q != p) {
            zweig_ = q - p;
            zweigVon_ = drift;
            zweigBis_ = -static_cast<double>(zweig_);
            zweigG_ = 0.0;
            zweigKorr_ = korr;
            return p;
        }
    }
    // Near onsets, and while the drift shrinks by itself, the grain is
    // spliced where the search finds the closest match, which puts an onset
    // where it was.
    return spleiss(p, ns, lo, hi);
}

// Onsets keep their place in time. A grain copies its input at the original
// rate, so an onset comes out where the tempo puts it only if every grain
// that holds it starts at wellen::einsatzStart and they follow each other
// unspliced. Before the grains could reach an onset (the splice and blend
// searches reach two search widths past the nominal start), they jump there,
// within half a millisecond to find the closest match, and are held on it until
// it has passed; an onset some path already holds keeps that path.
std::optional<std::int64_t> SPlayerDeck::amEinsatz(std::int64_t ns, std::int64_t p) noexcept {
    const SPlayerTitel& t = *titel_;
    const std::int64_t pB = zweig_ != 0 ? p + zweig_ : p;
    const std::int64_t hinten = std::min(p, pB), vorn = std::max(p, pB);
    const std::int64_t sicht = std::max(vorn, ns + 2 * sw_) + korn;
    // Passed (the search goes on past its block).
    std::int64_t von = hinten;
    if (anker_ && *anker_ < hinten) von = std::max(hinten, *anker_ + wellen::schlagBlock);
    if (anker_ && (*anker_ < hinten || *anker_ >= sicht)) anker_.reset();
    if (!anker_) {
        anker_ = ersterSchlag(von, sicht);
        if (!anker_) return std::nullopt;
        // Past the reach of the previous grain (one step before the
        // continuation): the jump leaves no second copy of it.
        if (*anker_ >= vorn - hs_ + korn) {
            zweig_ = 0;
            const std::int64_t ziel = wellen::einsatzStart(*anker_, hopStart_, hopF_);
            const auto w = static_cast<std::int64_t>(0.0005 * fs_);
            const std::int64_t lo = std::max<std::int64_t>(ziel - w, fruehestens);
            const std::int64_t hi = std::min<std::int64_t>(ziel + w, t.frames + spaetestensNachEnde);
            if (hi < lo) return std::clamp(ziel, fruehestens, t.frames + spaetestensNachEnde);
            return spleiss(p, ziel, lo, hi);
        }
    }
    if (zweig_ != 0) {
        // Both paths may hold it: the one nearer the nominal start goes on.
        if (std::llabs(pB - ns) <= std::llabs(p - ns)) p = pB;
        zweig_ = 0;
    }
    return p;
}

std::optional<std::int64_t> SPlayerDeck::ersterSchlag(std::int64_t von, std::int64_t bis) noexcept {
    const SPlayerTitel& t = *titel_;
    // On the mono mix; what lies beyond the track's zero margins is silence.
    return schlaege_->erster(von, std::min(bis, t.frames + SPlayerTitel::rand), [&](std::int64_t a) {
        if (a - 2 < -SPlayerTitel::rand || a + wellen::schlagBlock > t.frames + SPlayerTitel::rand)
            return 0.0f;
        float e = 0.0f;
        for (std::int64_t j = a; j < a + wellen::schlagBlock; ++j) {
            const float d =
                0.5f * ((t.l[j] + t.r[j]) - 2.0f * (t.l[j - 1] + t.r[j - 1]) + (t.l[j - 2] + t.r[j - 2]));
            e += d * d;
        }
        return e;
    });
}

bool SPlayerDeck::einsatzZwischen(std::int64_t von, std::int64_t bis) const noexcept {
    const SPlayerTitel& t = *titel_;
    constexpr std::int64_t block = wellen::einsatzBlock;
    // The decimated copy has 1024 zero values either side.
    const std::int64_t a =
        std::max<std::int64_t>((abrunden4(von) / block - wellen::einsatzVorlauf) * block, -1024);
    const std::int64_t b = std::min<std::int64_t>(abrunden4(bis), t.frames / 4 + 1000);
    if (b - a < (wellen::einsatzVorlauf + 1) * block) return false;
    return wellen::einsatz(t.dezimiert + a, static_cast<int>(b - a));
}

// The second path for a blend: a start that takes the drift back past the
// nominal start, chosen by wellen::sprungKosten on the mono mix (coarse on
// the decimated copy over the whole reach, then at full rate around the
// winner).
std::int64_t SPlayerDeck::sucheZweig(std::int64_t p, double drift, std::int64_t lo, std::int64_t hi,
                                     double& korrAus) noexcept {
    const SPlayerTitel& t = *titel_;
    const auto mindestens =
        static_cast<std::int64_t>(std::abs(drift)) + static_cast<std::int64_t>(0.003 * fs_);
    const bool zurueck = drift > 0.0;
    const std::int64_t a = std::max(lo, zurueck ? p - 2 * sw_ : p + mindestens);
    const std::int64_t b = std::min(hi, zurueck ? p - mindestens : p + 2 * sw_);
    korrAus = 0.0;
    const std::int64_t k0 = -abrunden4(-a), k1 = abrunden4(b);
    if (k1 - k0 < 2) return p;
    constexpr int refN = vergleich / 4;
    float* ref = vergleich_->referenz();
    std::copy(t.dezimiert + abrunden4(p), t.dezimiert + abrunden4(p) + refN, ref);
    if (quadrateD(ref, refN) < 1e-9) return p;
    const std::int64_t j = wellen::besterSprung(
        *vergleich_, p, k0, k1, sw_ / 2 + 2, [&](std::int64_t von, int zahl, float* kand) {
            std::copy(t.dezimiert + von, t.dezimiert + von + zahl + refN - 1, kand);
        });
    if (j == p) return p;
    const std::int64_t c0 = std::max(j - 4, a);
    for (int i = 0; i < vergleich; ++i)
        monoT_[i] = (t.l[p + i] + t.r[p + i]) * 0.5f;
    for (int i = 0; i < vergleich + 9; ++i)
        monoM_[i] = (t.l[c0 + i] + t.r[c0 + i]) * 0.5f;
    const float eT = wellen::quadrate(monoT_.data(), vergleich);
    if (eT < 1e-9f) return p;
    std::int64_t s = p;
    double bester = 1e300;
    for (int i = 0; i < 9; ++i) {
        const std::int64_t c = c0 + i;
        if (c < a || c > b) continue;
        const float* m = monoM_.data() + i;
        const double korr = wellen::punkt(monoT_.data(), m, vergleich) /
                            std::sqrt(eT * wellen::quadrate(m, vergleich) + 1e-12f);
        const double w = wellen::sprungKosten(korr, static_cast<double>(std::llabs(c - p)));
        if (w < bester) {
            bester = w;
            s = c;
            korrAus = korr;
        }
    }
    return s;
}

void SPlayerDeck::waehleRollSegment(std::int64_t s) noexcept {
    const SPlayerTitel& t = *titel_;
    const double l0 = t.hatRaster() ? t.periode : fs_ * 0.5;
    std::int64_t len = static_cast<std::int64_t>(l0 * (vRollHalb_ ? 0.5 : 0.25));
    len = std::max<std::int64_t>(len, 5632);
    vRollLen_ = len;
    vRollAnker_ = s;
    vRollNeu_ = false;
    const SStemZeile stimme = stems_->zeile(3, 0);
    auto energie = [&](std::int64_t ende) {
        const std::int64_t von = std::max<std::int64_t>(ende - len, 0);
        if (ende - von <= 16) return 0.0;
        return (stimme + von).quadrate(ende - von);
    };
    if (energie(s) >= static_cast<double>(len) * 1e-5) return;
    // Quiet here: look back for a louder stretch of singing, up to 6 s.
    const double grenze = std::max(static_cast<double>(len), static_cast<double>(s) - 6.0 * fs_);
    double groesste = 0;
    for (std::int64_t j = 1;; ++j) {
        const std::int64_t e = s - (j * len) / 2;
        if (!(static_cast<double>(e) > grenze)) break;
        groesste = std::max(groesste, energie(e));
    }
    if (!(groesste > static_cast<double>(len) * 1e-4)) return;
    for (std::int64_t j = 1;; ++j) {
        const std::int64_t e = s - (j * len) / 2;
        if (!(static_cast<double>(e) > grenze)) break;
        if (energie(e) >= 0.5 * groesste) {
            vRollAnker_ = e;
            return;
        }
    }
}

void SPlayerDeck::baueMischung(std::int64_t s) noexcept {
    const SPlayerStems& st = *stems_;
    bool roll = vRollAn_ && gainIst_[3] > 0.01f;
    std::int64_t v = s;
    if (roll) {
        if (vRollNeu_) waehleRollSegment(s);
        // The roll repeats with the period it had with grains of two steps;
        // a grain now reads up to two steps past the segment's end.
        const std::int64_t m = std::max<std::int64_t>(vRollLen_ - 2 * hs_, 1);
        std::int64_t mod = (s - vRollAnker_) % m;
        if (mod < 0) mod += m;
        v = std::max<std::int64_t>(vRollAnker_ - vRollLen_ + mod, 0);
    }
    for (int k = 0; k < 2; ++k) {
        float* aus = k == 0 ? mischL_.data() : mischR_.data();
        for (int i = 0; i < korn; ++i)
            aus[i] = 0;
        for (int stem = 0; stem < 4; ++stem)
            (st.zeile(stem, k) + (stem == 3 ? v : s)).addiere(gainIst_[stem], aus, korn);
    }
}

void SPlayerDeck::render(float* l, float* r, int n) noexcept {
    befehleAusfuehren();
    if (n <= 0) return;
    if (!titel_) {
        std::fill(l, l + n, 0.0f);
        std::fill(r, r + n, 0.0f);
        return;
    }
    const SPlayerTitel& t = *titel_;
    const float pegel = pegelAusgleich_.load(std::memory_order_relaxed) ? t.pegelFaktor : 1.0f;
    const double frames = static_cast<double>(t.frames);
    const double gleitrate = gleitrate_.load(std::memory_order_relaxed);

    int i = 0;
    while (i < n) {
        if (!spielt_) {
            std::fill(l + i, l + n, 0.0f);
            std::fill(r + i, r + n, 0.0f);
            break;
        }
        if (outIdx_ >= hs_) {
            // A new grain.
            if (naechsteNom_ >= frames + 2.0) {
                zuEnde_ = true;
                spielt_ = gewollt_ = false;
                g_ = gZiel_ = 0;
                hopBereit_ = false;
                std::fill(l + i, l + n, 0.0f);
                std::fill(r + i, r + n, 0.0f);
                break;
            }
            const double rate = gleitSonder_ ? *gleitSonder_ : gleitrate;
            const double stufe = rate * hs_ / fs_;
            if (tempoIst_ < tempoZiel_)
                tempoIst_ = std::min(tempoIst_ + stufe, tempoZiel_);
            else if (tempoIst_ > tempoZiel_)
                tempoIst_ = std::max(tempoIst_ - stufe, tempoZiel_);
            if (tempoIst_ == tempoZiel_) gleitSonder_.reset();
            if (schleifenLaenge_ > 0 && naechsteNom_ >= schleifeBis_) {
                naechsteNom_ -= schleifenLaenge_;
                ++schleifenRunden_;
                // The grains splice back to the loop's start, whatever they held.
                anker_.reset();
                schleifenSprung_ = true;
            }
            hopStart_ = naechsteNom_;
            hopF_ = tempoIst_;
            naechsteNom_ = hopStart_ + hopF_ * hs_;
            hopBereit_ = true;
            outIdx_ = 0;
            const auto ns = static_cast<std::int64_t>(std::round(hopStart_));
            if (static_cast<double>(ns) <= -randFrames || static_cast<double>(ns - sw_) >= frames) {
                std::fill(hopL_.begin(), hopL_.end(), 0.0f);
                std::fill(hopR_.begin(), hopR_.end(), 0.0f);
                std::fill(tailL_.begin(), tailL_.end(), 0.0f);
                std::fill(tailR_.begin(), tailR_.end(), 0.0f);
                letzterStart_ = ns;
                ersterSchritt_ = true;
            } else {
                bool mischen = false;
                if (stems_) {
                    for (int k = 0; k < 4; ++k) {
                        gainIst_[k] += (gainZiel_[k] - gainIst_[k]) * gainSchritt_;
                        if (std::fabs(gainIst_[k] - gainZiel_[k]) < 0.001f) gainIst_[k] = gainZiel_[k];
                    }
                    const bool roll = vRollAn_ && gainIst_[3] > 0.01f;
                    const bool alleEins = gainIst_[0] == 1.0f && gainIst_[1] == 1.0f && gainIst_[2] == 1.0f &&
                                          gainIst_[3] == 1.0f;
                    mischen = roll || !alleEins;
                }
                // Stems mixed per grain are spliced, not blended.
                const std::int64_t s = kornStart(ns, !mischen);
                const float* ql = t.l + s;
                const float* qr = t.r + s;
                if (mischen) {
                    baueMischung(s);
                    ql = mischL_.data();
                    qr = mischR_.data();
                } else if (kornG_ > 0.0) {
                    // Both paths, scaled so that the blend keeps the level
                    // whatever their correlation.
                    const double g = kornG_;
                    const double summe = (1.0 - g) * (1.0 - g) + g * g + 2.0 * g * (1.0 - g) * zweigKorr_;
                    const double norm = 1.0 / std::sqrt(std::max(summe, 0.25));
                    const auto ga = static_cast<float>((1.0 - g) * norm), gb = static_cast<float>(g * norm);
                    const float* bl = t.l + s + zweig_;
                    const float* br = t.r + s + zweig_;
                    for (int j = 0; j < korn; ++j) {
                        mischL_[j] = ga * ql[j] + gb * bl[j];
                        mischR_[j] = ga * qr[j] + gb * br[j];
                    }
                    ql = mischL_.data();
                    qr = mischR_.data();
                }
                constexpr int tail = korn - schritt;
                if (ersterSchritt_) {
                    // The first grain stands alone: its first step unwindowed, and
                    // its tails carry the weight the earlier grains of an unbroken
                    // run would have added, so the windows sum to 1 from here on.
                    std::copy(ql, ql + hs_, hopL_.begin());
                    std::copy(qr, qr + hs_, hopR_.begin());
                    for (int j = 0; j < tail; ++j) {
                        float g = 0.0f;
                        for (int k = hs_ + j; k < korn; k += hs_)
                            g += fenster_[k];
                        tailL_[j] = ql[hs_ + j] * g;
                        tailR_[j] = qr[hs_ + j] * g;
                    }
                } else {
                    for (int j = 0; j < hs_; ++j) {
                        hopL_[j] = ql[j] * fenster_[j] + tailL_[j];
                        hopR_[j] = qr[j] * fenster_[j] + tailR_[j];
                    }
                    for (int j = 0; j < tail - hs_; ++j) {
                        tailL_[j] = tailL_[hs_ + j] + ql[hs_ + j] * fenster_[hs_ + j];
                        tailR_[j] = tailR_[hs_ + j] + qr[hs_ + j] * fenster_[hs_ + j];
                    }
                    for (int j = tail - hs_; j < tail; ++j) {
                        tailL_[j] = ql[hs_ + j] * fenster_[hs_ + j];
                        tailR_[j] = qr[hs_ + j] * fenster_[hs_ + j];
                    }
                }
                letzterStart_ = s;
                ersterSchritt_ = false;
            }
        }

        // Output from the current grain.
        int k = std::min(hs_ - outIdx_, n - i);
        bool ausgeblendet = false;
        for (int j = 0; j < k; ++j) {
            if (g_ != gZiel_)
                g_ = g_ < gZiel_ ? std::min(g_ + rampe_, gZiel_) : std::max(g_ - rampe_, gZiel_);
            float yl = hopL_[outIdx_ + j] * g_ * pegel;
            float yr = hopR_[outIdx_ + j] * g_ * pegel;
            l[i + j] = std::isfinite(yl) ? yl : 0.0f;
            r[i + j] = std::isfinite(yr) ? yr : 0.0f;
            if (g_ == 0.0f && gZiel_ == 0.0f) {
                k = j + 1;
                ausgeblendet = true;
                break;
            }
        }
        outIdx_ += k;
        i += k;
        if (ausgeblendet) {
            naechsteNom_ = renderPosition();
            hopBereit_ = false;
            if (!offenerSprung_ && !offenerSprungRel_) {
                outIdx_ = hs_;
                spielt_ = false;
            } else {
                fuehreSprungAus();
                if (gewollt_)
                    gZiel_ = 1;
                else
                    spielt_ = false;
            }
        }
    }
    veroeffentlichen();
}
