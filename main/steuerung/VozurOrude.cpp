#include "main/steuerung/VozurOrude.h"

#include "main/einstellungen/SoundSprache.h"
#include "main/klang/SLautStufe.h"
#include "main/klang/SoundKette.h"
#include "main/steuerung/SArbeitsplatz.h"
#include "main/steuerung/SSchlafQuelle.h"
#include "main/steuerung/SSchutz.h"
#include "main/steuerung/SimZeitgeber.h"
#include "main/steuerung/SoundGeraete.h"
#include "main/steuerung/SoundProzesse.h"
#include "main/steuerung/SoundRegeln.h"
#include "main/steuerung/SoundWeg.h"
#include "plattform/audio/AudioSystem.h"
#include "plattform/audio/SimAudioSystem.h"

#include <algorithm>
#include <unistd.h>

namespace {

VozurOrude* installiert = nullptr;

// Runs `f` on the controller while it still exists.
template <typename F> std::function<void()> schwach(const std::shared_ptr<VozurOrude*>& selbst, F f) {
    std::weak_ptr<VozurOrude*> w = selbst;
    return [w, f] {
        if (auto s = w.lock(); s && *s) f(**s);
    };
}

} // namespace

VozurOrude::VozurOrude(Umgebung umgebung, QObject* eltern)
    : QObject(eltern), u_(std::move(umgebung)), selbst_(std::make_shared<VozurOrude*>(this)) {
    if (!u_.dj) u_.dj = &standardDj_;
    if (!u_.mix) u_.mix = &standardMix_;
    if (!u_.demoMusik) u_.demoMusik = &standardDemo_;
    if (u_.eigenePid == 0) u_.eigenePid = static_cast<std::int32_t>(::getpid());
    geraete_ = std::make_unique<SoundGeraete>(
        *u_.audio, SoundGeraete::Optionen{u_.optionen.geraeteAlias, u_.optionen.geraeteVersteckt}, u_.demo);
    regeln_ = std::make_unique<SoundRegeln>();
}

VozurOrude::~VozurOrude() {
    *selbst_ = nullptr;
    if (timer_) timer_->abbrechen();
    if (hinweisAufgabe_) hinweisAufgabe_->abbrechen();
    for (auto& a : abos_)
        if (a) a->abbrechen();
    if (geraete_) geraete_->weiterreichen = nullptr;
    entferneAlleWege();
    if (installiert == this) installiert = nullptr;
}

VozurOrude& VozurOrude::gemeinsam() {
    if (installiert) return *installiert;
    // Without an installed controller (a tool that never set one up) the
    // program still runs: on a silent simulated system.
    static SimAudioSystem audio;
    static SimZeitgeber zeit;
    struct Leer final : SArbeitsplatz {
        std::vector<Laufend> laufende() const override { return {}; }
        std::optional<Laufend> fuerPid(std::int32_t) const override { return std::nullopt; }
        std::optional<std::string> ort(const std::string&) const override { return std::nullopt; }
    };
    static Leer platz;
    static VozurOrude ersatz([] {
        Umgebung u;
        u.audio = &audio;
        u.zeit = &zeit;
        u.arbeitsplatz = &platz;
        return u;
    }());
    return ersatz;
}

void VozurOrude::installiere(VozurOrude* steuerung) {
    installiert = steuerung;
}

void VozurOrude::protokoll(std::string_view text) const {
    if (u_.protokoll) u_.protokoll(text);
}

std::vector<std::string> VozurOrude::ausnahmen() const {
    return u_.optionen.ausnahmen ? u_.optionen.ausnahmen() : std::vector<std::string>{};
}

bool VozurOrude::istAusnahme(const std::string& id) const {
    const auto a = ausnahmen();
    return std::find(a.begin(), a.end(), id) != a.end();
}

void VozurOrude::laden() {
    if (!u_.ablage.laden) return;
    auto g = u_.ablage.laden();
    if (g.speicher) {
        speicher_ = std::move(*g.speicher);
        emit speicherGeaendert();
    }
    for (const auto& h : g.hinweise)
        zeigeHinweis(h);
}

void VozurOrude::sichern() {
    if (u_.demo || !u_.ablage.sichern) return;
    u_.ablage.sichern(speicher_);
}

void VozurOrude::setzeMeldungen(std::map<std::string, std::string> m) {
    if (m == meldungen_) return;
    meldungen_ = std::move(m);
    emit meldungenGeaendert();
}

