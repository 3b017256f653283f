#include "main/klang/SoundKette.h"

#include "main/einstellungen/SEQVoreinstellung.h"
#include "main/klang/SEffekt.h"
#include "main/klang/SEffektFabrik.h"
#include "main/klang/SKeineDenormalen.h"
#include "main/klang/SMixDienste.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// Zeroes both samples of every frame that holds a non-finite value; returns the peak.
float bewache(float* l, float* r, int m) noexcept {
    float spitze = 0.0f;
    for (int i = 0; i < m; ++i) {
        if (!std::isfinite(l[i]) || !std::isfinite(r[i])) {
            l[i] = 0.0f;
            r[i] = 0.0f;
        }
        spitze = std::max(spitze, std::max(std::fabs(l[i]), std::fabs(r[i])));
    }
    return spitze;
}

} // namespace

SoundKette::SoundKette(float fs, float begrenzerDecke, double vorausMs)
    : fs_(fs), begrenzer2_(static_cast<double>(fs), static_cast<double>(begrenzerDecke), vorausMs),
      puffer_(new float[2 * maxBloecke]()), wl_(new float[maxBloecke]()), wr_(new float[maxBloecke]()) {
    for (int j = 0; j < spektrumBaender; ++j) {
        const float f = std::min(40.0f * std::exp2(static_cast<float>(j) / 2.0f), 0.45f * fs);
        analyse_[static_cast<std::size_t>(j)].k = SFilter::bandpass(f, 4.2f, fs);
    }
    setze(SEinstellung());
}

SoundKette::~SoundKette() = default;

float SoundKette::spektrum(int band) const noexcept {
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

    // Equaliser and shelf designs.
    std::array<SFilter::K, 10> entwurf{};
    std::array<int, 10> baender{};
    int anzahl = 0;
    const auto& mitten = SEQVoreinstellung::baender();
    for (int b = 0; b < 10; ++b) {
        const float g = e.eq[static_cast<std::size_t>(b)];
        if (e.eqAn && std::fabs(g) > 0.05f) {
            baender[static_cast<std::size_t>(anzahl++)] = b;
            entwurf[static_cast<std::size_t>(b)] =
                SFilter::peak(mitten[static_cast<std::size_t>(b)], 1.41f, g, fs_);
        }
    }
    const SFilter::K bass = SFilter::tiefRegal(100.0f, e.bass, fs_);
    const SFilter::K hoehen = SFilter::hochRegal(8000.0f, e.hoehen, fs_);
    const bool bassAn = std::fabs(e.bass) > 0.05f;
    const bool hoehenAn = std::fabs(e.hoehen) > 0.05f;

    // Automatic pre-gain: lower the input by the largest boost of the curve.
    float v = 1.0f;
    if (autoVorverstaerkung.load(std::memory_order_relaxed) && (anzahl > 0 || bassAn || hoehenAn)) {
        float m = 0.0f;
        for (int k = 0; k < 96; ++k) {
            const float f = 20.0f * std::pow(1000.0f, static_cast<float>(k) / 95.0f);
            if (f > 0.45f * fs_) break;
            float summe = 0.0f;
            for (int i = 0; i < anzahl; ++i)
                summe += SFilter::betragDB(
                    entwurf[static_cast<std::size_t>(baender[static_cast<std::size_t>(i)])], f, fs_);
            if (bassAn) summe += SFilter::betragDB(bass, f, fs_);
            if (hoehenAn) summe += SFilter::betragDB(hoehen, f, fs_);
            m = std::max(m, summe);
        }
        if (m > 0.05f) v = std::pow(10.0f, -m / 20.0f);
    }

    // Effect objects: reuse those whose entry kept its id and kind.
    std::vector<Eintrag> neu;
    neu.reserve(e.effekte.size());
    for (const auto& eintrag : e.effekte) {
        std::shared_ptr<SEffekt> objekt;
        for (const auto& alt : effekte_) {
            if (alt.id == eintrag.id && alt.art == eintrag.art) {
                objekt = alt.objekt;
                break;
            }
        }
        if (!objekt) {
            objekt = SEffektFabrik::neu(eintrag, fs_);
            objekt->setzeKettenKennung(this);
            objekt->setzeKettenBlock(&block_);
            objekt->setzeMarke(eintrag.auName);
            SMixDehnerRegister::melde(objekt);
        }
        neu.push_back({eintrag.id, eintrag.art, std::move(objekt)});
    }
    std::vector<SEffekt*> laufend;
    laufend.reserve(neu.size());
    for (std::size_t i = 0; i < neu.size(); ++i) {
        SEffekt* o = neu[i].objekt.get();
        if (e.effekte[i].an || o->immerLaufen() || o->blendetEin()) laufend.push_back(o);
    }

    const float gainZiel = e.stumm ? 0.0f
                                   : std::pow(e.lautstaerke, kurvenExponent.load(std::memory_order_relaxed)) *
                                         static_cast<float>(e.verstaerkung);
    const float balL = e.balance > 0.0f ? 1.0f - e.balance : 1.0f;
    const float balR = e.balance < 0.0f ? 1.0f + e.balance : 1.0f;

    SEinstellung plan = e;
    {
        std::lock_guard<SSperre> g(sperre_);
        std::swap(plan_, plan);
        anzahlAktiv_ = anzahl;
        aktivBaender_ = baender;
        for (int i = 0; i < anzahl; ++i) {
            const auto b = static_cast<std::size_t>(baender[static_cast<std::size_t>(i)]);
            eq_[b].k = entwurf[b];
            eq_[b + 10].k = entwurf[b];
        }
        regal_[0].k = regal_[1].k = bass;
        regal_[2].k = regal_[3].k = hoehen;
        regalAktiv_ = bassAn || hoehenAn;
        for (std::size_t i = 0; i < neu.size(); ++i) {
            neu[i].objekt->setze(e.effekte[i].p);
            neu[i].objekt->setzeAn(e.effekte[i].an);
        }
        effekte_.swap(neu);
        effekteLaufend_.swap(laufend);
        gainZiel_ = gainZiel;
        balL_ = balL;
        balR_ = balR;
        begrenzer_ = e.begrenzer;
        vorZiel_ = v;
        // A chain that has not played yet starts at its setting: a ramp from
        // unity would play its first block louder than set (a new route of a
        // program that is turned down would start with a burst).
        if (block_.load(std::memory_order_relaxed) == 0) {
            gain_ = gainZiel;
            vor_ = v;
        }
    }
    // The replaced lists (now in neu and laufend) and the old plan are freed
    // here, on the main thread, after the audio side can no longer see them.
}

