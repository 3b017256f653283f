/*
 * Mixes two decks into one stereo signal. render() works block by block: it lets the decks run
 * their queued commands, renders them in short steps, sends each through its strip of band levels,
 * sweep filter and gain, then adds the insert and applies the effect chain and the master gain.
 * Setters hand values over through atomics, and the render side glides towards them. Transitions
 * run once per step as a small state machine: startPruefung() finds the moment, startVorbereitet()
 * lays down the plan in lauf_, fortschritt() moves the automation, beende() hands over. The deck
 * left behind is marked free, and wartung() refills it outside the render thread.
 */
#include "main/player/SPlayerMischer.h"

#include "main/einstellungen/SEinstellung.h"
#include "main/klang/SKeineDenormalen.h"
#include "main/klang/SMixDienste.h"
#include "main/klang/SVier.h"
#include "main/klang/SoundKette.h"
#include "main/mischpult/SMixKurven.h"
#include "main/player/SDJHaende.h"
#include "main/player/SPlayerTitel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

using vier::I4;
using vier::V4;

constexpr float pi = 3.1415925f;
// The damping term of the state-variable filters: svf() builds it into the coefficients and
// StreifenWelle::frame() uses it again for the high-pass output, so both must use the same value.
constexpr float wurzel2 = 1.4142135f;
constexpr char keinSichererTakt[] = "Kein sicherer Takt erkannt – einfaches Überblenden.";

// NaN and infinity become 0 rather than one of the limits. Each range passed in below contains 0,
// so the result stays within it.
float sauber(float v, float lo, float hi) noexcept {
    return std::isfinite(v) ? std::clamp(v, lo, hi) : 0.0f;
}

// Decibels to a factor, -6 dB giving about 0.5. From -59.5 dB down the result is fixed at 0.001,
// so a killed band (-60 dB) is turned down a thousandfold, not to zero.
float linear(float db) noexcept {
    return db > -59.5f ? std::pow(10.0f, db / 20.0f) : 0.001f;
}

double rundeWeg(double x) noexcept {
    return std::round(x); // halves away from zero
}

} // namespace

// ------------------------------------------------------------ pre-listen ring

SDJCueRing::SDJCueRing() : l_(groesse, 0.0f), r_(groesse, 0.0f) {}

// geschrieben_ counts all frames ever written, and the slot is that count modulo groesse. The
// count is stored last, with release, so a reader that sees it also sees the two samples. The
// relaxed load of the own counter requires a single writer.
void SDJCueRing::schreibe(float l, float r) noexcept {
    const std::int64_t w = geschrieben_.load(std::memory_order_relaxed);
    l_[static_cast<std::size_t>(w % groesse)] = l;
    r_[static_cast<std::size_t>(w % groesse)] = r;
    geschrieben_.store(w + 1, std::memory_order_release);
}

// Drops what is waiting by moving the read mark up to the write mark; the samples themselves stay
// in place.
void SDJCueRing::leeren() noexcept {
    gelesen_.store(geschrieben_.load(std::memory_order_acquire), std::memory_order_release);
}

// The reader's side of the ring. It fills n frames in every case: what is waiting first, then
// silence.
void SDJCueRing::lies(float* l, float* r, int n) noexcept {
    if (n <= 0) return;
    const std::int64_t w = geschrieben_.load(std::memory_order_acquire);
    std::int64_t g = gelesen_.load(std::memory_order_relaxed);
    std::int64_t offen = w - g;
    // With 20000 frames written and 10000 read, 10000 are open, which is over the limit; reading
    // then goes on at 17795 with 2205 open. A read mark ahead of the write mark is put right the
    // same way.
    if (offen > 8820 || offen < 0) {
        // Far behind: only the newest 0.05 s are worth hearing.
        g = std::max<std::int64_t>(w - 2205, 0);
        offen = w - g;
    }
    for (int i = 0; i < n; ++i) {
        if (i < offen) {
            const auto k = static_cast<std::size_t>((g + i) % groesse);
            l[i] = l_[k];
            r[i] = r_[k];
        } else {
            l[i] = 0;
            r[i] = 0;
        }
    }
    // The mark moves on by the frames really taken, not by n, so a gap filled with silence skips
    // nothing that is written later.
    gelesen_.store(g + std::min<std::int64_t>(offen, n), std::memory_order_release);
}

// ------------------------------------------------------------ mixer

SPlayerMischer::SPlayerMischer(float fs)
    : fs_(static_cast<float>(SPlayerTitel::abtastrate)), rate_(fs > 0 && std::isfinite(fs) ? fs : 44100.0f),
      kette_(std::make_unique<SoundKette>(rate_)),
      einHuelle_(static_cast<std::size_t>(einMax / einBlock + 2), 0.0f), ml_(SoundKette::maxBloecke, 0.0f),
      mr_(SoundKette::maxBloecke, 0.0f) {
    // Two rates are kept apart: fs_ is the rate of the tracks and serves the transition
    // arithmetic, rate_ is the one passed in and serves the filters and the chain. A passed rate
    // that is not finite or not above 0 became 44100.
    kette_->setze(SEinstellung{});
    for (auto& k : kanalLaut_)
        k.store(1.0f, std::memory_order_relaxed);
    for (int d = 0; d < 2; ++d) {
        // anz_ holds five values per deck; the fifth is the loudness, which reads 1 until the
        // first step is rendered.
        anz_[5 * d + 4].store(1.0f, std::memory_order_relaxed);
        // render() never asks a deck for more than stueck frames at once, so these buffers need no
        // more room.
        dl_[d].assign(stueck, 0.0f);
        dr_[d].assign(stueck, 0.0f);
    }
    // Each crossover side is two second-order filters with this Q in series, a fourth-order
    // Linkwitz-Riley split. Its low and high halves add up to a flat level, with only the phase
    // turned.
    const float q = 0.7071f;
    const auto tp250 = SFilter::tiefpass(250, q, rate_);
    const auto hp250 = SFilter::hochpass(250, q, rate_);
    const auto tp2500 = SFilter::tiefpass(2500, q, rate_);
    const auto hp2500 = SFilter::hochpass(2500, q, rate_);
    for (auto& s : streifen_) {
        for (Paar* p : {&s.lo1, &s.lo2})
            p->l.k = p->r.k = tp250;
        for (Paar* p : {&s.hi1a, &s.hi1b})
            p->l.k = p->r.k = hp250;
        // ap1 to ap4 send the low band through the same 2500 Hz split as the upper bands, and both
        // halves are added again. That gives the low band the same phase turn; without it the
        // three bands would partly cancel around the crossover.
        for (Paar* p : {&s.mi1, &s.mi2, &s.ap1, &s.ap2})
            p->l.k = p->r.k = tp2500;
        for (Paar* p : {&s.hi2, &s.hi3, &s.ap3, &s.ap4})
            p->l.k = p->r.k = hp2500;
        // Both sweep filters start at their open ends, the same end values that streifen() uses
        // for a centred control.
        s.tpK = svf(20000);
        s.hpK = svf(20);
    }
}

SPlayerMischer::~SPlayerMischer() = default;

// Coefficients of a state-variable filter in trapezoidal form. The tangent makes up for the
// frequency warping, and the limit of 0.45 times the rate keeps it away from its pole at half the
// rate: at 44100, a request for 20000 Hz becomes 19845 Hz and g about 6.3.
SPlayerMischer::SVFK SPlayerMischer::svf(float fc) const noexcept {
    const float g = std::tan(pi * std::min(fc, 0.45f * rate_) / rate_);
    SVFK k;
    k.a1 = 1.0f / (1.0f + g * (g + wurzel2));
    k.a2 = g * k.a1;
    k.a3 = g * k.a2;
    return k;
}

// As in the other setters, deck 0 is the first deck and any other number means the second. eq_
// holds three values per deck in the order bass, mids, highs, in dB. They are stored one by one,
// so a step may see a new bass beside the old highs; the gain ramps in streifen() smooth that out.
void SPlayerMischer::setzeEQ(int deck, float bass, float mitten, float hoehen) noexcept {
    const int d = deck == 0 ? 0 : 1;
    eq_[3 * d].store(sauber(bass, -24, 6), std::memory_order_relaxed);
    eq_[3 * d + 1].store(sauber(mitten, -24, 6), std::memory_order_relaxed);
    eq_[3 * d + 2].store(sauber(hoehen, -24, 6), std::memory_order_relaxed);
}