void VozurOrude::setzeAktiveWege(int n) {
    aktiveWege_ = n;
    emit aktiveWegeGeaendert();
}

const SoundWeg* VozurOrude::weg(const std::string& id) const {
    auto it = wege_.find(id);
    return it == wege_.end() ? nullptr : it->second.get();
}

std::vector<std::string> VozurOrude::wegIds() const {
    std::vector<std::string> ids;
    for (const auto& [id, w] : wege_)
        ids.push_back(id);
    return ids;
}

// ---------------------------------------------------------------- start and clock

void VozurOrude::starten() {
    if (gestartet_) return;
    gestartet_ = true;
    geraete_->starten();
    // The audio system's device and default-output events: follow them.
    geraete_->weiterreichen = [this](AudioEreignis e) {
        if (e == AudioEreignis::geraete || e == AudioEreignis::standardAusgang)
            u_.zeit->spaeter(0, schwach(selbst_, [](VozurOrude& s) { s.geraetewechsel(); }));
        if (e == AudioEreignis::verbindung)
            u_.zeit->spaeter(0, schwach(selbst_, [](VozurOrude& s) { s.verbindungPruefen(); }));
        if (e == AudioEreignis::prozesse)
            u_.zeit->spaeter(0, schwach(selbst_, [](VozurOrude& s) { s.prozesseGeaendert(); }));
    };
    verbindungPruefen();
    if (u_.optionen.startAusgabe) {
        const std::string uid = u_.optionen.startAusgabe();
        if (!uid.empty() && geraete_->geraet(uid)) geraete_->setzeStandardAusgang(uid);
    }
    if (u_.tasten.programm) u_.tasten.programm();
    if (u_.tasten.djPads) u_.tasten.djPads();
    if (u_.tasten.sampler) u_.tasten.sampler();
    laden();
    abgleichen();
    geraeteAenderung();
    connect(geraete_.get(), &SoundGeraete::geraeteGeaendert, this,
            [this] { u_.zeit->spaeter(0, schwach(selbst_, [](VozurOrude& s) { s.geraeteAenderung(); })); });
    if (timer_) timer_->abbrechen();
    timer_ = u_.zeit->wiederholt(1.0, schwach(selbst_, [](VozurOrude& s) { s.takt(); }));
    if (u_.schlaf) {
        std::weak_ptr<VozurOrude*> w = selbst_;
        // From going to sleep until the wait after waking up has passed, no
        // reconciliation builds a route (a late device follow-up included).
        u_.schlaf->beobachte(
            schwach(selbst_,
                    [](VozurOrude& s) {
                        s.wachAb_ = 1e300;
                        s.alleBeenden();
                    }),
            schwach(selbst_, [](VozurOrude& s) {
                s.wachAb_ = s.u_.zeit->jetzt() + SSchutz::wartenNachAufwachen;
                s.abos_.push_back(s.u_.zeit->spaeter(
                    SSchutz::wartenNachAufwachen, schwach(s.selbst_, [](VozurOrude& t) { t.abgleichen(); })));
            }));
    }
}

void VozurOrude::verbindungPruefen() {
    const bool fehlt = !u_.demo && !u_.audio->verbunden();
    const std::uint64_t abbrueche = u_.audio->abbrueche();
    // A break that began and ended before this look cost the routes all the same.
    const bool verpasst = !fehlt && !verbindungFehlt_ && abbrueche != gesehenAbbrueche_;
    gesehenAbbrueche_ = abbrueche;
    if (fehlt == verbindungFehlt_ && !verpasst) return;
    const char* verloren = "Verbindung zu PipeWire verloren – alle Programme klingen unbearbeitet, Kalvero "
                           "verbindet sich neu";
    if (verpasst) protokoll(verloren);
    if (fehlt != verbindungFehlt_) {
        verbindungFehlt_ = fehlt;
        emit verbindungFehltGeaendert();
    }
    protokoll(fehlt ? verloren : "Wieder mit PipeWire verbunden – Abgriffe werden neu aufgebaut");
    // Read the devices again and rebuild the routes, with the usual follow-ups
    // for the streams and devices that come back a little later.
    geraetewechsel();
}

bool VozurOrude::anrufSchutzAktiv() const {
    if (!mikroInBenutzung_) return false;
    const SGeraet* g = geraete_->geraet(geraete_->standardAusgang());
    return g && g->eingang;
}

