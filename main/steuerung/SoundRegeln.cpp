/*
 * Carries one step of the rule machine out on devices and programs. A check gathers the running
 * and playing programs, the devices and the minute of the day, lets SRegelMaschine turn them into
 * a plan, then reads the values to remember, applies the new ones and puts old ones back, in that
 * order. Remembered values are texts under keys of the form "kind:target", so the writing in the
 * check and the reading in the restore must agree on the format. The working copy lives in
 * zustand_, filled once from the controller's store and handed back after a plan that was not
 * empty.
 */
#include "main/steuerung/SoundRegeln.h"

#include "main/steuerung/SArbeitsplatz.h"
#include "main/steuerung/SoundGeraete.h"
#include "main/steuerung/VozurOrude.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// The shortest decimal text that reads back as the same float.
std::string kurz(float wert) {
    char puffer[32];
    auto [p, f] = std::to_chars(puffer, puffer + sizeof puffer, wert);
    std::string t(puffer, p);
    // A whole number such as 1 comes out as "1" and becomes "1.0". The search for 'n' leaves "nan"
    // and "inf" without that ending.
    if (t.find_first_of(".en") == std::string::npos) t += ".0";
    return t;
}

// Splits at the first colon only, so a target with colons of its own stays whole: "x:a:b" gives
// kind "x" and target "a:b". Without a colon or with an unknown kind the result is empty, and the
// callers skip the key.
std::optional<std::pair<SRegelAktion::Art, std::string>> zerlege(const std::string& schluessel) {
    const auto doppel = schluessel.find(':');
    if (doppel == std::string::npos) return std::nullopt;
    const auto art = SRegelAktion::ausRawValue(schluessel.substr(0, doppel));
    if (!art) return std::nullopt;
    return std::make_pair(*art, schluessel.substr(doppel + 1));
}

} // namespace

// Later calls must not read the store again: zustand_ is the working copy from then on.
void SoundRegeln::laden(VozurOrude& s) {
    if (geladen_) return;
    zustand_.gemerkt = s.speicher().regelMerker;
    geladen_ = true;
}

void SoundRegeln::pruefen(VozurOrude& s) {
    if (s.u_.demo) return;
    laden(s);
    const std::vector<SRegel> regeln = s.speicher().regeln;
    // Without rules the step still runs while values are remembered or rules count as active, so
    // deleting the last rule does not skip the machine.
    if (regeln.empty() && zustand_.gemerkt.empty() && zustand_.aktiv.empty()) return;

    SLage lage;
    for (const auto& l : s.arbeitsplatz().laufende())
        if (!l.id.empty()) lage.laufend.insert(l.id);
    for (const auto& p : s.programme())
        if (p.spielt()) lage.spielt.insert(p.id);
    for (const auto& g : s.geraete().alle())
        lage.geraete.insert(g.uid);
    lage.minute = s.zeit().minuteDesTages();

    const SRegelPlan plan = SRegelMaschine::schritt(regeln, lage, zustand_);
    // Needs the step before it, as it reads the active rules, and stands before the exit for an
    // empty plan, so a volume raised while no rule changes is still capped.
    obergrenzen(s, regeln);
    if (plan.leer()) return;

    // Must run before the settings are applied: if a rule takes a volume from 0.8 to 0.3, the key
    // has to hold "0.8", not the rule's own value.
    for (const auto& k : plan.merken) {
        const auto t = zerlege(k);
        if (!t) continue;
        switch (t->first) {
        case SRegelAktion::Art::ausgang:
            SRegelMaschine::gemerkt(k, s.geraete().standardAusgang(), zustand_);
            break;
        case SRegelAktion::Art::eingang:
            SRegelMaschine::gemerkt(k, s.geraete().standardEingang(), zustand_);
            break;
        case SRegelAktion::Art::programmLautstaerke:
            SRegelMaschine::gemerkt(k, kurz(s.einstellung(t->second).lautstaerke), zustand_);
            break;
        case SRegelAktion::Art::programmStumm:
            SRegelMaschine::gemerkt(k, s.einstellung(t->second).stumm ? "1" : "0", zustand_);
            break;
        // A cap has no earlier value to keep; obergrenzen() works it out afresh from the active
        // rules.
        case SRegelAktion::Art::obergrenze:
            break;
        }
    }
    for (const auto& a : plan.setzen)
        ausfuehren(s, a);
    // zurueck() looks the value up in zustand_, so the machine is told only afterwards that the
    // key is settled.
    for (const auto& k : plan.zurueckstellen) {
        zurueck(s, k);
        SRegelMaschine::zurueckgestellt(k, zustand_);
    }
    s.regelMerkerSetzen(zustand_.gemerkt);
    if (!plan.setzen.empty() || !plan.zurueckstellen.empty()) s.abgleichenNachRegel();
}