void SoundKette::bearbeite(float* l, float* r, int n) noexcept {
    const int m = std::clamp(n, 0, maxBloecke);
    if (!sperre_.try_lock()) {
        if (m > 0) {
            std::memset(l, 0, sizeof(float) * static_cast<std::size_t>(m));
            std::memset(r, 0, sizeof(float) * static_cast<std::size_t>(m));
        }
        return;
    }
    SKeineDenormalen ftz;
    block_.fetch_add(1, std::memory_order_relaxed);

    spitzeEin_.store(bewache(l, r, m), std::memory_order_relaxed);

    if (vor_ != 1.0f || vorZiel_ != 1.0f) {
        if (m > 0) {
            const float s = (vorZiel_ - vor_) / static_cast<float>(m);
            float g = vor_;
            for (int i = 0; i < m; ++i) {
                g += s;
                l[i] *= g;
                r[i] *= g;
            }
        }
        vor_ = vorZiel_;
    }

    // Equaliser and shelves sample by sample through every active section:
    // the sections' recursions are independent, so they overlap in the
    // pipeline; each section still sees its samples in order.
    std::array<SBiquad*, 12> links{};
    std::array<SBiquad*, 12> rechts{};
    int stufen = 0;
    for (int a = 0; a < anzahlAktiv_; ++a) {
        const auto b = static_cast<std::size_t>(aktivBaender_[static_cast<std::size_t>(a)]);
        links[static_cast<std::size_t>(stufen)] = &eq_[b];
        rechts[static_cast<std::size_t>(stufen++)] = &eq_[b + 10];
    }
    if (regalAktiv_) {
        links[static_cast<std::size_t>(stufen)] = &regal_[0];
        rechts[static_cast<std::size_t>(stufen++)] = &regal_[1];
        links[static_cast<std::size_t>(stufen)] = &regal_[2];
        rechts[static_cast<std::size_t>(stufen++)] = &regal_[3];
    }
    SFilter::kaskadeStereo(links.data(), rechts.data(), stufen, l, r, m);

    for (SEffekt* effekt : effekteLaufend_) {
        if (effekt->blendetEin())
            effekt->prozessWeich(l, r, m, wl_.get(), wr_.get());
        else
            effekt->prozess(l, r, m);
    }

    if (m > 0) {
        const float s = (gainZiel_ - gain_) / static_cast<float>(m);
        float g = gain_;
        for (int i = 0; i < m; ++i) {
            g += s;
            l[i] = balL_ * g * l[i];
            r[i] = balR_ * g * r[i];
        }
    }
    gain_ = gainZiel_;

    if (begrenzer_) {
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

    if (spektrumAn_.load(std::memory_order_relaxed)) analysiere(l, r, m);

    sperre_.unlock();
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
