/*
 * Measures how far the incoming channel's beat lies from the outgoing one's and turns that into
 * delay corrections. fehler() maps both beat ages to the stretcher outputs and wraps their
 * difference; schritt() recomputes it on each call and keeps just the hold start and the end of
 * the current push in between. Beat readings come through lies(), which drops records older than
 * the mark vergessen() left in vergessenBis. The SMixTeilung functions stand apart and handle ids
 * and numbers of single processes.
 */
#include "main/mischpult/SMixSync.h"

#include "main/klang/SMixDienste.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>

// Scaling the gain by f means scaling the slider by f^(1/exponent): basis 0.8, faktor 0.25 and
// exponent 2 give 0.8 · 0.5 = 0.4. Factors above 1 count as 1; zero, negative or non-finite ones
// give 0.
float SMixSync::reglerFuerFaktor(float basis, double faktor, float exponent) noexcept {
    const float f = std::isfinite(faktor) && faktor > 0 ? static_cast<float>(std::min(faktor, 1.0)) : 0.0f;
    const float e = std::max(exponent, 1.0f);
    const float r = basis * std::pow(f, 1.0f / e);
    return std::isfinite(r) ? std::clamp(r, 0.0f, 1.0f) : 0.0f;
}

double SMixSync::seitAusgang(double seitEin, double verzoegerung, double periodeEin, double faktor) noexcept {
    // The negated comparisons also catch NaN, which a plain "<=" test would let through.
    if (!std::isfinite(seitEin) || !std::isfinite(verzoegerung) || !(periodeEin > 0.05) || !(faktor > 0.5) ||
        !(faktor < 2))
        return 0;
    // fmod keeps the sign of its first argument, hence the added period: 0.1 − 0.3 = −0.2 becomes
    // 0.3 at period 0.5, and faktor 1.25 turns that into 0.24 output seconds.
    double x = std::fmod(seitEin - verzoegerung, periodeEin);
    if (x < 0) x += periodeEin;
    return x / faktor;
}

namespace {

bool tempoOk(double bpm) noexcept {
    return bpm > 20 && bpm < 400;
}

std::optional<double> fehler(std::optional<double> seitAb, double vAb, double bpmAb, double fAb,
                             std::optional<double> seitAn, double vAn, double bpmAn, double fAn) noexcept {
    if (!seitAb || !seitAn || !tempoOk(bpmAb) || !tempoOk(bpmAn)) return std::nullopt;
    const double pAb = 60 / bpmAb;
    const double o = pAb / fAb;
    if (!(o > 0.05)) return std::nullopt;
    const double r = SMixSync::seitAusgang(*seitAb, vAb, pAb, fAb);
    const double k = SMixSync::seitAusgang(*seitAn, vAn, 60 / bpmAn, fAn);
    // Wrapping by the outgoing output period o picks the shorter way round: at o = 0.5, k = 0.45
    // and r = 0.10 differ by 0.35, which becomes −0.15.
    double w = std::fmod(k - r, o);
    if (w > o / 2)
        w -= o;
    else if (w <= -o / 2)
        w += o;
    return w;
}

} // namespace

std::optional<double> SMixSync::phasenFehler(std::optional<double> seitEinAbgehend,
                                             double verzoegerungAbgehend, double bpmEinAbgehend,
                                             double faktorAbgehend, std::optional<double> seitEinKommend,
                                             double verzoegerungKommend, double bpmEinKommend,
                                             double faktorKommend) noexcept {
    return fehler(seitEinAbgehend, verzoegerungAbgehend, bpmEinAbgehend, faktorAbgehend, seitEinKommend,
                  verzoegerungKommend, bpmEinKommend, faktorKommend);
}

SMixSyncRegler::Aktion SMixSyncRegler::schritt(double jetzt, std::optional<double> seitEinAb,
                                               double verzoegerungAb, double bpmEinAb, double faktorAb,
                                               std::optional<double> seitEinAn, double verzoegerungAn,
                                               double bpmEinAn, double faktorAn, double untergrenze,
                                               double obergrenze) noexcept {
    const auto w0 =
        fehler(seitEinAb, verzoegerungAb, bpmEinAb, faktorAb, seitEinAn, verzoegerungAn, bpmEinAn, faktorAn);
    if (!w0) return Aktion::warten();
    double w = *w0;
    if (std::abs(w) < genauigkeit) {
        if (!stabilSeit) stabilSeit = jetzt;
        return jetzt - *stabilSeit >= haltezeit ? Aktion::fertig() : Aktion::warten();
    }
    // Leaving the tolerance restarts the hold time, so success needs one unbroken stretch.
    stabilSeit.reset();
    if (jetzt < schubEnde) return Aktion::warten();
    const double neu = verzoegerungAn + w;
    // Near a delay limit the push goes the other way by one period, which lands on the same beat
    // phase: +0.2 becomes −0.3 at periode 0.5.
    if (neu < untergrenze + 0.2 || neu > obergrenze - 0.3) w = w > 0 ? w - periode : w + periode;
    // No new push is issued until this one has had time to play out: 0.1 s at speed 0.04 takes 2.5
    // s, plus 0.4 s to settle.
    schubEnde = jetzt + std::abs(w) / schubGeschwindigkeit + 0.4;
    return Aktion::schiebe(w);
}