// Restores the two device kinds only; program volume and mute stay as they are. Loading comes
// first because no check may have run yet.
void SoundRegeln::abgeben(VozurOrude& s) {
    if (s.u_.demo) return;
    laden(s);
    for (const auto& [k, wert] : zustand_.gemerkt)
        if (const auto t = zerlege(k);
            t && (t->first == SRegelAktion::Art::ausgang || t->first == SRegelAktion::Art::eingang))
            zurueck(s, k);
}

void SoundRegeln::ausfuehren(VozurOrude& s, const SRegelAktion& a) {
    auto& g = s.geraete();
    switch (a.art) {
    case SRegelAktion::Art::ausgang:
        if (g.geraet(a.ziel)) {
            if (g.standardAusgang() != a.ziel) {
                g.setzeStandardAusgang(a.ziel);
                g.setzeSystemTon(a.ziel);
            }
        } else {
            // With its device missing, the action must not count as applied.
            zustand_.angewendet.erase(a.schluessel());
        }
        break;
    case SRegelAktion::Art::eingang:
        if (g.geraet(a.ziel)) {
            if (g.standardEingang() != a.ziel) g.setzeStandardEingang(a.ziel);
        } else {
            zustand_.angewendet.erase(a.schluessel());
        }
        break;
    case SRegelAktion::Art::programmLautstaerke: {
        // A volume that is not a number is ignored, never taken as a value.
        if (std::isnan(a.wert)) break;
        const float w = std::clamp(a.wert, 0.0f, 1.0f);
        s.aendere(a.ziel, [w](SEinstellung& e) { e.lautstaerke = w; });
        break;
    }
    case SRegelAktion::Art::programmStumm: {
        // Mute travels in the same number field as the volume; above 0.5 means muted.
        const bool stumm = a.wert > 0.5f;
        s.aendere(a.ziel, [stumm](SEinstellung& e) { e.stumm = stumm; });
        break;
    }
    case SRegelAktion::Art::obergrenze:
        break;
    }
}

void SoundRegeln::zurueck(VozurOrude& s, const std::string& schluessel) {
    auto it = zustand_.gemerkt.find(schluessel);
    const auto t = zerlege(schluessel);
    if (it == zustand_.gemerkt.end() || !t) return;
    const std::string v = it->second;
    auto& g = s.geraete();
    switch (t->first) {
    case SRegelAktion::Art::ausgang:
        if (g.geraet(v)) {
            g.setzeStandardAusgang(v);
            g.setzeSystemTon(v);
        }
        break;
    case SRegelAktion::Art::eingang:
        if (g.geraet(v)) g.setzeStandardEingang(v);
        break;
    case SRegelAktion::Art::programmLautstaerke: {
        double d = 0;
        auto [p, f] = std::from_chars(v.data(), v.data() + v.size(), d);
        // The whole text must be a number: "0.8x", an empty text or NaN leaves the volume alone.
        if (f != std::errc() || p != v.data() + v.size() || std::isnan(d)) break;
        const float w = static_cast<float>(std::clamp(d, 0.0, 1.0));
        s.aendere(t->second, [w](SEinstellung& e) { e.lautstaerke = w; });
        break;
    }
    case SRegelAktion::Art::programmStumm: {
        // The counterpart of the "1" and "0" written by pruefen().
        const bool stumm = v == "1";
        s.aendere(t->second, [stumm](SEinstellung& e) { e.stumm = stumm; });
        break;
    }
    case SRegelAktion::Art::obergrenze:
        break;
    }
}

// The lowest cap among the active rules wins: 0.8 and 0.5 give 0.5. It only lowers the default
// output, and does nothing if that device or its volume cannot be read.
void SoundRegeln::obergrenzen(VozurOrude& s, const std::vector<SRegel>& regeln) {
    std::optional<float> grenze;
    for (const auto& r : regeln) {
        if (!zustand_.aktiv.count(r.id)) continue;
        for (const auto& a : r.aktionen)
            if (a.art == SRegelAktion::Art::obergrenze && !std::isnan(a.wert))
                grenze = grenze ? std::min(*grenze, a.wert) : a.wert;
    }
    if (!grenze) return;
    const float cap = std::clamp(*grenze, 0.0f, 1.0f);
    auto& g = s.geraete();
    const SGeraet* d = g.geraet(g.standardAusgang());
    if (!d) return;
    const auto laut = g.lautstaerke(*d, true);
    if (!laut) return;
    // The margin keeps a device that reports a slightly rounded volume from being set and
    // announced at each check: with a cap of 0.5, 0.505 passes and 0.52 is lowered.
    if (*laut > cap + 0.01f) {
        g.setzeLautstaerke(*d, true, cap);
        s.meldeHinweis("Ohren-Schutz: Lautstärke auf höchstens " + SRegelMaschine::prozent(cap) +
                       " % begrenzt.");
    }
}
