#include "main/klang/SoundKette.h"

#include "main/einstellungen/SEQVoreinstellung.h"
#include "main/klang/SBetrag.h"
#include "main/klang/SEffekt.h"
#include "main/klang/SEffektFabrik.h"
#include "main/klang/SKeineDenormalen.h"
#include "main/klang/SMixDienste.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// Zeroes both samples of every frame that holds a non-finite value; returns the peak.
float bewache(float* l, float* r, int m) noexcept {
    std::uint32_t g = SBetrag::groesster(l, r, m);
    if (g >= SBetrag::unendlich) {
        for (int i = 0; i < m; ++i)
            if (!std::isfinite(l[i]) || !std::isfinite(r[i])) {
                l[i] = 0.0f;
                r[i] = 0.0f;
            }
        g = SBetrag::groesster(l, r, m);
    }
    return std::bit_cast<float>(g);
}

} // namespace

SoundKette::SoundKette(float fs, float begrenzerDecke, double vorausMs)
    : fs_(fs), begrenzer2_(static_cast<double>(fs), static_cast<double>(begrenzerDecke), vorausMs),
      puffer_(new float[2 * maxBloecke]()), wl_(new float[maxBloecke]()), wr_(new float[maxBloecke]()),
      trockenL_(new float[maxBloecke]()), trockenR_(new float[maxBloecke]()),
      nassSchritt_(1.0f / std::max(0.015f * fs, 16.0f)), taktTeiler_(maxBloecke) {
    for (int j = 0; j < spektrumBaender; ++j) {
        const float f = std::min(40.0f * std::exp2(static_cast<float>(j) / 2.0f), 0.45f * fs);
        analyse_[static_cast<std::size_t>(j)].k = SFilter::bandpass(f, 4.2f, fs);
    }
    setze(SEinstellung());
}

SoundKette::~SoundKette() {
    // The audio side has stopped: every state left is the main side's to free.
    aufraeumen();
    delete postfach_.exchange(nullptr, std::memory_order_acquire);
    delete aktiv_;
    delete ausgehend_;
}

void SoundKette::aufraeumen() noexcept {
    while (Stand* s = rueckweg_.nimm())
        delete s;
}