void VozurOrude::takt() {
    if (aufgehoert_) return;
    if (u_.demo) {
        if (programme_.empty()) {
            programme_ = SoundDemo::programme();
            speicher_.alleZeigen = true;
            emit programmeGeaendert();
            emit speicherGeaendert();
        }
        // The demo's programs have live levels: the meters are woken.
        emit pegelGeaendert();
        return;
    }
    const double jetzt = u_.zeit->jetzt();

    if (SLautStufe::abgelaufen(static_cast<int>(speicher_.lautStufe), speicher_.lautSeit, jetzt)) {
        setzeLautStufe(0);
        zeigeHinweis(
            "Ultra laut war eine Stunde an und ist jetzt zum Schutz deiner Ohren wieder auf Normal.");
    }

    standardAusgangPruefen();

    const auto prozesse = SoundProzesse::alleProzesse(*u_.audio);

    const bool mikro = SoundProzesse::anrufAufnahme(prozesse, u_.eigenePid);
    if (mikro != mikroInBenutzung_) {
        mikroInBenutzung_ = mikro;
        protokoll(mikro ? "Mikrofon wird für einen Anruf benutzt – Anruf-Schutz bereit"
                        : "Mikrofon wieder frei");
    }

    programmeLesen(prozesse);
    u_.audio->wartendeFreigeben();

    // What the routes' chains have replaced is freed here (a removed effect
    // would otherwise live on until the route's next setting).
    for (const auto& [id, w] : wege_)
        w->kette().aufraeumen();

    // Watchdog: a route the audio system reports as no longer running (its
    // node failed or was removed) is replaced by the reconciliation, which
    // logs it and ends the failed one once its successor has the streams. A
    // route whose blocks stand still has not failed: a busy machine, or a
    // program that paused its stream, stops them too. A broken connection
    // takes every route and is handled as such.
    if (u_.audio->verbunden() && u_.audio->abbrueche() == gesehenAbbrueche_ &&
        std::any_of(wege_.begin(), wege_.end(), [](const auto& e) { return !e.second->laeuft(); }))
        abgleichen();

    // A route that failed to start is tried again once its wait is over.
    bool versuchen = false;
    for (auto it = neuerVersuch_.begin(); it != neuerVersuch_.end();) {
        const bool da = std::any_of(programme_.begin(), programme_.end(),
                                    [&](const SProgramm& p) { return p.id == it->first; });
        if (!da || wege_.count(it->first)) {
            it = neuerVersuch_.erase(it);
            continue;
        }
        if (it->second.wann <= jetzt) {
            it->second.wann = 1e300;
            versuchen = true;
        }
        ++it;
    }
    if (versuchen) abgleichen();

    setzeAktiveWege(static_cast<int>(wege_.size()));

    // Routes of playing, processed programs whose streams are not linked into
    // them: the program plays past its route or into nothing. (Silence at a
    // route that receives them is the program's own: music with pauses.)
    // After two ticks the route is built again, once; when that does not
    // help either, the hint says so. The session manager moves streams one
    // after another, a hundred routes in many seconds: while a route that
    // waited at the last tick has got its streams since, it is at work, and
    // the others' waiting does not count. Building them again would only
    // put them at the end of its queue.
    const auto arbeit = u_.mix->arbeitsListe(programme_);
    const bool fortschritt = std::any_of(wartend_.begin(), wartend_.end(), [&](const std::string& id) {
        auto w = wege_.find(id);
        return w != wege_.end() && w->second->empfaengt();
    });
    wartend_.clear();
    bool fehlt = false;
    std::vector<std::string> neuBauen;
    for (const auto& [id, w] : wege_) {
        auto p = std::find_if(arbeit.begin(), arbeit.end(), [&](const SProgramm& x) { return x.id == id; });
        if (p != arbeit.end() && p->spielt() && !w->nurVerschieben() && !wirksam(id).istStandard() &&
            !w->empfaengt()) {
            wartend_.push_back(id);
            const int n = fortschritt ? stillZaehler_[id] : ++stillZaehler_[id];
            if (n == 2 && !fortschritt) neuBauen.push_back(id);
            if (n > 3) fehlt = true;
        } else {
            stillZaehler_.erase(id);
        }
    }
    for (const auto& id : neuBauen) {
        protokoll("Abgriff bekommt keinen Ton vom Programm, wird neu aufgebaut: " + id);
        neuAufbauen_.insert(id);
    }
    if (!neuBauen.empty()) abgleichen();
    if (fehlt != freigabeFehlt_) {
        freigabeFehlt_ = fehlt;
        if (fehlt) protokoll("Abgriffe liefern nur Stille – Hinweis „Es kommt nur Stille an“ gezeigt");
        emit freigabeFehltGeaendert();
    }

    if (!wege_.empty()) {
        std::map<std::string, float> p;
        for (const auto& [id, w] : wege_)
            if (!w->nurVerschieben()) p[id] = w->kette().spitzeAus();
        pegel_ = std::move(p);
        emit pegelGeaendert();
    } else if (!pegel_.empty()) {
        pegel_.clear();
        emit pegelGeaendert();
    } else if (u_.dj->laeuft()) {
        // The player's mixer has a live level without a route.
        emit pegelGeaendert();
    }

    regeln_->pruefen(*this);
}

