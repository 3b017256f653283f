// Device changes, automatic switching and the import of the other program's settings.
#include "main/einstellungen/SoundSprache.h"
#include "main/steuerung/SCA.h"
#include "main/steuerung/SProgrammDatei.h"
#include "main/steuerung/SSoundSourceDatei.h"
#include "main/steuerung/SoundGeraete.h"
#include "main/steuerung/VozurOrude.h"
#include "plattform/audio/AudioSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

void VozurOrude::geraetewechsel() {
    if (u_.demo) return;
    // Each change takes a new number, and a repeat runs only while its own number is still the
    // current one. If change 2 arrives before a repeat of change 1, that repeat finds 2 instead of
    // 1 and does nothing.
    const int nummer = ++nachfassenNummer_;
    auto nachfassen = [](VozurOrude& s) {
        // The device list is read first, so that the reconciling and the DJ player's output after
        // it work with the devices present now.
        s.geraete_->neuLesen();
        s.abgleichenNachRegel();
        s.u_.dj->ausgabeNachfassen();
    };
    nachfassen(*this);
    // Devices that come up slowly are caught by the later repeats; a newer
    // change cancels the repeats of every older one.
    std::weak_ptr<VozurOrude*> w = selbst_;
    for (double sekunden : nachfassSekunden)
        abos_.push_back(u_.zeit->spaeter(sekunden, [w, nummer, nachfassen] {
            if (auto s = w.lock(); s && *s && (*s)->nachfassenNummer_ == nummer) nachfassen(**s);
        }));
    // Drops handles that nobody else shares any more, so frequent device changes do not pile them
    // up.
    std::erase_if(abos_, [](const SZeitgeber::Griff& g) { return g.use_count() == 1; });
}

void VozurOrude::standardAusgangPruefen() {
    if (u_.demo) return;
    // Asks the system itself and compares with what geraete_ last read; a difference is handled
    // like a reported device change.
    const std::string uid = SCA::standardAusgang(*u_.audio);
    if (uid.empty() || uid.starts_with("Pelinklang")) return;
    if (uid != geraete_->standardAusgang()) {
        protokoll("Systemausgabe hat gewechselt (ohne Meldung bemerkt) – gleiche an");
        geraetewechsel();
    }
}

bool VozurOrude::autoGeraet(const SGeraet& g) const {
    // A stored choice wins, even when it is false: a Bluetooth device that was switched off here
    // is not taken. Only devices without a choice follow their kind.
    if (auto it = speicher_.autoGeraete.find(g.uid); it != speicher_.autoGeraete.end()) return it->second;
    return g.art == "Bluetooth";
}

void VozurOrude::setzeAutoGeraet(const SGeraet& g, bool an) {
    speicher_.autoGeraete[g.uid] = an;
    emit speicherGeaendert();
    sichern();
}

void VozurOrude::setzeAutoUmschalten(bool an) {
    speicher_.autoUmschalten = an;
    emit speicherGeaendert();
    sichern();
}

void VozurOrude::setzeAutoMikrofon(bool an) {
    speicher_.autoMikrofon = an;
    emit speicherGeaendert();
    sichern();
}

void VozurOrude::geraeteAenderung() {
    std::set<std::string> A;
    for (const auto& g : geraete_->ausgaenge())
        A.insert(g.uid);
    // The first run only learns which outputs exist. Otherwise every device already connected at
    // start-up would count as new.
    if (!automatikErsterLauf_ && speicher_.autoUmschalten) {
        for (const auto& uid : A) {
            if (bekannteAusgaenge_.count(uid)) continue;
            const SGeraet* g = geraete_->geraet(uid);
            if (!g || !autoGeraet(*g)) continue;
            // Remembered only when no automatic device is active. Going from speakers to headset A
            // and on to headset B, the way back still leads to the speakers, not to A.
            if (!automatikGeraet_) vorherAusgang_ = geraete_->standardAusgang();
            automatikGeraet_ = uid;
            std::weak_ptr<VozurOrude*> w = selbst_;
            abos_.push_back(u_.zeit->spaeter(1.5, [w, uid] {
                auto s = w.lock();
                if (!s || !*s) return;
                VozurOrude& v = **s;
                // The device is looked up again by its uid, since it may have been unplugged
                // during the 1.5 seconds.
                const SGeraet* d = v.geraete_->geraet(uid);
                if (!d) return;
                // A copy, so that uid and name stay usable even if the calls below change the list
                // that d points into.
                const SGeraet geraet = *d;
                v.geraete_->setzeStandardAusgang(geraet.uid);
                v.geraete_->setzeSystemTon(geraet.uid);
                if (v.speicher_.autoMikrofon && geraet.eingang) v.geraete_->setzeStandardEingang(geraet.uid);
                v.zeigeHinweis("Ausgabe umgestellt auf „" + geraet.name + "“.");
                v.abgleichen();
            }));
        }
        if (automatikGeraet_ && !A.count(*automatikGeraet_)) {
            automatikGeraet_.reset();
            // Goes back only if the earlier output is still connected. If it is not, no output is
            // set here, and the memory is cleared either way.
            if (vorherAusgang_ && A.count(*vorherAusgang_)) {
                const std::string vorher = *vorherAusgang_;
                const SGeraet* g = geraete_->geraet(vorher);
                const std::string name = g ? g->name : "Standard";
                geraete_->setzeStandardAusgang(vorher);
                geraete_->setzeSystemTon(vorher);
                zeigeHinweis("Gerät getrennt – Ausgabe zurück auf „" + name + "“.");
                abgleichen();
            }
            vorherAusgang_.reset();
        }
    }
    // Replaced only at the end, because the loop above needs the old set. This also happens with
    // automatic switching off, so turning it on later does not make devices already present look
    // new.
    bekannteAusgaenge_ = std::move(A);
    automatikErsterLauf_ = false;
}