// The kill switch is kept beside the band level and does not overwrite it, so releasing it brings
// the set level back. A band outside 0 to 2 is ignored.
void SPlayerMischer::setzeKill(int deck, int band, bool an) noexcept {
    if (band < 0 || band > 2) return;
    kill_[3 * (deck == 0 ? 0 : 1) + band].store(an, std::memory_order_relaxed);
}

// Below 0 the control closes the low-pass, above 0 it raises the high-pass; streifen() turns the
// value into cut-off frequencies.
void SPlayerMischer::setzeFilter(int deck, float wert) noexcept {
    filterReg_[deck == 0 ? 0 : 1].store(sauber(wert, -1, 1), std::memory_order_relaxed);
}

void SPlayerMischer::setzeKanalLautstaerke(int deck, float wert) noexcept {
    kanalLaut_[deck == 0 ? 0 : 1].store(sauber(wert, 0, 1.5f), std::memory_order_relaxed);
}

void SPlayerMischer::setzeCrossfader(float wert) noexcept {
    cf_.store(sauber(wert, 0, 1), std::memory_order_relaxed);
}

// render() reads this once per block and ramps to it across the block, so a jump of the control
// does not click.
void SPlayerMischer::setzeMaster(float wert) noexcept {
    masterLaut_.store(sauber(wert, 0, 2), std::memory_order_relaxed);
}

void SPlayerMischer::setzeMasterEffekte(const SEinstellung& e) {
    kette_->setze(e);
}

void SPlayerMischer::setzeStem(int deck, int stem, float gain) {
    this->deck(deck).setzeStemGain(stem, gain);
}

bool SPlayerMischer::stemsBereit(int deck) const {
    return this->deck(deck).stemsBereit();
}

void SPlayerMischer::legeEin(const std::vector<float>& links, const std::vector<float>& rechts, float duck,
                             bool folgen, std::optional<Einsatz> einsatz) {
    // The shorter channel decides the length, and anything beyond einMax is cut off.
    const auto c =
        static_cast<std::int64_t>(std::min({links.size(), rechts.size(), static_cast<std::size_t>(einMax)}));
    // An empty insert leaves before anything is touched, so one that is already playing goes on.
    if (c == 0) return;
    // Nothing is visible to the render thread while the buffers are refilled.
    einLaenge_.store(0, std::memory_order_release);
    einPos_.store(0, std::memory_order_release);
    // The buffers (8 MB) come with the first insert; until then the length
    // has never been above 0, so the render thread has never looked at them.
    if (einL_.empty()) {
        einL_.assign(static_cast<std::size_t>(einMax), 0.0f);
        einR_.assign(static_cast<std::size_t>(einMax), 0.0f);
    }
    std::copy_n(links.begin(), c, einL_.begin());
    std::copy_n(rechts.begin(), c, einR_.begin());
    // Rounded up, so a last block that is only partly filled has an envelope value too.
    const std::int64_t bloecke = (c + einBlock - 1) / einBlock;
    for (std::int64_t b = 0; b < bloecke; ++b) {
        double q = 0;
        const std::int64_t bis = std::min(c, (b + 1) * einBlock);
        for (auto i = static_cast<std::size_t>(b * einBlock); i < static_cast<std::size_t>(bis); ++i)
            q += double(einL_[i]) * einL_[i] + double(einR_[i]) * einR_[i];
        // Mean power over both channels, divided by the frames the block really has. This is the
        // same measure as the square of musikLaut_, so einblendung() can set one against the
        // other.
        einHuelle_[static_cast<std::size_t>(b)] = static_cast<float>(q / (2.0 * double(bis - b * einBlock)));
    }
    // A zero behind the last block gives the loop below a neighbour to read; the envelope was
    // allocated with room for it.
    einHuelle_[static_cast<std::size_t>(bloecke)] = 0;
    // Each block takes the louder of itself and the next one, so the music starts to give way one
    // block early. Going upwards, the value at b + 1 is still its own, so a peak spreads back by
    // one block only: 0.1, 0.1, 0.4 becomes 0.1, 0.4, 0.4.
    for (std::int64_t b = 0; b < bloecke; ++b)
        einHuelle_[static_cast<std::size_t>(b)] =
            std::max(einHuelle_[static_cast<std::size_t>(b)], einHuelle_[static_cast<std::size_t>(b + 1)]);
    // The floor for the music under the insert. NaN means no ducking, and the music is never taken
    // below a tenth.
    einDuck_.store(std::isnan(duck) ? 1.0f : std::clamp(duck, 0.1f, 1.0f), std::memory_order_relaxed);
    einFolgen_.store(folgen, std::memory_order_relaxed);
    // Without a usable position einDeck_ becomes -1, which tells einblendung() to start at once.
    const bool mitEinsatz = einsatz && std::isfinite(einsatz->position);
    einAb_.store(mitEinsatz ? einsatz->position : 0.0, std::memory_order_relaxed);
    einDeck_.store(mitEinsatz ? (einsatz->deck == 0 ? 0 : 1) : -1, std::memory_order_relaxed);
    einblendungen_.fetch_add(1, std::memory_order_relaxed);
    // This has to stay the last store: its release publishes the samples, the envelope and the
    // relaxed settings above to the acquire load in einblendung().
    einLaenge_.store(c, std::memory_order_release);
}

// Only the length goes to 0. einblendung() then finds nothing left to play and lets the music
// glide back up.
void SPlayerMischer::stoppeEinblendung() noexcept {
    einLaenge_.store(0, std::memory_order_release);
}

// Also true while the insert still waits for its deck's frame, since its position is 0 and its
// length is already set.
bool SPlayerMischer::einblendungLaeuft() const noexcept {
    return einPos_.load(std::memory_order_relaxed) < einLaenge_.load(std::memory_order_acquire);
}

// The values are those streifen() stored in its last step, with kills and automix offsets already
// included.
SPlayerMischer::Anzeige SPlayerMischer::anzeige(int deck) const noexcept {
    const int d = deck == 0 ? 0 : 1;
    Anzeige a;
    a.bass = anz_[5 * d].load(std::memory_order_relaxed);
    a.mitten = anz_[5 * d + 1].load(std::memory_order_relaxed);
    a.hoehen = anz_[5 * d + 2].load(std::memory_order_relaxed);
    a.filter = anz_[5 * d + 3].load(std::memory_order_relaxed);
    a.laut = anz_[5 * d + 4].load(std::memory_order_relaxed);
    return a;
}

// Render calls the tap through a bare pointer and may be inside the previous one when a new one
// arrives. Earlier taps are therefore kept in abgriffe_ and not destroyed here; growing the vector
// moves the owning pointers, not the functions they point to. An empty tap just switches the call
// off.
void SPlayerMischer::setzeAbgriff(Abgriff abgriff) {
    if (!abgriff) {
        abgriff_.store(nullptr, std::memory_order_release);
        return;
    }
    abgriffe_.push_back(std::make_unique<Abgriff>(std::move(abgriff)));
    abgriff_.store(abgriffe_.back().get(), std::memory_order_release);
}

// Takes the nearest of 8, 16 and 32 beats. The comparisons are strict, so a tie goes to the
// shorter length: 12 becomes 8 and 24 becomes 16.
void SPlayerMischer::setzeAutomixSchlaege(std::int64_t v) noexcept {
    if (v != 8 && v != 16 && v != 32) {
        auto abstand = [v](std::int64_t z) { return v > z ? v - z : z - v; };
        std::int64_t w = abstand(16) < abstand(8) ? 16 : 8;
        if (abstand(32) < abstand(w)) w = 32;
        v = w;
    }
    automixSchlaege_.store(v, std::memory_order_relaxed);
}

// Clears both planned positions (-1 means no plan) before raising the wish with release, so
// startPruefung() cannot see the wish together with an older plan.
void SPlayerMischer::uebergangJetzt() noexcept {
    planStartA_.store(-1, std::memory_order_relaxed);
    planStartB_.store(-1, std::memory_order_relaxed);
    uebergangWunsch_.store(true, std::memory_order_release);
    // Filling the table may throw, and this method must not. If it fails, the wish still stands
    // and abgleichFuer() computes the split itself.
    try {
        merkeAbgleiche();
    } catch (...) {
    }
}