// The program list: what the desktop knows as running and is not an exception.
void VozurOrude::programmeLesen(const std::vector<SProzess>& prozesse) {
    const auto gruppiert = SoundProzesse::programme(prozesse, *u_.arbeitsplatz, u_.eigenePid);
    // The ids the audio system gives each program's streams, for the rules of
    // new streams (a program grouped under its parent streams under its own).
    for (const auto& p : gruppiert)
        for (const auto& q : p.prozesse)
            if (!q.bundle.empty() && q.bundle != p.id) bundles_[p.id].insert(q.bundle);
    const auto laufend = u_.arbeitsplatz->laufende();
    const auto aus = ausnahmen();
    std::vector<SProgramm> behalten;
    for (const auto& p : gruppiert) {
        if (std::find(aus.begin(), aus.end(), p.id) != aus.end()) continue;
        auto l = std::find_if(laufend.begin(), laufend.end(), [&](const auto& x) { return x.id == p.id; });
        if (l == laufend.end()) continue;
        if (l->art == SArbeitsplatz::Art::verboten) continue;
        if (l->art == SArbeitsplatz::Art::zubehoer && !p.spielt() && !speicher_.programme.count(p.id) &&
            std::find(speicher_.favoriten.begin(), speicher_.favoriten.end(), p.id) ==
                speicher_.favoriten.end())
            continue;
        behalten.push_back(p);
    }
    auto anders = [](const std::vector<SProgramm>& a, const std::vector<SProgramm>& b) {
        if (a.size() != b.size()) return true;
        std::set<std::uint32_t> oa, ob;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i].id != b[i].id) return true;
            for (auto& p : a[i].prozesse)
                oa.insert(p.objekt);
            for (auto& p : b[i].prozesse)
                ob.insert(p.objekt);
        }
        if (oa != ob) return true;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].spielt() != b[i].spielt()) return true;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].nimmtAuf() != b[i].nimmtAuf()) return true;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].ausgabeGeraete() != b[i].ausgabeGeraete()) return true;
        return false;
    };
    if (anders(behalten, programme_)) {
        programme_ = std::move(behalten);
        emit programmeGeaendert();
        abgleichen();
    }
}

// A stream came or went: new programs are routed now, not at the next tick,
// while their first streams still wait for their route.
void VozurOrude::prozesseGeaendert() {
    if (u_.demo || !gestartet_) return;
    programmeLesen(SoundProzesse::alleProzesse(*u_.audio));
    // A waiting stream of a program the list leaves out (not running as far
    // as the desktop knows, not allowed) has no route coming.
    u_.audio->wartendeFreigeben();
}

