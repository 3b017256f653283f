// The reconciliation of routes and the effective setting of a program.
#include "main/einstellungen/SGruppe.h"
#include "main/klang/SLautStufe.h"
#include "main/klang/SoundKette.h"
#include "main/steuerung/SSchutz.h"
#include "main/steuerung/SoundGeraete.h"
#include "main/steuerung/SoundWeg.h"
#include "main/steuerung/VozurOrude.h"
#include "plattform/audio/AudioSystem.h"

#include <algorithm>

namespace {

// Entries the controller adds itself get fixed ids, so that the chain keeps
// their effect objects from one reconciliation to the next.
SUUID feste(std::uint8_t nummer) {
    SUUID u;
    u.bytes[0] = 0x4b;
    u.bytes[15] = nummer;
    return u;
}

} // namespace

void VozurOrude::abgleichen() {
    if (imAbgleich_) {
        nochmalAbgleichen_ = true;
        return;
    }
    imAbgleich_ = true;
    // A request that came in while the pass ran gets a pass of its own.
    for (int runde = 0; runde < 8; ++runde) {
        nochmalAbgleichen_ = false;
        abgleichenEinmal();
        if (!nochmalAbgleichen_) break;
    }
    imAbgleich_ = false;
    vorgabeSetzen();
    // Streams that waited for a route this pass did not build go their way.
    if (!u_.demo) u_.audio->wartendeFreigeben();
}