// The planned start is a request: startPruefung() takes startA only if it lies far enough ahead
// and not too far, and otherwise works out a bar line. An absent or non-finite value is stored as
// -1.
void SPlayerMischer::uebergangGeplant(double startA, std::optional<double> startB) noexcept {
    planStartA_.store(std::isfinite(startA) ? startA : -1.0, std::memory_order_relaxed);
    planStartB_.store(startB && std::isfinite(*startB) ? *startB : -1.0, std::memory_order_relaxed);
    uebergangWunsch_.store(true, std::memory_order_release);
    try {
        merkeAbgleiche();
    } catch (...) {
    }
}

// Refills decks that beende() left behind. Loading happens here and not in the render thread, so
// this has to be called regularly.
void SPlayerMischer::wartung() {
    for (int d = 0; d < 2; ++d) {
        // Pairs with the release store in beende(), so the freiTitel_ read below belongs to this
        // handover.
        if (!frei_[d].load(std::memory_order_acquire)) continue;
        // A track put there by hand since the deck was freed is its new
        // track: the deck is no longer free, nothing replaces it.
        if (deck(d).aktuellerTitel().get() != freiTitel_[d].load(std::memory_order_relaxed)) {
            frei_[d].store(false, std::memory_order_release);
            continue;
        }
        // The prepared title goes to the first free deck and is cleared before loading, so it
        // cannot be used twice. The flag falls only after the load; until then startPruefung()
        // refuses to mix into this deck.
        if (naechsterTitel) {
            Titel t = std::move(naechsterTitel);
            naechsterTitel = nullptr;
            deck(d).laden(std::move(t));
            frei_[d].store(false, std::memory_order_release);
        } else if (braucheNaechsten) {
            // Asked again on each call for as long as the deck stays free and no title is there,
            // so the callback has to cope with repeated requests.
            braucheNaechsten(d);
        }
    }
    merkeAbgleiche();
}

std::string SPlayerMischer::hinweis() const {
    const Bericht b = bericht_.lies();
    return std::string(b.hinweis.data());
}

// Empty unless the last report carries a split, which alsAbgleich() marks with gesetzt; a
// transition without reliable grids carries none.
std::optional<STempoAufteilung> SPlayerMischer::tempoAbgleich() const {
    const Bericht b = bericht_.lies();
    if (!b.abgleich.gesetzt) return std::nullopt;
    STempoAufteilung t;
    t.faktorAbgehend = b.abgleich.faktorAbgehend;
    t.faktorKommend = b.abgleich.faktorKommend;
    t.zielBPM = b.abgleich.zielBPM;
    t.moeglich = b.abgleich.moeglich;
    t.halbDoppelt = b.abgleich.halbDoppelt;
    t.periodenFaktor = b.abgleich.periodenFaktor;
    t.hinweis = b.abgleich.hinweis.data();
    return t;
}

// Cuts to 239 bytes plus the terminator. UTF-8 continuation bytes begin with the bits 10, so the
// cut moves back to the start of a character: if a two-byte one would fill bytes 238 and 239, n
// goes from 239 to 238 and the whole character is dropped. Nothing is allocated, so the render
// thread can use it.
void SPlayerMischer::kopiereText(std::array<char, 240>& ziel, const char* text) noexcept {
    std::size_t n = std::strlen(text);
    if (n >= ziel.size()) {
        n = ziel.size() - 1;
        // Never cut a character in half.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0u) == 0x80u)
            --n;
    }
    std::memcpy(ziel.data(), text, n);
    ziel[n] = '\0';
}

// Moves the hint into a fixed array, so the result can be copied under a lock or in the render
// thread without touching the heap.
SPlayerMischer::Abgleich SPlayerMischer::alsAbgleich(const STempoAufteilung& t) noexcept {
    Abgleich a;
    a.gesetzt = true;
    a.faktorAbgehend = t.faktorAbgehend;
    a.faktorKommend = t.faktorKommend;
    a.zielBPM = t.zielBPM;
    a.periodenFaktor = t.periodenFaktor;
    a.moeglich = t.moeglich;
    a.halbDoppelt = t.halbDoppelt;
    kopiereText(a.hinweis, t.hinweis.c_str());
    return a;
}

// The comparisons below read the table without the lock, because it is written at the end of this
// same method and abgleichFuer() merely reads it. That holds as long as the callers share one
// thread.
void SPlayerMischer::merkeAbgleiche() {
    // The splits for both directions between the tracks now on the decks,
    // and towards the prepared next track, so the render thread finds them
    // without formatting a hint itself.
    std::array<double, 3> bpms{a_.bpm(), b_.bpm(), naechsterTitel ? naechsterTitel->bpm : 0.0};
    std::array<AbgleichEintrag, 4> neu{};
    std::size_t n = 0;
    // Adds one pair of tempos unless one is missing, zero or NaN, or the pair is already listed. A
    // split found in the old table is taken over, so only new pairs are computed.
    auto nimm = [&](double ab, double ko) {
        if (!(ab > 0) || !(ko > 0) || n >= neu.size()) return;
        for (std::size_t i = 0; i < n; ++i)
            if (neu[i].bpmAb == ab && neu[i].bpmKo == ko) return;
        for (const auto& e : abgleichTafel_)
            if (e.bpmAb == ab && e.bpmKo == ko) {
                neu[n++] = e;
                return;
            }
        neu[n++] = {ab, ko, alsAbgleich(STempoAbgleich::aufteilen(ab, ko))};
    };
    nimm(bpms[0], bpms[1]);
    nimm(bpms[1], bpms[0]);
    nimm(bpms[0], bpms[2]);
    nimm(bpms[1], bpms[2]);
    bool gleich = true;
    for (std::size_t i = 0; i < neu.size(); ++i)
        gleich = gleich && neu[i].bpmAb == abgleichTafel_[i].bpmAb && neu[i].bpmKo == abgleichTafel_[i].bpmKo;
    // An unchanged table returns without taking the lock, which keeps the try_to_lock in
    // abgleichFuer() from missing needlessly.
    if (gleich) return;
    // The lock covers nothing but the copy of a finished table, so it is held briefly.
    std::lock_guard<SSperre> l(abgleichSperre_);
    abgleichTafel_ = neu;
}

// Exact comparison of the tempos works because both sides read the same stored bpm values.
SPlayerMischer::Abgleich SPlayerMischer::abgleichFuer(double bpmAb, double bpmKo) noexcept {
    {
        // The render thread must not wait. If the lock is taken at this moment, the split is
        // computed below as for an unknown pair.
        std::unique_lock<SSperre> l(abgleichSperre_, std::try_to_lock);
        if (l.owns_lock())
            for (const auto& e : abgleichTafel_)
                if (e.bpmAb == bpmAb && e.bpmKo == bpmKo) return e.wert;
    }
    // A pair the main thread has not seen yet (rare): computed here.
    try {
        return alsAbgleich(STempoAbgleich::aufteilen(bpmAb, bpmKo));
    } catch (...) {
        Abgleich a;
        a.gesetzt = true;
        kopiereText(a.hinweis, "");
        return a;
    }
}

// startPruefung() calls this in every quiet step; the local copy avoids publishing the same status
// again and again.
void SPlayerMischer::setzeStatus(SPlayerMischStatus s) noexcept {
    if (s == statusLokal_) return;
    statusLokal_ = s;
    status_.schreibe(s);
}

// ------------------------------------------------------------ render