namespace {
// Main thread only: the clock time up to which a channel's records count as forgotten.
std::array<double, 2> vergessenBis{0, 0};
} // namespace

SMixTaktLesung SMixTakt::auswerten(double bpm, double sicherheit, double seitSchlag, double stempel,
                                   double jetzt, double vergessen) noexcept {
    const double alter = jetzt - stempel;
    // A stamp equal to the forget time is still rejected; only a later write counts.
    if (!(stempel > 0) || stempel <= vergessen || alter < 0 || alter >= 1.5) return {};
    SMixTaktLesung l;
    l.bpm = bpm;
    l.sicherheit = sicherheit;
    // A negative stored value leaves the phase empty, yet the reading still counts as fresh.
    if (seitSchlag >= 0) l.seitSchlag = seitSchlag + alter;
    l.frisch = true;
    return l;
}

SMixTaktLesung SMixTakt::lies(int kanal) noexcept {
    if (kanal != 0 && kanal != 1) return {};
    const auto e = SMixTaktAblage::lies(kanal);
    if (!e) return {};
    return auswerten(e->bpm, e->sicherheit, e->seitSchlag, e->zeit, SMixTaktAblage::jetzt(),
                     vergessenBis[static_cast<std::size_t>(kanal)]);
}

void SMixTakt::vergessen(int kanal) noexcept {
    if (kanal != 0 && kanal != 1) return;
    vergessenBis[static_cast<std::size_t>(kanal)] = SMixTaktAblage::jetzt();
}

std::string SMixTeilung::teilID(const std::string& basis, std::int32_t pid) {
    return basis + trenner + std::to_string(pid);
}

std::optional<SMixTeilung::Teil> SMixTeilung::zerlege(const std::string& id) {
    // Searching from the end lets the basis itself contain the separator: "a#b#12" splits into
    // "a#b" and 12.
    const auto stelle = id.rfind(trenner);
    if (stelle == std::string::npos || stelle == 0) return std::nullopt;
    const char* anfang = id.data() + stelle + 1;
    const char* ende = id.data() + id.size();
    std::int32_t pid = 0;
    const auto [p, fehler] = std::from_chars(anfang, ende, pid);
    // The whole tail must be one positive number that fits 32 bits; an empty tail, trailing
    // characters or overflow reject the id.
    if (anfang == ende || fehler != std::errc{} || p != ende || pid <= 0) return std::nullopt;
    return Teil{id.substr(0, stelle), pid};
}

std::optional<std::int64_t> SMixTeilung::nummer(std::int32_t pid, const std::vector<std::int32_t>& unter) {
    std::vector<std::int32_t> ids = unter;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    const auto it = std::lower_bound(ids.begin(), ids.end(), pid);
    if (it == ids.end() || *it != pid) return std::nullopt;
    return static_cast<std::int64_t>(it - ids.begin()) + 1;
}

std::vector<SMixTeilung::Angebot> SMixTeilung::angebote(const std::string& basis,
                                                        const std::vector<Prozess>& prozesse) {
    std::vector<std::int32_t> alle, spielend;
    for (const auto& p : prozesse) {
        alle.push_back(p.pid);
        if (p.spielt) spielend.push_back(p.pid);
    }
    std::vector<std::int32_t> verschieden = spielend;
    std::sort(verschieden.begin(), verschieden.end());
    verschieden.erase(std::unique(verschieden.begin(), verschieden.end()), verschieden.end());
    if (verschieden.size() < 2) return {};
    std::vector<Angebot> liste;
    for (const auto& p : prozesse) {
        if (!p.spielt) continue;
        // Numbers count silent processes too, so a part keeps its number when another starts or
        // stops playing: with 10 and 30 playing and 20 silent, the parts get 1 and 3.
        const auto n = nummer(p.pid, alle);
        if (!n) continue;
        liste.push_back({teilID(basis, p.pid), *n, true});
    }
    std::stable_sort(liste.begin(), liste.end(),
                     [](const Angebot& x, const Angebot& y) { return x.nummer < y.nummer; });
    return liste;
}
