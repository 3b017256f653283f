// Editing operations, hints, levels and spectra, visible programs.
#include "main/einstellungen/SGruppe.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/klang/SoundKette.h"
#include "main/steuerung/SArbeitsplatz.h"
#include "main/steuerung/SProgrammDatei.h"
#include "main/steuerung/SoundGeraete.h"
#include "main/steuerung/SoundWeg.h"
#include "main/steuerung/VozurOrude.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

// The callback works on a copy, so the stored entry stays as it was until the result has been
// cleaned. The order at the end holds for the other editing methods too: signal, save, and only
// then abgleichen, which must find the new values in place.
void VozurOrude::aendere(const std::string& id, const std::function<void(SEinstellung&)>& aenderung) {
    SEinstellung s = einstellung(id);
    const float vorher = s.lautstaerke;
    aenderung(s);
    // Whatever a caller writes is brought into range like every stored value;
    // a volume that is not a number is ignored rather than taken as full volume.
    if (std::isnan(s.lautstaerke)) s.lautstaerke = vorher;
    s.bereinige();
    // A setting back at its defaults loses its entry. This also shows in sichtbar, which lists a
    // silent program as long as it has an entry here.
    if (s.istStandard())
        speicher_.programme.erase(id);
    else
        speicher_.programme[id] = std::move(s);
    emit speicherGeaendert();
    sichern();
    abgleichen();
}

// The callback edits the stored object itself, not a copy as in aendere, so the volume has to be
// remembered before it runs. There is no check for defaults, as the overall setting is a single
// object without an entry to drop.
void VozurOrude::aendereGesamt(const std::function<void(SEinstellung&)>& aenderung) {
    const float vorher = speicher_.gesamt.lautstaerke;
    aenderung(speicher_.gesamt);
    if (std::isnan(speicher_.gesamt.lautstaerke)) speicher_.gesamt.lautstaerke = vorher;
    speicher_.gesamt.bereinige();
    emit speicherGeaendert();
    sichern();
    abgleichen();
}

void VozurOrude::gesamtSchalten(bool an) {
    speicher_.gesamtAn = an;
    emit speicherGeaendert();
    sichern();
    abgleichen();
}

void VozurOrude::zuruecksetzen(const std::string& id) {
    speicher_.programme.erase(id);
    emit speicherGeaendert();
    sichern();
    abgleichen();
}

bool VozurOrude::favorit(const std::string& id) const {
    return std::find(speicher_.favoriten.begin(), speicher_.favoriten.end(), id) != speicher_.favoriten.end();
}

void VozurOrude::favoritUmschalten(const std::string& id) {
    // A new favourite goes to the end, and sichtbar adds resting favourites in this same order.
    auto& f = speicher_.favoriten;
    if (auto it = std::find(f.begin(), f.end(), id); it != f.end())
        f.erase(it);
    else
        f.push_back(id);
    emit speicherGeaendert();
    sichern();
}

void VozurOrude::alleZeigen(bool an) {
    speicher_.alleZeigen = an;
    emit speicherGeaendert();
    sichern();
}

void VozurOrude::profilSpeichern(const std::string& name) {
    // The profile gets its own copy of the program settings, so later edits do not reach it. The
    // fresh id tells two profiles of the same name apart.
    speicher_.profile.push_back({SUUID::neu(), name, speicher_.programme});
    emit speicherGeaendert();
    sichern();
}

void VozurOrude::profilLaden(const Profil& profil) {
    // The whole map is replaced, not merged: a program that has an entry now but none in the
    // profile loses it. The overall setting and the favourites stay as they are.
    speicher_.programme = profil.programme;
    emit speicherGeaendert();
    sichern();
    abgleichen();
}

void VozurOrude::profilLoeschen(const Profil& profil) {
    speicher_.profile.erase_if([&](const Profil& p) { return p.id == profil.id; });
    emit speicherGeaendert();
    sichern();
}

void VozurOrude::setzeLautStufe(std::int64_t stufe) {
    // Brings the level into 0 to 2: -5 becomes 0 and 7 becomes 2. The comparison comes after this,
    // so asking for 7 at level 2 changes nothing and leaves lautSeit at its old time.
    const std::int64_t s = stufe < 1 ? 0 : std::min<std::int64_t>(stufe, 2);
    if (s == speicher_.lautStufe) return;
    speicher_.lautStufe = s;
    // A move from 1 to 2 restarts the time as well; level 0 clears it.
    speicher_.lautSeit = s == 0 ? 0.0 : u_.zeit->jetzt();
    emit speicherGeaendert();
    sichern();
    abgleichen();
}