float SoundKette::spektrum(int band) const noexcept {
    spektrumGelesen_.store(frames_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    if (band < 0 || band >= spektrumBaender) return 0.0f;
    return spektrum_[static_cast<std::size_t>(band)].load(std::memory_order_relaxed);
}

std::array<float, SoundKette::spektrumBaender> SoundKette::spektrumKopie() const noexcept {
    std::array<float, spektrumBaender> a{};
    for (int j = 0; j < spektrumBaender; ++j)
        a[static_cast<std::size_t>(j)] = spektrum(j);
    return a;
}

std::vector<std::shared_ptr<SEffekt>> SoundKette::effekteFuerPruefung() const {
    std::vector<std::shared_ptr<SEffekt>> v;
    v.reserve(effekte_.size());
    for (const auto& e : effekte_)
        v.push_back(e.objekt);
    return v;
}

void SoundKette::setze(const SEinstellung& eingabe) {
    // A stray NaN or out-of-range value would otherwise poison the filter
    // states or invert a channel for good.
    const SEinstellung e = eingabe.bereinigt();

    aufnahmeKanal_.store(e.effekte.empty() ? -1 : SMixTaktAblage::kanal(e.effekte.front().auName),
                         std::memory_order_relaxed);

    auto stand = std::make_unique<Stand>();
    Stand& s = *stand;

    // Equaliser and shelf designs.
    std::array<int, 10> baender{};
    int anzahl = 0;
    const auto& mitten = SEQVoreinstellung::baender();
    for (int b = 0; b < 10; ++b) {
        const float g = e.eq[static_cast<std::size_t>(b)];
        if (e.eqAn && std::fabs(g) > 0.05f) {
            baender[static_cast<std::size_t>(anzahl++)] = b;
            s.ziel[static_cast<std::size_t>(b)] =
                SFilter::peak(mitten[static_cast<std::size_t>(b)], 1.41f, g, fs_);
        }
    }
    const SFilter::K bass = SFilter::tiefRegal(100.0f, e.bass, fs_);
    const SFilter::K hoehen = SFilter::hochRegal(8000.0f, e.hoehen, fs_);
    const bool bassAn = std::fabs(e.bass) > 0.05f;
    const bool hoehenAn = std::fabs(e.hoehen) > 0.05f;
    if (bassAn || hoehenAn) {
        s.ziel[10] = bass;
        s.ziel[11] = hoehen;
    }

    // Automatic pre-gain: lower the input by the largest boost of the curve.
    if (autoVorverstaerkung.load(std::memory_order_relaxed) && (anzahl > 0 || bassAn || hoehenAn)) {
        float m = 0.0f;
        for (int k = 0; k < 96; ++k) {
            const float f = 20.0f * std::pow(1000.0f, static_cast<float>(k) / 95.0f);
            if (f > 0.45f * fs_) break;
            float summe = 0.0f;
            for (int i = 0; i < anzahl; ++i)
                summe += SFilter::betragDB(
                    s.ziel[static_cast<std::size_t>(baender[static_cast<std::size_t>(i)])], f, fs_);
            if (bassAn) summe += SFilter::betragDB(bass, f, fs_);
            if (hoehenAn) summe += SFilter::betragDB(hoehen, f, fs_);
            m = std::max(m, summe);
        }
        if (m > 0.05f) s.vorZiel = std::pow(10.0f, -m / 20.0f);
    }

    // Effect objects: reuse those whose entry kept its id and kind. A new
    // object is set up here, before the audio side can see it; a reused one
    // only notes its parameters, which the audio side takes over when it
    // picks up this state (the switch is an atomic flag).
    std::vector<Eintrag> neu;
    neu.reserve(e.effekte.size());
    s.werte.reserve(e.effekte.size());
    s.laufend.reserve(e.effekte.size());
    s.halter.reserve(e.effekte.size());
    for (const auto& eintrag : e.effekte) {
        const SEffekt::Parameter p = SEffekt::begrenzt(eintrag.p);
        std::shared_ptr<SEffekt> objekt;
        for (const auto& alt : effekte_) {
            if (alt.id == eintrag.id && alt.art == eintrag.art) {
                objekt = alt.objekt;
                break;
            }
        }
        if (objekt) {
            objekt->vormerken(p);
        } else {
            objekt = SEffektFabrik::neu(eintrag, fs_);
            objekt->setzeKettenKennung(this);
            objekt->setzeKettenBlock(&block_);
            objekt->setzeTaktTeiler(&taktTeiler_);
            objekt->setzeMarke(eintrag.auName);
            objekt->setze(p);
            SMixDehnerRegister::melde(objekt);
        }
        objekt->setzeAn(eintrag.an);
        SEffekt* o = objekt.get();
        s.werte.push_back({o, p});
        if (eintrag.an || o->immerLaufen() || o->blendetEin()) {
            s.laufend.push_back(o);
            s.latenz = std::min(s.latenz + std::max(o->latenz(), 0), static_cast<int>(0.05f * fs_));
        }
        s.halter.push_back(objekt);
        neu.push_back({eintrag.id, eintrag.art, std::move(objekt)});
    }

    s.gainZiel = e.stumm ? 0.0f
                         : std::pow(e.lautstaerke, kurvenExponent.load(std::memory_order_relaxed)) *
                               static_cast<float>(e.verstaerkung);
    s.balL = e.balance > 0.0f ? 1.0f - e.balance : 1.0f;
    s.balR = e.balance < 0.0f ? 1.0f + e.balance : 1.0f;
    s.begrenzer = e.begrenzer;

    plan_ = e;
    effekte_.swap(neu);

    // States the audio side has given back, then the post: a state still in
    // the mailbox was never taken and goes straight away.
    aufraeumen();
    neuester_ = stand.get();
    delete postfach_.exchange(stand.release(), std::memory_order_acq_rel);
}

void SoundKette::uebernimm(const Stand& s) noexcept {
    for (const auto& w : s.werte)
        if (w.objekt->pWirksam() != w.p) w.objekt->uebernimm(w.p);
    // A chain that has not played yet starts at its setting: a ramp from
    // unity would play its first block louder than set (a new route of a
    // program that is turned down would start with a burst).
    if (!gelaufen_) {
        for (std::size_t j = 0; j < stufen; ++j)
            stufeL_[j].k = stufeR_[j].k = s.ziel[j];
        gain_ = s.gainZiel;
        balL_ = s.balL;
        balR_ = s.balR;
        vor_ = s.vorZiel;
        gelaufen_ = true;
    }
}

void SoundKette::bearbeite(float* l, float* r, int n) noexcept {
    const int m = std::clamp(n, 0, maxBloecke);
    SKeineDenormalen ftz;
    // The newest setting, if one came: one exchange, nothing to wait for.
    Stand* abgeloest = nullptr;
    if (postfach_.load(std::memory_order_relaxed) != nullptr && !rueckweg_.voll()) {
        if (Stand* neu = postfach_.exchange(nullptr, std::memory_order_acq_rel)) {
            abgeloest = aktiv_;
            aktiv_ = neu;
            uebernimm(*neu);
        }
    }
    if (!aktiv_) return; // the constructor posts a state; never taken only if the return path were full
    const Stand& s = *aktiv_;
    // A changed list of running effects (one added, removed, moved, or a
    // plain one switched) would jump: the effects' states belong to the old
    // order. The old list plays on, fading to the dry sound over 15 ms; then
    // the newest list fades in from it.
    if (abgeloest) {
        if (ausgehend_ == nullptr && abgeloest->laufend != s.laufend) {
            if (abgeloest->laufend.empty() || nass_ == 0.0f) {
                nass_ = 0.0f; // the old list sounds like the dry input already
                halten_ = s.latenz;
            } else {
                ausgehend_ = abgeloest; // kept until it has faded out
                abgeloest = nullptr;
            }
        }
        // Otherwise its list is the current one, or it never ran (a list
        // is fading out): it can go now.
        if (abgeloest) rueckweg_.gib(abgeloest);
    }
    block_.fetch_add(1, std::memory_order_relaxed);

    spitzeEin_.store(bewache(l, r, m), std::memory_order_relaxed);

    if (vor_ != 1.0f || s.vorZiel != 1.0f) {
        if (m > 0) {
            const float schritt = (s.vorZiel - vor_) / static_cast<float>(m);
            float g = vor_;
            for (int i = 0; i < m; ++i) {
                g += schritt;
                l[i] *= g;
                r[i] *= g;
            }
        }
        vor_ = s.vorZiel;
    }

    filtere(s, l, r, m);

    const std::vector<SEffekt*>& liste = ausgehend_ ? ausgehend_->laufend : s.laufend;
    const float nassZiel = ausgehend_ ? 0.0f : 1.0f;
    const bool blenden = nass_ != nassZiel || nassZiel != 1.0f;
    if (blenden && m > 0) {
        std::memcpy(trockenL_.get(), l, sizeof(float) * static_cast<std::size_t>(m));
        std::memcpy(trockenR_.get(), r, sizeof(float) * static_cast<std::size_t>(m));
    }
    for (SEffekt* effekt : liste) {
        if (effekt->blendetEin())
            effekt->prozessWeich(l, r, m, wl_.get(), wr_.get());
        else
            effekt->prozess(l, r, m);
    }
    if (blenden && m > 0) {
        const float schritt = nassZiel > nass_ ? nassSchritt_ : -nassSchritt_;
        float w = nass_;
        for (int i = 0; i < m; ++i) {
            // A look-ahead in the new list brings the change of its input
            // out later: the fade-in waits for it.
            if (nassZiel > 0.0f && halten_ > 0)
                --halten_;
            else
                w = std::clamp(w + schritt, 0.0f, 1.0f);
            const auto j = static_cast<std::size_t>(i);
            l[i] = trockenL_[j] + (l[i] - trockenL_[j]) * w;
            r[i] = trockenR_[j] + (r[i] - trockenR_[j]) * w;
        }
        nass_ = w;
    }
    // The old list has faded out: back to the main side, and the new one
    // comes in from the next block.
    if (ausgehend_ && nass_ == 0.0f && !rueckweg_.voll()) {
        rueckweg_.gib(ausgehend_);
        ausgehend_ = nullptr;
        halten_ = s.latenz;
    }

    // Volume and balance ramp to their targets over the block. Held still,
    // they are one factor per side: the same products as the ramp's (its
    // steps are exactly zero then), in a loop free of the ramp's chain of
    // additions, and none at all at unity.
    if (m > 0 && s.gainZiel == gain_ && s.balL == balL_ && s.balR == balR_) {
        const float fl = balL_ * gain_;
        const float fr = balR_ * gain_;
        if (fl != 1.0f || fr != 1.0f) {
            for (int i = 0; i < m; ++i) {
                l[i] = fl * l[i];
                r[i] = fr * r[i];
            }
        }
    } else if (m > 0) {
        const float teil = 1.0f / static_cast<float>(m);
        const float schritt = (s.gainZiel - gain_) * teil;
        const float schrittL = (s.balL - balL_) * teil;
        const float schrittR = (s.balR - balR_) * teil;
        float g = gain_, bl = balL_, br = balR_;
        for (int i = 0; i < m; ++i) {
            g += schritt;
            bl += schrittL;
            br += schrittR;
            l[i] = bl * g * l[i];
            r[i] = br * g * r[i];
        }
    }
    gain_ = s.gainZiel;
    balL_ = s.balL;
    balR_ = s.balR;

    if (s.begrenzer) {
        begrenzer2_.bearbeite(l, r, m);
    } else {
        for (int i = 0; i < m; ++i) {
            l[i] = std::clamp(l[i], -1.0f, 1.0f);
            r[i] = std::clamp(r[i], -1.0f, 1.0f);
        }
    }

    spitzeAus_.store(bewache(l, r, m), std::memory_order_relaxed);

    const int kanal = aufnahmeKanal_.load(std::memory_order_relaxed);
    if (kanal >= 0 && SMixRekorder::laeuft.load(std::memory_order_relaxed)) {
        if (SMixRekorder* rek = SMixRekorder::gemeinsam())
            rek->schreibe(kanal, l, r, m, SMixRekorder::uhr(), static_cast<int>(fs_));
    }

    const std::int64_t frames = frames_.load(std::memory_order_relaxed) + m;
    frames_.store(frames, std::memory_order_relaxed);
    if (spektrumAn_.load(std::memory_order_relaxed) &&
        frames - spektrumGelesen_.load(std::memory_order_relaxed) <= static_cast<std::int64_t>(fs_))
        analysiere(l, r, m);
}

namespace {

bool gleich(const SFilter::K& a, const SFilter::K& b) noexcept {
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

SFilter::K zwischen(const SFilter::K& a, const SFilter::K& b, float t) noexcept {
    return {a.b0 + (b.b0 - a.b0) * t, a.b1 + (b.b1 - a.b1) * t, a.b2 + (b.b2 - a.b2) * t,
            a.a1 + (b.a1 - a.a1) * t, a.a2 + (b.a2 - a.a2) * t};
}

} // namespace

void SoundKette::filtere(const Stand& s, float* l, float* r, int m) noexcept {
    // Equaliser and shelves sample by sample through every active section:
    // the sections' recursions are independent, so they overlap in the
    // pipeline; each section still sees its samples in order.
    const SFilter::K eins{};
    std::array<SBiquad*, stufen> links{};
    std::array<SBiquad*, stufen> rechts{};
    std::array<SFilter::K, stufen> von{};
    std::array<std::size_t, stufen> welche{};
    int anzahl = 0;
    bool wechsel = false;
    for (std::size_t j = 0; j < stufen; ++j) {
        const SFilter::K& jetzt = stufeL_[j].k;
        const SFilter::K& ziel = s.ziel[j];
        if (gleich(jetzt, eins) && gleich(ziel, eins)) continue;
        const auto a = static_cast<std::size_t>(anzahl++);
        links[a] = &stufeL_[j];
        rechts[a] = &stufeR_[j];
        von[a] = jetzt;
        welche[a] = j;
        wechsel = wechsel || !gleich(jetzt, ziel);
    }
    if (!wechsel || m <= 0) {
        SFilter::kaskadeStereo(links.data(), rechts.data(), anzahl, l, r, m);
        return;
    }
    // New designs: the coefficients move to them in steps of 4 frames over
    // the block while the sections keep their state, so the sound does not
    // jump. A stage moving to the identity has its state run out in the last
    // step and is left out from the next block on. Between two stable
    // designs the poles stay inside: the region of stable (a1, a2) is convex.
    const int teile = std::clamp(m / 4, 1, 64);
    int ab = 0;
    for (int t = 1; t <= teile; ++t) {
        const int bis = t == teile ? m : m * t / teile;
        const float anteil = static_cast<float>(t) / static_cast<float>(teile);
        for (int a = 0; a < anzahl; ++a) {
            const auto i = static_cast<std::size_t>(a);
            const SFilter::K k = t == teile ? s.ziel[welche[i]] : zwischen(von[i], s.ziel[welche[i]], anteil);
            links[i]->k = k;
            rechts[i]->k = k;
        }
        SFilter::kaskadeStereo(links.data(), rechts.data(), anzahl, l + ab, r + ab, bis - ab);
        ab = bis;
    }
    for (int a = 0; a < anzahl; ++a) {
        const auto i = static_cast<std::size_t>(a);
        if (!gleich(s.ziel[welche[i]], eins)) continue;
        links[i]->reset();
        rechts[i]->reset();
    }
}

void SoundKette::analysiere(const float* l, const float* r, int m) noexcept {
    // All 16 band-passes per sample: their recursions are independent and
    // overlap; each band still sees the same samples in the same order.
    std::array<float, spektrumBaender> b0{}, b1{}, b2{}, a1{}, a2{}, z1{}, z2{}, p{};
    for (std::size_t j = 0; j < spektrumBaender; ++j) {
        const SBiquad& s = analyse_[j];
        b0[j] = s.k.b0;
        b1[j] = s.k.b1;
        b2[j] = s.k.b2;
        a1[j] = s.k.a1;
        a2[j] = s.k.a2;
        z1[j] = s.z1;
        z2[j] = s.z2;
    }
    for (int k = 0; k < m; k += 2) {
        const float x = (l[k] + r[k]) * 0.5f;
        for (std::size_t j = 0; j < spektrumBaender; ++j) {
            const float y = b0[j] * x + z1[j];
            z1[j] = b1[j] * x - a1[j] * y + z2[j];
            z2[j] = b2[j] * x - a2[j] * y;
            p[j] = std::max(p[j], std::fabs(y));
        }
    }
    for (std::size_t j = 0; j < spektrumBaender; ++j) {
        analyse_[j].z1 = z1[j];
        analyse_[j].z2 = z2[j];
        const float pegel = std::min(std::pow(3.2f * p[j], 0.6f), 1.0f);
        float e = analyseHuellkurve_[j];
        e = e < pegel ? e + (pegel - e) * 0.7f : 0.86f * e;
        analyseHuellkurve_[j] = e;
        spektrum_[j].store(e, std::memory_order_relaxed);
    }
}