void VozurOrude::abgleichenEinmal() {
    if (u_.demo) return;
    const std::string dj(djMixerID);
    u_.dj->mixerEinstellungUebernehmen(u_.dj->gesamtEQAufMischpult() ? wirksam(dj) : einstellung(dj));

    std::vector<SEffektEinstellung> pads;
    if (speicher_.gesamtAn && !pausiert_)
        for (const auto& e : speicher_.gesamt.effekte)
            if (e.istDJPad() && e.an) pads.push_back(e);
    u_.dj->pultUebernehmen(pads);

    if (pausiert_ || aufgehoert_) {
        entferneAlleWege();
        setzeAktiveWege(0);
        return;
    }
    if (!u_.audio->verbunden() || u_.zeit->jetzt() < wachAb_ - 1e-9) {
        // The server dropped every route with the connection; they are built
        // anew once it is back.
        for (const auto& id : wegIds()) {
            if (!u_.audio->verbunden())
                protokoll("Abgriff beendet (Verbindung verloren): " + id + ", " +
                          std::to_string(wege_.at(id)->bloecke()) + " Blöcke");
            entferneWeg(id, u_.audio->verbunden());
        }
        setzeAktiveWege(0);
        return;
    }
    struct Neu {
        std::string id;
        std::unique_ptr<SoundWeg> weg, vorgaenger;
        std::set<std::uint32_t> prozesse;
        std::string ziel;
    };
    std::vector<Neu> neue;
    const auto arbeit = u_.mix->arbeitsListe(programme_);
    for (const auto& prog : arbeit) {
        const std::string& id = prog.id;
        const SEinstellung s = wirksam(id);
        const bool spielt = prog.spielt();
        if (s.istStandard() && !(visualZaehler_ > 0 && spielt)) {
            beenden(id);
            continue;
        }
        std::set<std::uint32_t> P;
        for (const auto& p : prog.prozesse)
            P.insert(p.objekt);
        const Ziel z = zielFuer(s, prog);
        const SGeraet* haupt = geraete_->geraet(z.haupt);
        const bool hatWeg = wege_.count(id) > 0;

        auto schutzEnde = [&] {
            beenden(id);
            auto m = meldungen_;
            m.erase(id);
            setzeMeldungen(std::move(m));
        };

        const bool aufKanal = std::any_of(u_.mix->kanal.begin(), u_.mix->kanal.end(),
                                          [&](const auto& k) { return k && !k->empty() && *k == id; });
        if (einstellung(id).nurGeraetGewaehlt() && !aufKanal && SSchutz::istTelefonProgramm(id) && haupt &&
            haupt->eingang) {
            if (hatWeg)
                protokoll("Abgriff beendet (Telefonprogramm am Headset, nur durch Gesamt-Klang erfasst): " +
                          id);
            schutzEnde();
            continue;
        }
        const bool nimmtAuf = prog.nimmtAuf();
        // Only a device chosen: the program's streams are sent there, as if it
        // had chosen the device itself. Nothing is tapped, so the tap
        // protection has nothing to guard, and the program is then on its
        // target for good. The visualiser still needs the sound tapped.
        if (s.nurGeraetGewaehlt() && z.weitere.empty() && !(visualZaehler_ > 0 && spielt && !nimmtAuf)) {
            verschieben(prog, P, s, z);
            continue;
        }
        if (!(visualZaehler_ > 0 && spielt && !nimmtAuf)) {
            const auto eigene = prog.ausgabeGeraete();
            const bool selbst = haupt && std::find(eigene.begin(), eigene.end(), haupt->id) != eigene.end();
            if (SSchutz::nichtAbgreifen(nimmtAuf, haupt && haupt->eingang, selbst,
                                        s.nurGeraetGewaehlt() && z.weitere.empty())) {
                if (hatWeg)
                    protokoll("Abgriff beendet (Schutz): " + id +
                              ", Mikrofon=" + (nimmtAuf ? "true" : "false") +
                              ", Anruf im Gang=" + (mikroInBenutzung_ ? "true" : "false"));
                schutzEnde();
                continue;
            }
        }

        // A route whose device is gone plays into nothing: it ends below, and
        // the program is routed again once a device is there.
        if (hatWeg && haupt) {
            SoundWeg& w = *wege_[id];
            // The chain was built for the device's rate: a new rate needs a new route.
            const bool rateGleich = w.fs() == SoundWeg::rateFuer(haupt->abtastrate);
            if (wegZiel_[id] == z.schluessel && w.laeuft() && rateGleich && !w.nurVerschieben() &&
                !neuAufbauen_.count(id)) {
                // Another instance came or one left: the route takes the new
                // streams as well, and the running ones play on.
                if (wegProzesse_[id] != P) {
                    w.setzeProzesse(std::vector<std::uint32_t>(P.begin(), P.end()));
                    wegProzesse_[id] = P;
                }
                auto it = wegEinstellung_.find(id);
                if (it == wegEinstellung_.end() || !(it->second == s)) {
                    w.kette().setze(s);
                    wegEinstellung_[id] = s;
                }
                continue;
            }
        }
        if (!haupt) {
            beenden(id);
            auto m = meldungen_;
            m[id] = "Ausgabegerät nicht gefunden";
            setzeMeldungen(std::move(m));
            continue;
        }
        // Past the limit a program keeps playing as it is; one that has a
        // route keeps it, so no program goes back and forth.
        const auto wegeMitKette = std::size_t(std::count_if(
            wege_.begin(), wege_.end(), [](const auto& w) { return !w.second->nurVerschieben(); }));
        if ((!hatWeg || wege_[id]->nurVerschieben()) && wegeMitKette + neue.size() >= wegGrenze) {
            if (!ueberGrenze_.count(id))
                protokoll("Abgriff nicht gestartet (Grenze von " + std::to_string(wegGrenze) +
                          " Wegen): " + id);
            beenden(id, std::string(grenzeMeldung));
            ueberGrenze_.insert(id);
            continue;
        }
        // A route is replaced only once its successor has taken the streams
        // over: in between the sound would play unprocessed, at full level, on
        // the default output. That holds for one that no longer counts as
        // running too: after a new session manager it still holds the streams.
        std::unique_ptr<SoundWeg> vorgaenger;
        if (auto alt = wege_.find(id); alt != wege_.end()) {
            // The audio system reports it failed (a node error, a node removed).
            if (!alt->second->laeuft()) meldeAusfall(id, *alt->second);
            vorgaenger = std::move(alt->second);
            wege_.erase(alt);
        }
        beenden(id);
        neuAufbauen_.erase(id);
        auto w =
            std::make_unique<SoundWeg>(*u_.audio, prog.name, std::vector<std::uint32_t>(P.begin(), P.end()),
                                       haupt->uid, haupt->abtastrate, z.weitere);
        w->kette().setze(s);
        wegEinstellung_[id] = s;
        protokoll("Abgriff gestartet: " + id + " → " + haupt->name);
        w->vorbereiten();
        neue.push_back({id, std::move(w), std::move(vorgaenger), std::move(P), z.schluessel});
    }
    // Every new route was begun before any is waited for: the server brings
    // them up together, so a pass that starts a hundred holds the main thread
    // about as long as one that starts a few.
    for (auto& n : neue) {
        const auto fehler = n.weg->start();
        if (n.vorgaenger) n.vorgaenger->stop();
        if (fehler) {
            // In the log too: the panel's status goes with the next success.
            protokoll("Abgriff gescheitert: " + n.id + ", " + fehler->beschreibung());
            auto& v = neuerVersuch_[n.id];
            v.abstand = std::clamp(2.0 * v.abstand, 1.0, 30.0);
            v.wann = u_.zeit->jetzt() + v.abstand;
            n.weg->stop();
            wegEinstellung_.erase(n.id);
            auto m = meldungen_;
            m[n.id] = fehler->beschreibung();
            setzeMeldungen(std::move(m));
            continue;
        }
        ueberGrenze_.erase(n.id);
        neuerVersuch_.erase(n.id);
        wege_[n.id] = std::move(n.weg);
        wegProzesse_[n.id] = std::move(n.prozesse);
        wegZiel_[n.id] = n.ziel;
        auto m = meldungen_;
        m.erase(n.id);
        setzeMeldungen(std::move(m));
    }
    for (const auto& id : wegIds())
        if (std::none_of(arbeit.begin(), arbeit.end(), [&](const SProgramm& p) { return p.id == id; })) {
            beenden(id);
            // Room for a program left at the route limit.
            if (!ueberGrenze_.empty()) nochmalAbgleichen_ = true;
        }
    setzeAktiveWege(static_cast<int>(wege_.size()));
}