void VozurOrude::regelnAendern(const std::function<void(std::vector<SRegel>&)>& aenderung) {
    aenderung(speicher_.regeln);
    emit speicherGeaendert();
    sichern();
}

void VozurOrude::regelMerkerSetzen(const std::map<std::string, std::string>& merker) {
    // An unchanged map causes neither a signal nor a write to the settings.
    if (merker == speicher_.regelMerker) return;
    speicher_.regelMerker = merker;
    emit speicherGeaendert();
    sichern();
}

void VozurOrude::abgleichenNachRegel() {
    // Neither signals nor saves, which lets geraetewechsel call it in every repeat without writing
    // the settings.
    abgleichen();
}

bool VozurOrude::gruppeAnlegen(const std::string& name, const std::vector<std::string>& uids) {
    if (uids.size() < 2) return false;
    // The check for an empty name follows the cleaning, so a name of which nothing remains is
    // refused too. On false nothing has been changed.
    const std::string bereinigt = SGruppe::bereinigterName(name);
    if (bereinigt.empty()) return false;
    speicher_.gruppen.push_back({SGruppe::neueId(), bereinigt, uids});
    emit speicherGeaendert();
    sichern();
    abgleichen();
    return true;
}

void VozurOrude::gruppeLoeschen(const std::string& id) {
    auto g = std::find_if(speicher_.gruppen.begin(), speicher_.gruppen.end(),
                          [&](const SGruppe& x) { return x.id == id; });
    if (g == speicher_.gruppen.end()) return;
    // Programs refer to a group by its kennung in ausgabeUID. These references are cleared before
    // the group is erased, or the programs would keep an output that no longer exists.
    const std::string kennung = g->kennung();
    for (auto& [app, s] : speicher_.programme)
        if (s.ausgabeUID && *s.ausgabeUID == kennung) s.ausgabeUID.reset();
    std::erase_if(speicher_.gruppen, [&](const SGruppe& x) { return x.id == id; });
    emit speicherGeaendert();
    sichern();
    abgleichen();
}

void VozurOrude::meldeHinweis(const std::string& text) {
    hinweis_ = text;
    emit hinweisGeaendert();
    // Without this the timer of an earlier hint would clear the new one too soon: with hints at 0
    // and 6 seconds, the second would vanish at 9 instead of 15.
    if (hinweisAufgabe_) hinweisAufgabe_->abbrechen();
    // The timer may fire after the controller has gone, so it holds a weak reference and checks
    // both the lock and the pointer inside.
    std::weak_ptr<VozurOrude*> w = selbst_;
    hinweisAufgabe_ = u_.zeit->spaeter(9.0, [w] {
        if (auto s = w.lock(); s && *s) {
            (*s)->hinweis_.reset();
            emit(*s)->hinweisGeaendert();
        }
    });
}

void VozurOrude::meldeDauerHinweis(const std::string& text) {
    // No timer is started: this text stays until dauerHinweisSchliessen or a newer text. It shares
    // its signal with the short hint, so a listener has to look at both.
    dauerHinweis_ = text;
    emit hinweisGeaendert();
}

void VozurOrude::dauerHinweisSchliessen() {
    if (!dauerHinweis_) return;
    dauerHinweis_.reset();
    emit hinweisGeaendert();
}

void VozurOrude::setzeDjMixerDa(bool da) {
    if (da == djMixerDa_) return;
    djMixerDa_ = da;
    emit djMixerDaGeaendert();
}

// ---------------------------------------------------------------- levels and spectra

float VozurOrude::pegelLive(const std::string& id) const {
    if (u_.demo) return u_.demoMusik->pegel(id);
    if (id == djMixerID) {
        const auto [l, r] = u_.dj->spitze();
        // The louder channel counts, limited to full scale: 0.4 and 1.3 give 1.0.
        return std::min(std::max(l, r), 1.0f);
    }
    auto it = wege_.find(id);
    return it == wege_.end() ? 0.0f : it->second->kette().spitzeAus();
}