void SPlayerMischer::render(float* l, float* r, int n) noexcept {
    if (n <= 0) return;
    SKeineDenormalen ftz;
    int off = 0;
    while (off < n) {
        // ml_ and mr_ hold maxBloecke frames, so longer requests are cut into several blocks.
        const int m = std::min(n - off, SoundKette::maxBloecke);
        a_.befehleAusfuehren();
        b_.befehleAusfuehren();
        for (int pos = 0; pos < m;) {
            // The transition logic runs before the decks in each step, so starts, tempo changes
            // and automation already apply to the frames rendered next.
            const int s = std::min(stueck, m - pos);
            if (phase_ == Phase::ruhig)
                startPruefung();
            else
                fortschritt();
            a_.render(dl_[0].data(), dr_[0].data(), s);
            b_.render(dl_[1].data(), dr_[1].data(), s);
            // The tap receives the decks' raw signals, before band levels, filter and gain.
            if (Abgriff* ab = abgriff_.load(std::memory_order_acquire)) {
                (*ab)(0, dl_[0].data(), dr_[0].data(), s);
                (*ab)(1, dl_[1].data(), dr_[1].data(), s);
            }
            // The strips add to the mix, so their part of it has to be empty first.
            std::fill_n(ml_.begin() + pos, s, 0.0f);
            std::fill_n(mr_.begin() + pos, s, 0.0f);
            streifen(0, s, pos);
            streifen(1, s, pos);
            pos += s;
        }

        // Music level before the insert and the master chain.
        double summe = 0;
        for (int i = 0; i < m; ++i)
            summe += static_cast<double>(ml_[i]) * ml_[i] + static_cast<double>(mr_[i]) * mr_[i];
        const auto pegel = static_cast<float>(std::sqrt(summe / (2.0 * m)));
        // One non-finite block would otherwise stay in the running level for good.
        if (std::isfinite(pegel)) {
            float ml = musikLaut_.load(std::memory_order_relaxed);
            // Rises fast and falls slowly: from silence to a level of 0.2, the first block gives
            // 0.03, while a drop closes 2 % of the distance per block.
            ml += (pegel - ml) * (pegel > ml ? 0.15f : 0.02f);
            musikLaut_.store(ml, std::memory_order_relaxed);
        }

        einblendung(0, m);
        // Cuts the chain's input at multiples of 235.2 frames, rounded down (235, 470, 705, 940,
        // 1176), counted from the first frame ever rendered. The cuts therefore do not depend on
        // the caller's block size. The inner loop moves schritt_ past the current frame, so k is
        // at least 1 and the loop ends.
        for (int p = 0; p < m;) {
            while (schritt_ * 1176 / 5 <= gerendert_)
                ++schritt_;
            const int k = static_cast<int>(std::min<std::int64_t>(m - p, schritt_ * 1176 / 5 - gerendert_));
            kette_->bearbeite(ml_.data() + p, mr_.data() + p, k);
            p += k;
            gerendert_ += k;
        }

        // The recording is taken after the effect chain but before the master gain, so the master
        // control does not change it.
        if (SMixRekorder::laeuft.load(std::memory_order_relaxed))
            if (SMixRekorder* rek = SMixRekorder::gemeinsam())
                rek->schreibe(SMixRekorder::spielerKanal, ml_.data(), mr_.data(), m, SMixRekorder::uhr(),
                              44100);

        const float ziel = masterLaut_.load(std::memory_order_relaxed);
        // The gain moves in equal parts and reaches its target on the block's last frame; storing
        // the target itself afterwards keeps rounding from building up.
        const float schrittG = (ziel - masterGain_) / static_cast<float>(m);
        for (int i = 0; i < m; ++i) {
            const float g = masterGain_ + static_cast<float>(i + 1) * schrittG;
            const float yl = ml_[i] * g;
            const float yr = mr_[i] * g;
            // A non-finite sample goes out as silence.
            l[off + i] = std::isfinite(yl) ? yl : 0.0f;
            r[off + i] = std::isfinite(yr) ? yr : 0.0f;
        }
        masterGain_ = ziel;
        off += m;
    }
}

// Adds the insert to the finished mix and holds the music down beneath it. duckAktuell_ carries
// the current music gain from block to block, so the way down and the way back are both smooth.
void SPlayerMischer::einblendung(int off, int m) noexcept {
    const std::int64_t laenge = einLaenge_.load(std::memory_order_acquire);
    const std::int64_t start = einPos_.load(std::memory_order_acquire);
    std::int64_t pos = start;
    float ziel, rate;
    // An insert that waits for its deck's frame: where it starts in this
    // block (the deck's position is the one after the block).
    int ab = 0;
    bool wartet = false;
    // Waiting is possible only before the first frame; once the position has moved, the insert
    // runs through. If the deck stands still, it starts at once.
    if (start == 0 && laenge > 0)
        if (const int d = einDeck_.load(std::memory_order_relaxed); d >= 0) {
            const SPlayerDeck& dk = deck(d);
            const double t = dk.tempoIst();
            if (dk.spielt() && t > 0) {
                // Track frames divided by the tempo give output frames; adding m counts from the
                // start of the block. With the deck at 10000, the target at 9900, tempo 1 and m =
                // 512, the insert starts at frame 412. A target already passed starts at frame 0,
                // and so does one four seconds or more away.
                const double bis = (einAb_.load(std::memory_order_relaxed) - dk.position()) / t + m;
                if (bis >= m && bis < 4.0 * fs_)
                    wartet = true;
                else if (bis > 0 && bis < m)
                    ab = std::min(static_cast<int>(std::lround(bis)), m - 1);
            }
        }
    const bool laeuft = pos < laenge && !wartet;
    const bool folgen = laeuft && einFolgen_.load(std::memory_order_relaxed);
    if (laeuft) {
        ziel = einDuck_.load(std::memory_order_relaxed);
        // The share of the remaining distance covered per frame: 0.0016 is a time constant of 625
        // frames, about 14 ms at 44100.
        rate = 0.0016f;
        folgteZuletzt_ = folgen;
    } else {
        // With nothing to play and the music practically back at full level, the block stays
        // untouched.
        if (duckAktuell_ >= 0.9999f) return;
        ziel = 1.0f;
        // After a following insert the music is nearly back already.
        rate = folgteZuletzt_ ? 0.0005f : 0.00008f;
    }
    const float boden = ziel;
    const float musik = musikLaut_.load(std::memory_order_relaxed);
    const float musikQ = musik * musik;
    for (int i = off; i < off + m; ++i) {
        // Before the insert's first frame the music keeps the gain it has.
        if (i < off + ab) {
            ml_[i] *= duckAktuell_;
            mr_[i] *= duckAktuell_;
            continue;
        }
        if (folgen && pos < laenge) {
            // Power sum: music × g and the insert together as loud as the
            // music alone, never under the floor.
            const float q = einHuelle_[static_cast<std::size_t>(pos / einBlock)];
            // With the music at 0.2 (power 0.04) and the insert at power 0.01, a share of 0.75
            // remains, so the music gain is about 0.87. An insert louder than the music gives 0,
            // and so does near silence; the floor then applies.
            const float rest = musikQ > 1e-10f ? 1.0f - q / musikQ : 0.0f;
            ziel = std::max(boden, std::sqrt(std::max(rest, 0.0f)));
            rate = ziel < duckAktuell_ ? 0.0016f : 0.0005f;
        }
        duckAktuell_ += (ziel - duckAktuell_) * rate;
        ml_[i] *= duckAktuell_;
        mr_[i] *= duckAktuell_;
        // If the insert ends inside the block, the remaining frames keep the last target; the way
        // back begins with the next block.
        if (laeuft && pos < laenge) {
            ml_[i] += einL_[static_cast<std::size_t>(pos)];
            mr_[i] += einR_[static_cast<std::size_t>(pos)];
            ++pos;
        }
    }
    // A new insert laid in meanwhile has reset the position; it keeps its 0.
    std::int64_t erwartet = start;
    einPos_.compare_exchange_strong(erwartet, pos, std::memory_order_acq_rel);
}

// One frame of a strip's filters for both channels. The twelve band filters
// run four to a register: each group holds two filters of the left channel
// and the same two of the right (lanes L·a, L·b, R·a, R·b), fed what they
// would be fed one by one, so a frame's 24 filter steps are six. Every lane
// does the operations of SBiquad::tick in their order (and the sums and
// state-variable filters those of the scalar formulas), so each filter and
// the strip give what they gave computed one value at a time, to the bit.
struct SPlayerMischer::StreifenWelle {
    // lo1·hi1a on the input; lo2·hi1b on theirs (low, upper); ap1·mi1 and
    // ap3·hi2 on (low, upper); ap2·mi2 and ap4·hi3 on the outputs of those.
    std::array<std::array<Paar*, 2>, 6> f;
    // Working copies of coefficients and states. The strip's own filters stay as they were until
    // zurueck() is called.
    V4 b0[6], b1[6], b2[6], a1[6], a2[6], z1[6], z2[6];
    // The state-variable filters' states in lanes L, L, R, R.
    V4 tp1, tp2, hp1, hp2;
    V4 tpA1, tpA2, tpA3, hpA1, hpA2, hpA3;