// ---------------------------------------------------------------- import

std::string VozurOrude::soundSourceDatei() {
    // Worked out on the first call and kept, so a later change of HOME has no effect.
    static const std::string pfad = [] {
        const char* heim = std::getenv("HOME");
        return std::string(heim ? heim : "") + "/Library/Application Support/SoundSource/Sources.plist";
    }();
    return pfad;
}

bool VozurOrude::soundSourceVorhanden() const {
    if (u_.demo) return false;
    std::error_code f;
    return std::filesystem::is_regular_file(soundSourceDatei(), f);
}

void VozurOrude::ausSoundSourceUebernehmen() {
    ausSoundSourceUebernehmen(soundSourceDatei());
}

void VozurOrude::ausSoundSourceUebernehmen(const std::string& datei) {
    if (u_.demo) return;
    // Stays empty when there is no regular file, which leads to the hint below instead of a report
    // of zero imports.
    std::optional<std::vector<SSoundSourceDatei::Eintrag>> eintraege;
    {
        std::error_code f;
        if (std::filesystem::is_regular_file(datei, f)) {
            std::ifstream d(datei, std::ios::binary);
            std::stringstream s;
            s << d.rdbuf();
            eintraege = SSoundSourceDatei::lies(s.str());
        }
    }
    if (!eintraege) {
        zeigeHinweis(T("SoundSource-Einstellungen nicht gefunden."));
        return;
    }
    int neu = 0, eigenesGeraet = 0;
    for (const auto& e : *eintraege) {
        const auto programm = SProgrammDatei::lies(e.pfad);
        // An entry whose program cannot be read is passed over; the rest are still imported.
        if (!programm) continue;
        const std::string& B = programm->id;
        if (!favorit(B)) {
            speicher_.favoriten.push_back(B);
            ++neu;
        }
        speicher_.pfade[B] = e.pfad;
        // Starts from the present setting, so fields the import does not supply keep their values.
        SEinstellung s = einstellung(B);
        // Imported values are limited like every other write; a value that is
        // not a number leaves the field as it was.
        if (e.lautstaerke && !std::isnan(*e.lautstaerke))
            s.lautstaerke = static_cast<float>(std::clamp(*e.lautstaerke, 0.0, 1.0));
        if (e.stumm) s.stumm = *e.stumm;
        if (e.verstaerkung)
            if (auto v = SSoundSourceDatei::verstaerkung(*e.verstaerkung)) s.verstaerkung = *v;
        if (e.geraet) {
            const std::string& K = *e.geraet;
            for (const auto& g : geraete_->ausgaenge()) {
                // Either name may be the beginning of the other: "Studio" finds "Studio Display",
                // and the reverse. The first match ends the search.
                if (!(g.name.starts_with(K) || K.starts_with(g.name))) continue;
                // A match with the current default output is not pinned, so the import leaves the
                // program's output choice alone and does not count it.
                if (g.uid != geraete_->standardAusgang()) {
                    s.ausgabeUID = g.uid;
                    ++eigenesGeraet;
                }
                break;
            }
        }
        s.bereinige();
        if (s.istStandard())
            speicher_.programme.erase(B);
        else
            speicher_.programme[B] = s;
    }
    // Signal, save and reconcile run once for the whole import. Calling aendere per entry would
    // repeat them for every program.
    emit speicherGeaendert();
    sichern();
    abgleichen();
    zeigeHinweis(T("Aus SoundSource übernommen: ") + std::to_string(neu) + T(" neue Favoriten, ") +
                 std::to_string(eigenesGeraet) + T(" mit eigenem Ausgabegerät."));
}