std::optional<std::array<float, 16>> VozurOrude::spektrum(const std::string& id) const {
    if (u_.demo) return u_.demoMusik->spektrum(id);
    if (id == djMixerID) {
        // The mixer chain can be null even while the player runs, hence the second check.
        SoundKette* k = u_.dj->laeuft() ? u_.dj->mischerKette() : nullptr;
        if (!k) return std::nullopt;
        k->setzeSpektrumAn(true);
        return k->spektrumKopie();
    }
    auto it = wege_.find(id);
    if (it == wege_.end()) return std::nullopt;
    // Analysis is not switched on here as it is for the mixer; for a program that is done through
    // spektrumAn.
    return it->second->kette().spektrumKopie();
}

std::array<float, 16> VozurOrude::spektrumGesamt() const {
    if (u_.demo) return u_.demoMusik->spektrumGesamt();
    // Each band takes the highest value of all chains, not their sum: 0.2 and 0.5 give 0.5. With
    // nothing running all bands stay at zero.
    std::array<float, 16> g{};
    auto nimm = [&](SoundKette& k) {
        k.setzeSpektrumAn(true);
        const auto b = k.spektrumKopie();
        for (std::size_t i = 0; i < g.size(); ++i)
            g[i] = std::max(g[i], b[i]);
    };
    for (const auto& [id, w] : wege_)
        nimm(w->kette());
    if (u_.dj->laeuft())
        if (SoundKette* k = u_.dj->mischerKette()) nimm(*k);
    return g;
}

void VozurOrude::spektrumAn(const std::string& id, bool an) {
    if (auto it = wege_.find(id); it != wege_.end()) it->second->kette().setzeSpektrumAn(an);
}

void VozurOrude::visualAnmelden(bool an) {
    // Counts the displays that are signed on. The floor at zero matters: at -1 the next sign-on
    // would only reach 0 and go unnoticed.
    visualZaehler_ = std::max(0, visualZaehler_ + (an ? 1 : -1));
    abgleichen();
}

const SProgramm& VozurOrude::djMixerProgramm() const {
    // Built on first request and then reused; the returned reference points into this member.
    if (!djMixerProgramm_) {
        const std::string id(djMixerID);
        djMixerProgramm_ = SProgramm{id,
                                     T("DJ-Player"),
                                     {{0, u_.eigenePid, id, true, false, {}, {}}},
                                     std::nullopt,
                                     std::string("opticaldisc.fill")};
    }
    return *djMixerProgramm_;
}

std::vector<SProgramm> VozurOrude::sichtbar() const {
    // The order is known programs first, then the DJ player, then favourites that are not running.
    std::vector<SProgramm> liste;
    for (const auto& p : programme_)
        if (p.spielt() || speicher_.alleZeigen || favorit(p.id) || speicher_.programme.count(p.id))
            liste.push_back(p);
    if (djMixerDa_) liste.push_back(djMixerProgramm());
    for (const auto& f : speicher_.favoriten) {
        // Skips favourites already listed above, so none appears twice. One that ruhendes cannot
        // locate is left out of the list but remains a favourite.
        if (std::any_of(liste.begin(), liste.end(), [&](const SProgramm& p) { return p.id == f; })) continue;
        if (auto r = ruhendes(f)) liste.push_back(std::move(*r));
    }
    return liste;
}

std::optional<SProgramm> VozurOrude::ruhendes(const std::string& id) const {
    std::optional<std::string> ort;
    // With an error code exists returns false on a failure instead of throwing, and the search
    // goes on with the workplace.
    std::error_code fehler;
    if (auto it = speicher_.pfade.find(id);
        it != speicher_.pfade.end() && std::filesystem::exists(it->second, fehler))
        ort = it->second;
    if (!ort) ort = u_.arbeitsplatz->ort(id);
    if (!ort) return std::nullopt;
    std::string name = SProgrammDatei::anzeigeName(*ort);
    return SProgramm{id, name, {}, *ort, std::nullopt};
}

void VozurOrude::programmHinzufuegen(const std::string& pfad) {
    const auto p = SProgrammDatei::lies(pfad);
    if (!p) {
        zeigeHinweis(T("Das ist kein Programm."));
        return;
    }
    // The path is stored even for a program that is already a favourite, so adding it again from a
    // new place updates where ruhendes looks.
    speicher_.pfade[p->id] = pfad;
    if (!favorit(p->id)) speicher_.favoriten.push_back(p->id);
    emit speicherGeaendert();
    sichern();
    zeigeHinweis("„" + SProgrammDatei::anzeigeName(pfad) + "“ " +
                 T("hinzugefügt – Einstellungen gelten ab dem Start."));
}