    // This lane order has to match the input {xl, xl, xr, xr} in frame() and the lanes that
    // zurueck() and streifen() pick out.
    static std::array<SBiquad*, 4> lanes(const std::array<Paar*, 2>& p) noexcept {
        return {&p[0]->l, &p[1]->l, &p[0]->r, &p[1]->r};
    }

    // Reads the coefficients once, so the cut-offs must be final before a wave is built;
    // streifen() moves them first.
    explicit StreifenWelle(Streifen& st) noexcept
        : f{{{&st.lo1, &st.hi1a},
             {&st.lo2, &st.hi1b},
             {&st.ap1, &st.mi1},
             {&st.ap3, &st.hi2},
             {&st.ap2, &st.mi2},
             {&st.ap4, &st.hi3}}} {
        for (std::size_t g = 0; g < 6; ++g) {
            const auto q = lanes(f[g]);
            for (std::size_t i = 0; i < 4; ++i) {
                b0[g][i] = q[i]->k.b0;
                b1[g][i] = q[i]->k.b1;
                b2[g][i] = q[i]->k.b2;
                a1[g][i] = q[i]->k.a1;
                a2[g][i] = q[i]->k.a2;
                z1[g][i] = q[i]->z1;
                z2[g][i] = q[i]->z2;
            }
        }
        tp1 = V4{st.tpL.ic1, st.tpL.ic1, st.tpR.ic1, st.tpR.ic1};
        tp2 = V4{st.tpL.ic2, st.tpL.ic2, st.tpR.ic2, st.tpR.ic2};
        hp1 = V4{st.hpL.ic1, st.hpL.ic1, st.hpR.ic1, st.hpR.ic1};
        hp2 = V4{st.hpL.ic2, st.hpL.ic2, st.hpR.ic2, st.hpR.ic2};
        // Adding a scalar to a zero vector spreads it over all four lanes.
        tpA1 = V4{} + st.tpK.a1;
        tpA2 = V4{} + st.tpK.a2;
        tpA3 = V4{} + st.tpK.a3;
        hpA1 = V4{} + st.hpK.a1;
        hpA2 = V4{} + st.hpK.a2;
        hpA3 = V4{} + st.hpK.a3;
    }

    [[gnu::always_inline]] inline V4 tick(std::size_t g, V4 x) noexcept {
        const V4 y = b0[g] * x + z1[g];
        // z1 needs the old z2, so z2 must be updated after it.
        z1[g] = b1[g] * x - a1[g] * y + z2[g];
        z2[g] = b2[g] * x - a2[g] * y;
        return y;
    }

    // The strip's output of the frame in lanes L, L, R, R.
    [[gnu::always_inline]] inline V4 frame(float xl, float xr, float b, float mi, float h, float tpAn,
                                           float hpAn) noexcept {
        const V4 eins = tick(0, V4{xl, xl, xr, xr});
        const V4 zwei = tick(1, eins);
        const V4 tief = tick(4, tick(2, zwei)); // ap2(ap1(low)), mi2(mi1(upper))
        const V4 hoch = tick(5, tick(3, zwei)); // ap4(ap3(low)), hi3(hi2(upper))
        const V4 summe = tief + hoch;
        // Lanes 0 and 2 of the sum hold the low band put together again from its two halves. Lanes
        // 1 and 3 would be mids plus highs and are not used; those bands are taken separately from
        // tief and hoch.
        const V4 tief2 = __builtin_shuffle(summe, I4{0, 0, 2, 2});
        const V4 mitt = __builtin_shuffle(tief, I4{1, 1, 3, 3});
        const V4 oben = __builtin_shuffle(hoch, I4{1, 1, 3, 3});
        V4 y = tief2 * b + mitt * mi + oben * h;
        {
            // One step of the low-pass: the band and low outputs come from the old states, and the
            // states then move to twice the output minus their old value.
            const V4 u = y - tp2;
            const V4 band = tpA1 * tp1 + tpA2 * u;
            const V4 low = tp2 + tpA2 * tp1 + tpA3 * u;
            tp1 = 2 * band - tp1;
            tp2 = 2 * low - tp2;
            // tpAn blends between the untouched and the filtered signal. The filter runs even at
            // 0, so its states already fit the music when it is faded in.
            y = y + (low - y) * tpAn;
        }
        {
            const V4 u = y - hp2;
            const V4 band = hpA1 * hp1 + hpA2 * u;
            const V4 low = hp2 + hpA2 * hp1 + hpA3 * u;
            hp1 = 2 * band - hp1;
            hp2 = 2 * low - hp2;
            // What is left after taking the band and low parts from the input is the high-pass
            // output.
            const V4 h2 = y - wurzel2 * band - low;
            y = y + (h2 - y) * hpAn;
        }
        return y;
    }

    // Has to follow the last frame, or the next step would go on from old states. For the sweep
    // filters lanes 0 and 2 are enough, as each channel's two lanes are equal.
    void zurueck(Streifen& st) const noexcept {
        for (std::size_t g = 0; g < 6; ++g) {
            const auto q = lanes(f[g]);
            for (std::size_t i = 0; i < 4; ++i) {
                q[i]->z1 = z1[g][i];
                q[i]->z2 = z2[g][i];
            }
        }
        st.tpL = {tp1[0], tp2[0]};
        st.tpR = {tp1[2], tp2[2]};
        st.hpL = {hp1[0], hp2[0]};
        st.hpR = {hp1[2], hp2[2]};
    }
};

bool SPlayerMischer::beruhige(Streifen& st) noexcept {
    // Fed zeros, the filters do not always reach zero: their states can hover
    // just above the smallest normal float. Under 1e-30 (600 dB down) they are
    // set to zero.
    std::array<float*, 56> werte{};
    std::size_t n = 0;
    for (Paar* p : {&st.lo1, &st.lo2, &st.hi1a, &st.hi1b, &st.mi1, &st.mi2, &st.hi2, &st.hi3, &st.ap1,
                    &st.ap2, &st.ap3, &st.ap4})
        for (SBiquad* b : {&p->l, &p->r}) {
            werte[n++] = &b->z1;
            werte[n++] = &b->z2;
        }
    for (SVF* v : {&st.tpL, &st.tpR, &st.hpL, &st.hpR}) {
        werte[n++] = &v->ic1;
        werte[n++] = &v->ic2;
    }
    // All states are checked before any is cleared, so a filter still ringing is left as it is.
    // The negated comparison also returns false for NaN.
    for (float* w : werte)
        if (!(std::fabs(*w) < 1e-30f)) return false;
    for (float* w : werte)
        *w = 0.0f;
    return true;
}