// Tells the audio system what to do with a program's new streams before the
// controller has seen them: wait for their route, or go straight to the
// chosen device. What a pass did not route is let go at its end.
void VozurOrude::vorgabeSetzen() {
    AudioSystem::StromVorgabe v;
    if (!u_.demo && !pausiert_ && !aufgehoert_ && u_.audio->verbunden() &&
        u_.zeit->jetzt() >= wachAb_ - 1e-9) {
        auto idsVon = [&](const std::string& id) {
            std::set<std::string> ids{id};
            if (auto it = bundles_.find(id); it != bundles_.end())
                ids.insert(it->second.begin(), it->second.end());
            return ids;
        };
        // With the master chain on every program is routed.
        v.alleWarten = !wirksam(std::string()).istStandard();
        for (const auto& id : ausnahmen())
            for (const auto& b : idsVon(id))
                v.ausser.insert(b);
        for (const auto& [id, gespeichert] : speicher_.programme) {
            if (istAusnahme(id) || SSchutz::istTelefonProgramm(id)) continue;
            const SEinstellung s = wirksam(id);
            if (s.istStandard()) {
                for (const auto& b : idsVon(id))
                    v.ausser.insert(b);
                continue;
            }
            const Ziel z = ziel(s);
            const SGeraet* haupt = geraete_->geraet(z.haupt);
            if (!haupt) continue;
            const bool nurGeraet = s.nurGeraetGewaehlt() && z.weitere.empty() && visualZaehler_ == 0;
            // The chosen device is not there: the program plays where it would anyway.
            if (nurGeraet && (!s.ausgabeUID || (z.schluessel != *s.ausgabeUID &&
                                                !z.schluessel.starts_with(*s.ausgabeUID + "|"))))
                continue;
            for (const auto& b : idsVon(id)) {
                if (nurGeraet)
                    v.ziele[b] = haupt->uid;
                else
                    v.warten.insert(b);
            }
        }
        // Past the route limit a program plays as it is, at once.
        for (const auto& id : ueberGrenze_)
            for (const auto& b : idsVon(id)) {
                v.warten.erase(b);
                v.ausser.insert(b);
            }
        // Phone programs are never held: a call must not wait for a route.
        for (auto it = v.warten.begin(); it != v.warten.end();)
            it = SSchutz::istTelefonProgramm(*it) ? v.warten.erase(it) : std::next(it);
    }
    if (!(v == vorgabe_)) {
        vorgabe_ = v;
        u_.audio->setzeStromVorgabe(std::move(v));
    }
}

// A route that ended by itself, not through the controller (its nodes were
// removed, a stream of it failed, the server went): said once, where the
// controller lets go of it or replaces it, so the log always tells which
// routes run.
void VozurOrude::meldeAusfall(const std::string& id, const SoundWeg& w) {
    const auto grund = w.ausfall();
    protokoll("Abgriff beendet (Wächter): " + id + ", " + (grund.empty() ? "läuft nicht mehr" : grund) +
              ", " + std::to_string(w.bloecke()) + " Blöcke");
}

void VozurOrude::entferneWeg(const std::string& id, bool melden) {
    if (auto it = wege_.find(id); it != wege_.end()) {
        if (melden && !it->second->laeuft() && !it->second->ausfall().empty()) meldeAusfall(id, *it->second);
        it->second->stop();
        wege_.erase(it);
    }
    wegProzesse_.erase(id);
    wegZiel_.erase(id);
    wegEinstellung_.erase(id);
}

void VozurOrude::beenden(const std::string& id, const std::optional<std::string>& grund) {
    entferneWeg(id);
    if (grund) {
        auto m = meldungen_;
        m[id] = *grund;
        setzeMeldungen(std::move(m));
    }
}

void VozurOrude::aufhoeren() {
    aufgehoert_ = true;
    if (timer_) timer_->abbrechen();
    regeln_->abgeben(*this);
    alleBeenden();
}

void VozurOrude::alleBeenden() {
    if (!wege_.empty()) protokoll("Alle Abgriffe beendet (" + std::to_string(wege_.size()) + ")");
    entferneAlleWege();
}

// Ended together: the audio system hands every program back before any
// route's parts go, which one by one it could not.
void VozurOrude::entferneAlleWege() {
    std::vector<SoundWeg*> liste;
    for (auto& [id, w] : wege_) {
        if (!w->laeuft() && !w->ausfall().empty()) meldeAusfall(id, *w);
        liste.push_back(w.get());
    }
    if (!liste.empty()) SoundWeg::stoppeAlle(*u_.audio, liste);
    for (const auto& id : wegIds())
        entferneWeg(id, false);
}

void VozurOrude::pausieren(bool an) {
    pausiert_ = an;
    emit pausiertGeaendert();
    if (an) {
        alleBeenden();
        zeigeHinweis(
            T("Kalvero ist pausiert – alle Programme klingen jetzt ganz normal. Über Rechtsklick auf das "
              "Symbol wieder einschalten."));
    } else {
        zeigeHinweis(T("Kalvero arbeitet wieder."));
    }
    abgleichen();
}