void VozurOrude::verschieben(const SProgramm& prog, const std::set<std::uint32_t>& P, const SEinstellung& s,
                             const Ziel& z) {
    const std::string& id = prog.id;
    const SGeraet* haupt = geraete_->geraet(z.haupt);
    // The chosen device (or group) is not there: the program plays where it would anyway.
    const bool da = haupt && s.ausgabeUID &&
                    (z.schluessel == *s.ausgabeUID || z.schluessel.starts_with(*s.ausgabeUID + "|"));
    if (!da) {
        beenden(id);
        return;
    }
    std::unique_ptr<SoundWeg> vorgaenger;
    if (auto it = wege_.find(id); it != wege_.end()) {
        const SoundWeg& w = *it->second;
        if (w.nurVerschieben() && wegZiel_[id] == z.schluessel && w.laeuft()) {
            if (wegProzesse_[id] != P) {
                it->second->setzeProzesse(std::vector<std::uint32_t>(P.begin(), P.end()));
                wegProzesse_[id] = P;
            }
            return;
        }
        // Handed over, as between two routes: the streams never pass the default output.
        if (w.laeuft()) {
            vorgaenger = std::move(it->second);
            wege_.erase(it);
        }
    }
    beenden(id);
    auto w = std::make_unique<SoundWeg>(*u_.audio, prog.name, std::vector<std::uint32_t>(P.begin(), P.end()),
                                        haupt->uid, haupt->abtastrate, std::vector<std::string>{}, true);
    protokoll("Umgeleitet: " + id + " → " + haupt->name);
    auto m = meldungen_;
    const auto fehler = w->start();
    if (vorgaenger) vorgaenger->stop();
    if (fehler) {
        m[id] = fehler->beschreibung();
        setzeMeldungen(std::move(m));
        return;
    }
    wege_[id] = std::move(w);
    wegProzesse_[id] = P;
    wegZiel_[id] = z.schluessel;
    wegEinstellung_[id] = s;
    m.erase(id);
    setzeMeldungen(std::move(m));
}

SEinstellung VozurOrude::einstellung(const std::string& id) const {
    auto it = speicher_.programme.find(id);
    return it == speicher_.programme.end() ? SEinstellung() : it->second;
}

SEinstellung VozurOrude::wirksam(const std::string& id) const {
    if (istAusnahme(id)) return SEinstellung();
    SEinstellung s = u_.mix->ueberlagere(id, einstellung(id));
    s = mitGesamt(s);
    const int stufe = static_cast<int>(speicher_.lautStufe);
    s = SLautStufe::anwenden(s, stufe);
    if ((stufe == 1 || stufe == 2) && !s.effekte.empty() && s.effekte.back().art == SEffektArt::maximierer)
        s.effekte.back().id = feste(1);
    return s;
}