// Runs one step of a deck through its strip and adds it to the mix at offset off. Targets are
// worked out once per step; the gains then ramp towards them frame by frame.
void SPlayerMischer::streifen(int d, int s, int off) noexcept {
    Streifen& st = streifen_[d];

    // 1. Channel gain.
    const float cf = cf_.load(std::memory_order_relaxed);
    float c;
    // The crossfader follows an equal-power curve, about 0.71 for each deck in the middle. With
    // beideVoll_ set, both decks get full gain close to the centre instead.
    if (beideVoll_.load(std::memory_order_relaxed) && std::fabs(cf - 0.5f) < 0.02f)
        c = 1.0f;
    else
        c = d == 0 ? std::cos(cf * pi / 2) : std::sin(cf * pi / 2);
    // During a transition the automation replaces the crossfader, while the channel fader keeps
    // its effect.
    if (autoAn_) c = autoGain_[d];
    const float kanal = kanalLaut_[d].load(std::memory_order_relaxed);
    const float gZiel = kanal * c;

    // 2. Band levels.
    float bass =
        kill_[3 * d].load(std::memory_order_relaxed) ? -60.0f : eq_[3 * d].load(std::memory_order_relaxed);
    float mitte = kill_[3 * d + 1].load(std::memory_order_relaxed)
                      ? -60.0f
                      : eq_[3 * d + 1].load(std::memory_order_relaxed);
    float hoehe = kill_[3 * d + 2].load(std::memory_order_relaxed)
                      ? -60.0f
                      : eq_[3 * d + 2].load(std::memory_order_relaxed);
    // Automix offsets add to the hand-set levels in dB, with a floor at the kill level: -24 and
    // -40 give -60, not -64.
    if (autoAn_) {
        bass = std::max(bass + autoBass_[d], -60.0f);
        mitte = std::max(mitte + autoMitte_[d], -60.0f);
        hoehe = std::max(hoehe + autoHoehe_[d], -60.0f);
    }

    // 3. Filter targets, with a dead zone of ±0.02 around the centre.
    const float f = filterReg_[d].load(std::memory_order_relaxed);
    float tpZiel = 20000, hpZiel = 20;
    // Just outside the dead zone t is near 0, so the cut-off leaves its open end without a jump.
    // Fully left gives 20000 × 0.006 = 120 Hz, fully right 20 × 150 = 3000 Hz.
    if (f < -0.02f) {
        const float t = std::min((-0.02f - f) / 0.98f, 1.0f);
        tpZiel = 20000.0f * std::pow(0.006f, t);
    } else if (f > 0.02f) {
        const float t = std::min((f - 0.02f) / 0.98f, 1.0f);
        hpZiel = 20.0f * std::pow(150.0f, t);
    }
    // Hand and automation do not add up: the stricter cut-off wins. A 0 from the automation means
    // it sets no filter.
    if (autoAn_) {
        if (autoTP_[d] > 0 && autoTP_[d] < tpZiel) tpZiel = autoTP_[d];
        if (autoHP_[d] > 0 && autoHP_[d] > hpZiel) hpZiel = autoHP_[d];
    }

    // 4. Display values.
    anz_[5 * d].store(bass, std::memory_order_relaxed);
    anz_[5 * d + 1].store(mitte, std::memory_order_relaxed);
    anz_[5 * d + 2].store(hoehe, std::memory_order_relaxed);
    // Turns the cut-off back into a control position from -1 to 1. The divisors are the logarithms
    // of the full sweeps, log10(20000 / 120) and log10(3000 / 20). If both filters are active, the
    // low-pass is shown.
    float lage = 0;
    if (tpZiel < 19000.0f)
        lage = -std::min(std::log10(20000.0f / std::max(tpZiel, 120.0f)) / 2.2218487f, 1.0f);
    else if (hpZiel > 25.0f)
        lage = std::min(std::log10(hpZiel / 20.0f) / 2.1760912f, 1.0f);
    anz_[5 * d + 3].store(lage, std::memory_order_relaxed);
    anz_[5 * d + 4].store(autoAn_ ? kanal * std::min(autoGain_[d], 1.0f) : kanal, std::memory_order_relaxed);

    // 5. Cut-offs glide by at most a factor of 1.06 per step.
    {
        // A full sweep from 20000 down to 120 Hz takes about 88 steps.
        const float neu = st.tpHz * std::clamp(tpZiel / st.tpHz, 0.9433963f, 1.06f);
        if (neu != st.tpHz) {
            // Near the open end the cut-off snaps to exactly 20000. From then on neu equals the
            // stored value, and the coefficients are not computed again in every step.
            st.tpHz = tpZiel >= 20000.0f && neu >= 19000.0f ? 20000.0f : neu;
            st.tpK = svf(st.tpHz);
        }
        const float neuH = st.hpHz * std::clamp(hpZiel / st.hpHz, 0.9433963f, 1.06f);
        if (neuH != st.hpHz) {
            st.hpHz = hpZiel <= 20.0f && neuH <= 25.0f ? 20.0f : neuH;
            st.hpK = svf(st.hpHz);
        }
    }

    // 7. Band gains and engage targets.
    const float gb = linear(bass), gm = linear(mitte), gh = linear(hoehe);
    // These limits match the snapping above, so a filter on its way back is faded out as it
    // reaches its open end.
    const float tpAnZiel = st.tpHz < 19000.0f ? 1.0f : 0.0f;
    const float hpAnZiel = st.hpHz > 25.0f ? 1.0f : 0.0f;

    // 8. Per frame, every gain moves linearly to arrive on the step's last frame.
    const float inv = 1.0f / static_cast<float>(s);
    const float dG = (gZiel - st.gain) * inv, dB = (gb - st.gBass) * inv, dM = (gm - st.gMitte) * inv,
                dH = (gh - st.gHoehe) * inv, dTp = (tpAnZiel - st.tpAn) * inv,
                dHp = (hpAnZiel - st.hpAn) * inv;
    // The pre-listen signal is taken after the band levels and filter but before the gain, so a
    // deck can be heard with its fader down.
    const bool cue = cueDeck_.load(std::memory_order_relaxed) == d;
    // A muted pre-listen deck becomes audible in the mix again while a transition is running.
    const bool stumm = cue && cueStumm_.load(std::memory_order_relaxed) && !autoAn_;
    const float* xl = dl_[d].data();
    const float* xr = dr_[d].data();
    float spitze = 0;
    const auto null = [](float x) { return x == 0.0f; };
    const bool still = std::all_of(xl, xl + s, null) && std::all_of(xr, xr + s, null);
    // A silent deck whose filters have come to rest is skipped. The pre-listen deck is not,
    // because its ring needs frames even when they are silent.
    if (!(still && st.ruht && !cue)) {
        StreifenWelle w(st);
        for (int j = 0; j < s; ++j) {
            const float k = static_cast<float>(j + 1);
            const float G = st.gain + k * dG;
            const float b = st.gBass + k * dB, mi = st.gMitte + k * dM, h = st.gHoehe + k * dH;
            const float tpAn = st.tpAn + k * dTp, hpAn = st.hpAn + k * dHp;
            const V4 y = w.frame(xl[j], xr[j], b, mi, h, tpAn, hpAn);
            const float yl = y[0], yr = y[2];
            if (cue) cueRing_.schreibe(yl, yr);
            if (!stumm) {
                ml_[off + j] += yl * G;
                mr_[off + j] += yr * G;
                spitze = std::max({spitze, std::fabs(yl * G), std::fabs(yr * G)});
            }
        }
        w.zurueck(st);
    }

    // beruhige() is called only after a silent step, as it clears states that would still matter
    // under music.
    st.ruht = still && beruhige(st);

    // 9. The targets become the stored values.
    st.gain = gZiel;
    st.gBass = gb;
    st.gMitte = gm;
    st.gHoehe = gh;
    st.tpAn = tpAnZiel;
    st.hpAn = hpAnZiel;
    const float alt = spitze_[d].load(std::memory_order_relaxed);
    // The peak jumps up at once and falls by 1.5 % per step.
    spitze_[d].store(std::max(spitze, alt * 0.985f), std::memory_order_relaxed);
}

// ------------------------------------------------------------ transitions

void SPlayerMischer::autoZuruecksetzen() noexcept {
    autoAn_ = false;
    autoGain_ = {1, 1};
    autoBass_ = {0, 0};
    autoTP_ = {0, 0};
    autoHP_ = {0, 0};
    autoMitte_ = {0, 0};
    autoHoehe_ = {0, 0};
}

// Bass is assigned here and added to by fortschritt() afterwards, so this must run first in each
// step or the offsets would pile up. Mids and highs are left for fortschritt() to set.
void SPlayerMischer::setzeAuto(int d, const SMixZustand& z) noexcept {
    autoGain_[d] = static_cast<float>(z.lautstaerke);
    autoBass_[d] = static_cast<float>(z.bassDB);
    autoTP_[d] = z.tiefpassHz ? static_cast<float>(*z.tiefpassHz) : 0.0f;
    autoHP_[d] = z.hochpassHz ? static_cast<float>(*z.hochpassHz) : 0.0f;
}

// Runs in every quiet step. It keeps the leading deck up to date and starts a transition when one
// is wished for, or when automix is on and the music is nearing its end.
void SPlayerMischer::startPruefung() noexcept {
    autoAn_ = false;
    setzeStatus(SPlayerMischStatus::ruhig());
    const bool aSp = a_.spielt(), bSp = b_.spielt();
    const float cf = cf_.load(std::memory_order_relaxed);
    int fuehrend;
    // With both decks playing, the side of the crossfader decides; otherwise the one that plays
    // leads. With none playing, a pending wish is dropped so that it does not fire later.
    if ((!aSp && bSp) || (aSp && bSp && cf >= 0.5f))
        fuehrend = 1;
    else if (aSp)
        fuehrend = 0;
    else {
        uebergangWunsch_.store(false, std::memory_order_relaxed);
        return;
    }
    fuehrend_.store(fuehrend, std::memory_order_relaxed);
    // The acquire load makes the planned positions stored before the wish visible.
    const bool wunsch = uebergangWunsch_.load(std::memory_order_acquire);
    if (!automixAn_.load(std::memory_order_relaxed) && !wunsch) return;

    SPlayerDeck& L = deck(fuehrend);
    SPlayerDeck& O = deck(1 - fuehrend);
    const SPlayerTitel* lt = L.audioTitel();
    const SPlayerTitel* ot = O.audioTitel();
    // A free deck still holds the track it played out: never mixed into again.
    if (!lt || !ot || O.spielt() || L.zuEnde() || frei_[1 - fuehrend].load(std::memory_order_acquire)) {
        uebergangWunsch_.store(false, std::memory_order_relaxed);
        return;
    }
    const double pos = L.position();
    const bool sicher =
        lt->hatRaster() && ot->hatRaster() && lt->sicherheit >= 0.5f && ot->sicherheit >= 0.5f;
    // The beat length in track frames. Without a grid a beat counts as half a second, so beat
    // counts still give a sensible duration.
    const double P = lt->hatRaster() ? lt->periode : fs_ * 0.5;
    const auto N = static_cast<double>(automixSchlaege_.load(std::memory_order_relaxed));
    const double vor = vorlauf_.load(std::memory_order_relaxed);
    const double V = vor * P;
    // Tells startVorbereitet() whether the planned entry and the incoming deck's position count.
    manuellerStart_ = wunsch;

    if (wunsch) {
        const double planA = planStartA_.load(std::memory_order_relaxed);
        double start;
        // A planned start counts only from half a beat ahead up to eight beats beyond the lead
        // time.
        if (lt->hatRaster() && pos + 0.5 * P <= planA && planA <= pos + (vor + 8) * P) {
            start = planA;
        } else if (!lt->hatRaster()) {
            start = pos + V;
        } else {
            double e = static_cast<double>(lt->eins);
            const double planB = planStartB_.load(std::memory_order_relaxed);
            // The incoming deck was moved by hand, more than 0.75 s from its cue. Its beat within
            // the bar shifts the start: if it stands two beats after a bar line, the start falls
            // two beats after one as well, and the bars of both tracks coincide.
            if (planB < 0 && ot->hatRaster() && ot->periode > 0 &&
                std::fabs(O.position() - O.cuePosition()) > 0.75 * fs_) {
                const auto k =
                    static_cast<std::int64_t>(rundeWeg((O.position() - ot->anker) / ot->periode)) - ot->eins;
                e += static_cast<double>(k % 4);
            }
            // The first bar line that leaves the full lead time. With anchor 0, e = 0, a beat of
            // 22050, position 100000 and four beats of lead, 188200 lies 8.5 beats in, so the
            // start is beat 12, at 264600.
            start = (std::ceil(((pos + V - lt->anker) / P - e) / 4) * 4 + e) * P + lt->anker;
        }
        uebergangWunsch_.store(false, std::memory_order_relaxed);
        startVorbereitet(fuehrend, 1 - fuehrend, start, sicher, P, N);
        return;
    }

    // Without a grid the remaining time is counted in seconds: N beats of half a second plus two,
    // so 10 s for 16 beats.
    if (!lt->hatRaster()) {
        const double rest = (static_cast<double>(lt->musikEnde) - pos) / (L.tempoIst() * fs_);
        if (rest <= N * 0.5 + 2) startVorbereitet(fuehrend, 1 - fuehrend, pos + V, sicher, P, N);
        return;
    }
    // Counts N beats back from the beat nearest to the end of the music and acts once that point
    // is within the lead time.
    const double endSchlag = rundeWeg((static_cast<double>(lt->musikEnde) - lt->anker) / P);
    double start = (endSchlag - N) * P + lt->anker;
    if ((start - pos) / P <= vor) {
        // Too late for that point, for instance after a jump towards the end: the next beat that
        // still leaves the lead time is taken.
        if (start < pos + V) start = std::ceil((pos + V - lt->anker) / P) * P + lt->anker;
        uebergangWunsch_.store(false, std::memory_order_relaxed);
        startVorbereitet(fuehrend, 1 - fuehrend, start, sicher, P, N);
    }
}

// Fixes everything the transition needs: length, loop, entry and tempo lock. n may shrink on the
// way, from either track running short.
void SPlayerMischer::startVorbereitet(int lead, int other, double start, bool sicher, double P,
                                      double n) noexcept {
    SPlayerDeck& L = deck(lead);
    SPlayerDeck& O = deck(other);
    const SPlayerTitel* lt = L.audioTitel();
    const SPlayerTitel* ot = O.audioTitel();
    if (!lt || !ot) return;

    // Loop the last two bars when the music would run out a beat early.
    double E = lt->musikEnde >= 1 ? static_cast<double>(lt->musikEnde) : static_cast<double>(lt->frames);
    E = std::min(E, static_cast<double>(lt->frames));
    bool schleife = false;
    if (lt->hatRaster() && start + n * P > E + P) {
        const double eins = static_cast<double>(lt->eins);
        // The last bar line at or before the end. If the music ends at beat 100.5, with the bars
        // counted from beat 0, the loop runs from beat 92 to 100.
        const double taktEnde = (std::floor(((E - lt->anker) / P - eins) / 4) * 4 + eins) * P + lt->anker;
        const double schleifenStart = taktEnde - 8 * P;
        // The loop must begin inside the track, and the deck must still be more than a beat before
        // its end.
        if (schleifenStart > 0 && L.position() < taktEnde - P) {
            L.audioSchleife(schleifenStart, taktEnde);
            schleife = true;
        }
    }
    const double verfuegbar = (static_cast<double>(lt->frames) - start) / P;
    // Without a loop the transition cannot outlast the file; two beats are the minimum.
    if (!schleife && n > verfuegbar) n = std::max(std::floor(verfuegbar), 2.0);

    // Entry of the incoming track.
    std::optional<double> eintritt;
    // The entry is the planned one, or else the beat nearest to where the deck was moved by hand.
    // A deck still near its cue, or an automatic transition, enters at the track's own entry beat,
    // or at 0 without a grid.
    if (manuellerStart_) {
        const double planB = planStartB_.load(std::memory_order_relaxed);
        if (planB >= 0) {
            eintritt = planB;
        } else if (std::fabs(O.position() - O.cuePosition()) > 0.75 * fs_) {
            double p = O.position();
            if (ot->hatRaster() && ot->periode > 0)
                p = ot->anker + rundeWeg((p - ot->anker) / ot->periode) * ot->periode;
            eintritt = std::max(p, 0.0);
        }
    }
    const double einstieg =
        eintritt ? *eintritt : (ot->hatRaster() ? ot->schlagLage(ot->einstiegSchlag) : 0.0);

    // The wish and its plans are used up here, after their last reading, so that the next
    // transition does not take them over.
    manuellerStart_ = false;
    planStartA_.store(-1, std::memory_order_relaxed);
    planStartB_.store(-1, std::memory_order_relaxed);
    Bericht bericht;
    bool sperre = false;
    double oktave = 1, faktorAb = 1;
    if (!sicher) {
        kopiereText(bericht.hinweis, keinSichererTakt);
    } else {
        bericht.abgleich = abgleichFuer(lt->bpm, ot->bpm);
        // If the tempos cannot be matched, the transition still runs, but without a lock and with
        // the reason as its hint.
        if (!bericht.abgleich.moeglich) {
            bericht.hinweis = bericht.abgleich.hinweis;
        } else {
            sperre = true;
            faktorAb = bericht.abgleich.faktorAbgehend;
            oktave = bericht.abgleich.periodenFaktor;
            if (bericht.abgleich.halbDoppelt) bericht.hinweis = bericht.abgleich.hinweis;
        }
    }
    bericht_.schreibe(bericht);

    // At most half the music the incoming track has after its entry: a short
    // one would otherwise end before, or as, it is handed over.
    {
        const double ende =
            ot->musikEnde >= 1 ? std::min(static_cast<double>(ot->musikEnde), static_cast<double>(ot->frames))
                               : static_cast<double>(ot->frames);
        // How far the incoming track moves per beat of the transition, in its own frames. Under a
        // lock that is its own period times the octave factor.
        const double jeSchlag = sperre ? oktave * ot->periode : P;
        const double start = std::max(einstieg, 0.0);
        if (jeSchlag > 0) {
            // With 40 beats left after the entry, the transition gets at most 20.
            const double reicht = (ende - start) / jeSchlag / 2;
            if (n > reicht) n = std::max(std::floor(reicht), 2.0);
        }
    }

    SMixArt art = automixArt_.load(std::memory_order_relaxed);
    // fortschritt() hands the curves an empty SMixStimmenPlan, so this style is run as a plain
    // crossfade.
    if (art == SMixArt::stimmen) art = SMixArt::ueberblenden;
    letzteSchlaege_.store(static_cast<std::int64_t>(n), std::memory_order_relaxed);

    bool oStartet = false;
    if (sperre) {
        const double dauer = (start - L.position()) / (fs_ * std::max(L.tempoIst(), 0.5));
        // The outgoing deck glides to its matched tempo by the start point, over at least 0.2 s.
        L.audioTempoGleite(faktorAb, std::max(dauer, 0.2));
        // The incoming deck starts now, unheard, as many of its beats before the entry as fit into
        // the lead time, so that it reaches the entry just as the transition begins. That position
        // can lie below 0.
        const double b = (start - L.position()) / P * oktave;
        O.audioStart(einstieg - b * ot->periode, L.audioBpmWirksam() * oktave / ot->bpm);
        oStartet = true;
    }

    lauf_ = Lauf{lead, other, start, n, P, sperre, oktave, oStartet, art, einstieg};
    phase_ = Phase::vorlauf;
    autoAn_ = true;
    autoBass_ = {0, 0};
    autoTP_ = {0, 0};
    autoHP_ = {0, 0};
    autoMitte_ = {0, 0};
    autoHoehe_ = {0, 0};
    autoGain_[lead] = 1;
    // Keeps the early-started deck silent through the lead-in.
    autoGain_[other] = 0;
    setzeStatus(SPlayerMischStatus::vorlauf((start - L.position()) / P));
    // The decks are rendered right after this, so the first step already needs its tempo and
    // automation.
    fortschritt();
}