SEinstellung VozurOrude::mitGesamt(const SEinstellung& a) const {
    if (!speicher_.gesamtAn) return a;
    const SEinstellung& g = speicher_.gesamt;
    const bool anpassen = speicher_.gesamtAnpassen;
    const SGeraetKlasse k = SGeraetKlassen::von(geraete_->geraet(ziel(a).haupt));
    std::array<float, 10> grenzen;
    if (anpassen)
        grenzen = SGeraetKlassen::grenzen(k);
    else
        grenzen.fill(12.0f);
    std::array<float, 10> baender{};
    for (std::size_t i = 0; i < 10; ++i)
        baender[i] = std::min(grenzen[i], g.eq[i]);
    const float bass = anpassen ? std::min(SGeraetKlassen::bassGrenze(k), g.bass) : g.bass;

    SEinstellung r = a;
    r.verstaerkung = std::min<std::int64_t>(a.verstaerkung * g.verstaerkung, 4);
    if (g.eqAn) {
        r.eqAn = true;
        for (std::size_t i = 0; i < std::min(r.eq.size(), baender.size()); ++i)
            r.eq[i] = std::clamp(a.eq[i] + baender[i], -15.0f, 15.0f);
    }
    r.bass = a.bass + bass;
    r.hoehen = a.hoehen + g.hoehen;
    for (const auto& e : g.effekte)
        if (e.an || e.art == SEffektArt::schleife || e.art == SEffektArt::vinylBremse ||
            e.art == SEffektArt::rueckwaerts || e.istDJPad())
            r.effekte.push_back(e);
    const bool mehrBass = std::max({g.eq[0], g.eq[1], g.eq[2]}) > 3.0f || g.bass > 3.0f;
    const bool hatBassPlus = std::any_of(r.effekte.begin(), r.effekte.end(), [](const SEffektEinstellung& e) {
        return e.art == SEffektArt::bassPlus;
    });
    if (anpassen && SGeraetKlassen::ersatzBass(k) && mehrBass && !hatBassPlus) {
        SEffektEinstellung ersatz(SEffektArt::bassPlus);
        ersatz.id = feste(2);
        ersatz.an = true;
        ersatz.p = {0.35f, 0.45f, 0.30f, 0.35f};
        r.effekte.push_back(std::move(ersatz));
    }
    return r;
}

VozurOrude::Ziel VozurOrude::ziel(const SEinstellung& s) const {
    const std::string standard = geraete_->standardAusgang();
    if (!s.ausgabeUID) return {standard, standard, {}};
    const std::string& uid = *s.ausgabeUID;
    if (uid.starts_with(SGruppe::praefix)) {
        auto g = std::find_if(speicher_.gruppen.begin(), speicher_.gruppen.end(),
                              [&](const SGruppe& x) { return x.kennung() == uid; });
        if (g != speicher_.gruppen.end()) {
            // Each device once, in group order: a repeated member would play twice.
            std::vector<std::string> da;
            for (const auto& u : g->uids)
                if (geraete_->geraet(u) && std::find(da.begin(), da.end(), u) == da.end()) da.push_back(u);
            if (!da.empty()) {
                std::string schluessel = uid + "|";
                for (std::size_t i = 0; i < da.size(); ++i)
                    schluessel += (i ? "," : "") + da[i];
                return {schluessel, da.front(), std::vector<std::string>(da.begin() + 1, da.end())};
            }
        }
    }
    if (geraete_->geraet(uid)) return {uid, uid, {}};
    return {standard, standard, {}};
}

// A program without a device of its setting that chose its own output plays
// there, routed or not, as it did before it was routed.
VozurOrude::Ziel VozurOrude::zielFuer(const SEinstellung& s, const SProgramm& prog) const {
    if (!s.ausgabeUID) {
        const std::string eigen = prog.eigenesZiel();
        if (!eigen.empty() && geraete_->geraet(eigen)) return {eigen, eigen, {}};
    }
    return ziel(s);
}

std::pair<SGeraetKlasse, std::optional<std::string>> VozurOrude::erkannteKlasse() const {
    const SGeraet* g = geraete_->geraet(geraete_->standardAusgang());
    return {SGeraetKlassen::von(g), g ? std::optional<std::string>(g->name) : std::nullopt};
}

void VozurOrude::gesamtAnpassenSetzen(bool an) {
    speicher_.gesamtAnpassen = an;
    emit speicherGeaendert();
    sichern();
    abgleichen();
}