// Runs once per step while a transition is active; x is the position in beats, negative during the
// lead-in. All automation is derived afresh from x, so it follows the outgoing deck and not the
// clock.
void SPlayerMischer::fortschritt() noexcept {
    SPlayerDeck& L = deck(lauf_.lead);
    SPlayerDeck& O = deck(lauf_.other);
    const SPlayerTitel* lt = L.audioTitel();
    const SPlayerTitel* ot = O.audioTitel();
    if (!lt || !ot) {
        beende();
        return;
    }
    // A loop throws the position back, so completed rounds are added: after two rounds of eight
    // beats, a deck four beats before the start point stands at x = 12.
    const double x =
        (static_cast<double>(L.schleifenRunden()) * L.schleifenLaenge() + L.position() - lauf_.startA) /
        lauf_.periode;

    if (x < 0) {
        if (!L.spielt()) {
            // The outgoing deck stopped before the start: abandoned.
            a_.audioSchleifeAus();
            b_.audioSchleifeAus();
            if (O.spielt()) O.audioHalt();
            L.audioTempoGleite(1.0, 2.0);
            autoZuruecksetzen();
            uebergangWunsch_.store(false, std::memory_order_relaxed);
            phase_ = Phase::ruhig;
            setzeStatus(SPlayerMischStatus::ruhig());
            return;
        }
        // Set on each step, so a leading deck moved back before the start returns to the lead-in.
        phase_ = Phase::vorlauf;
        setzeStatus(SPlayerMischStatus::vorlauf(-x));
        reglerLage_.store(static_cast<float>(lauf_.lead), std::memory_order_relaxed);
    } else if (phase_ == Phase::vorlauf) {
        phase_ = Phase::laeuft;
        startPosition_.store(L.position(), std::memory_order_relaxed);
        // How late the first step past the start came, converted from beats through track frames
        // to milliseconds of output.
        startFehlerMs_.store(lt->hatRaster() ? x * lauf_.periode / (fs_ * std::max(L.tempoIst(), 0.5)) * 1000
                                             : 0.0,
                             std::memory_order_relaxed);
        // Without a lock the incoming deck starts only here, at its own tempo.
        if (!lauf_.oStartet) {
            O.audioStart(lauf_.eintritt.value_or(0.0), 1.0);
            lauf_.oStartet = true;
        }
    }

    // The incoming deck follows the outgoing deck's tempo and nudges its phase.
    if (lauf_.sicher && lauf_.oStartet) {
        double c = 0;
        // Beats coincide one to one only without an octave factor, so only then are the phases
        // compared.
        if (lauf_.oktave == 1) {
            const auto fo = O.audioSchlagPhase();
            const auto fl = L.audioSchlagPhase();
            if (fo && fl) {
                double f = *fo - *fl;
                // Wraps the difference to at most half a beat: phases 0.95 and 0.05 give 0.9 and
                // then -0.1, meaning the incoming deck lags. c reaches its limit of -0.003 and the
                // deck runs 0.3 % faster until it catches up.
                f -= rundeWeg(f);
                c = std::clamp(0.5 * f, -0.003, 0.003);
                phasenFehlerMs_.store(L.audioSchlagLaengeAusgabe() * f / fs_ * 1000,
                                      std::memory_order_relaxed);
            }
        }
        // Set anew in every step, so the incoming deck also follows the outgoing one while that is
        // still gliding.
        O.audioTempo((1 - c) * L.audioBpmWirksam() * lauf_.oktave / ot->bpm);
    }
    if (x < 0) return;

    // An incoming track that ended in the middle has nothing left to hand over.
    if (x >= lauf_.n || L.zuEnde() || !L.spielt() || (lauf_.oStartet && O.zuEnde())) {
        beende();
        return;
    }
    const SMixKurven::Paar paar = SMixKurven::berechne(lauf_.art, SMixStimmenPlan{}, x, lauf_.n);
    setzeStatus(SPlayerMischStatus::uebergang(std::min(x / lauf_.n, 1.0)));
    reglerLage_.store(
        static_cast<float>(lauf_.lead + (lauf_.other - lauf_.lead) * SMixKurven::glatt(x / lauf_.n)),
        std::memory_order_relaxed);
    // These two assignments must come before the additions to the bass below.
    setzeAuto(lauf_.lead, paar.ab);
    setzeAuto(lauf_.other, paar.an);
    const auto gr =
        SDJHaende::griffe(x / lauf_.n, lauf_.n, lauf_.art == SMixArt::ueberblenden && lauf_.sicher);
    autoBass_[lauf_.lead] += gr.alt.bass;
    autoBass_[lauf_.other] += gr.neu.bass;
    autoMitte_[lauf_.lead] = gr.alt.mitten;
    autoMitte_[lauf_.other] = gr.neu.mitten;
    autoHoehe_[lauf_.lead] = gr.alt.hoehen;
    autoHoehe_[lauf_.other] = gr.neu.hoehen;
}

// Ends a transition in one of two ways: with a handover, or, if the incoming deck is not playing,
// by leaving the leading deck as it is and returning it to its own tempo.
void SPlayerMischer::beende() noexcept {
    a_.audioSchleifeAus();
    b_.audioSchleifeAus();
    SPlayerDeck& L = deck(lauf_.lead);
    SPlayerDeck& O = deck(lauf_.other);
    if (!O.spielt()) {
        L.audioTempoGleite(1.0, 2.0);
        autoZuruecksetzen();
        phase_ = Phase::ruhig;
        setzeStatus(SPlayerMischStatus::ruhig());
        return;
    }
    L.audioHalt();
    O.audioTempoGleite(1.0, ruecklauf_.load(std::memory_order_relaxed));
    fuehrend_.store(lauf_.other, std::memory_order_relaxed);
    // The crossfader takes over again once the automation is off, so it has to stand on the new
    // deck's side; otherwise the gain would jump back to the deck just stopped.
    cf_.store(static_cast<float>(lauf_.other), std::memory_order_relaxed);
    // The title is stored before the flag, whose release store makes it visible to wartung().
    // There it shows whether another track has been loaded by hand since.
    freiTitel_[lauf_.lead].store(L.audioTitel(), std::memory_order_relaxed);
    frei_[lauf_.lead].store(true, std::memory_order_release);
    autoZuruecksetzen();
    phase_ = Phase::ruhig;
    setzeStatus(SPlayerMischStatus::ruhig());
    // Counts completed handovers; the early return above does not reach it.
    uebergaenge_.fetch_add(1, std::memory_order_relaxed);
}
