/*
 * Hands out plug-in instances for effect entries and keeps the saved states of an entry's
 * instances in step. The registry holds only weak pointers, so the effects decide how long an
 * instance lives, and lookups sweep out the expired ones. A new instance starts from a running
 * sibling's state or else the stored one. When an instance saves, its callback carries the state
 * to the settings hook and then to the siblings.
 */
#include "main/klang/SAUVerwaltung.h"

#include "main/einstellungen/SEinstellung.h"
#include "main/einstellungen/VozurOrudeSpeicher.h"
#include "main/klang/SAUEffekt.h"
#include "main/klang/SAUInstanz.h"

#include <algorithm>
#include <iostream>

namespace {
SAUVerwaltung* gemeinsam_ = nullptr;
}

SAUVerwaltung::SAUVerwaltung(SPluginWirt& wirt, int maxBlock, Protokoll protokoll)
    : wirt_(wirt), maxBlock_(maxBlock), protokoll_(std::move(protokoll)) {}

SAUVerwaltung::~SAUVerwaltung() {
    // A registry that is no longer the shared one leaves its successor's pointer alone.
    if (gemeinsam_ == this) gemeinsam_ = nullptr;
    // Instances that outlive the registry must not call back into it.
    for (auto& [id, liste] : instanzen_)
        for (auto& w : liste)
            if (auto i = w.lock()) i->zustandGeaendert = nullptr;
}

SAUVerwaltung* SAUVerwaltung::gemeinsam() {
    return gemeinsam_;
}
void SAUVerwaltung::setzeGemeinsam(SAUVerwaltung* v) {
    gemeinsam_ = v;
}

void SAUVerwaltung::schreibe(const std::string& text) {
    if (protokoll_)
        protokoll_(text);
    else
        std::cerr << text << '\n';
}

std::vector<SAUModul> SAUVerwaltung::katalog() {
    return wirt_.katalog();
}

std::optional<SAUModul> SAUVerwaltung::modul(const std::string& kennung) {
    return wirt_.modul(kennung);
}

// The returned shared pointers keep the instances alive while the caller works through them. An
// entry without live instances is erased from the map here, so no caller may hold an iterator to
// it across this call.
std::vector<std::shared_ptr<SAUInstanz>> SAUVerwaltung::vorhanden(const SUUID& eintrag) {
    std::vector<std::shared_ptr<SAUInstanz>> v;
    auto it = instanzen_.find(eintrag);
    if (it == instanzen_.end()) return v;
    auto& liste = it->second;
    std::erase_if(liste, [](const std::weak_ptr<SAUInstanz>& w) { return w.expired(); });
    for (auto& w : liste)
        if (auto i = w.lock()) v.push_back(std::move(i));
    if (liste.empty()) instanzen_.erase(it);
    return v;
}

std::shared_ptr<SAUInstanz> SAUVerwaltung::instanz(const SUUID& eintrag, const std::string& kennung,
                                                   const std::optional<std::vector<std::uint8_t>>& zustand,
                                                   float fs) {
    if (kennung.empty()) return nullptr;

    // The freshest state: that of a running sibling (say the same entry at the
    // old rate, or in another program's chain), else the stored one. It is
    // not handed to the settings here: this runs inside a chain's set-up,
    // where the controller must not be re-entered; the sibling's next save
    // (at the latest when the program quits) writes it.
    std::optional<std::vector<std::uint8_t>> start = zustand;
    for (auto& geschwister : vorhanden(eintrag)) {
        // A sibling running another plug-in is skipped, since its state belongs to that other
        // kennung.
        if (!geschwister->bereit() || geschwister->kennung() != kennung) continue;
        if (auto z = geschwister->zustand()) {
            start = std::move(z);
            break;
        }
    }

    // Two failures differ: a missing plug-in gives null, while one that fails to load still gets
    // an instance, which carries the error text.
    auto e = wirt_.erzeuge(kennung, fs, maxBlock_);
    if (e.fehlt) {
        schreibe("Zusatzmodul " + kennung + " ist nicht mehr vorhanden");
        return nullptr;
    }
    std::string name = "Modul";
    if (auto m = modul(kennung)) name = m->name;
    if (!e.instanz)
        schreibe("Zusatzmodul " + name + " (" + kennung + ") konnte nicht geladen werden: " + e.fehler);
    // Restoring happens before the instance is wrapped and shared, so no audio thread can be
    // running it yet. A refused state is only logged.
    if (e.instanz && start && !start->empty() && !e.instanz->ladeZustand(*start))
        schreibe("Zusatzmodul " + name + ": gespeicherter Zustand passt nicht, Grundeinstellung");

    std::optional<std::string> fehler;
    if (!e.instanz) fehler = "Modul konnte nicht geladen werden";
    // Restoring a state goes into a second instance, so the running one is
    // never stopped for it.
    SAUInstanz::Zweite zweite = [&wirt = wirt_, kennung, fs, maxBlock = maxBlock_] {
        // The host is captured by reference and must outlive any instance that may still restore a
        // state.
        return wirt.erzeuge(kennung, fs, maxBlock).instanz;
    };
    auto neu = std::make_shared<SAUInstanz>(eintrag, kennung, name, fs, std::move(e.instanz), fehler,
                                            std::move(zweite));
    // The callback holds a bare this, which is why the destructor and vergessen clear it.
    neu->zustandGeaendert = [this](SAUInstanz& quelle, const std::vector<std::uint8_t>& bytes) {
        gesichert(quelle, bytes);
    };
    instanzen_[eintrag].push_back(neu);
    return neu;
}

void SAUVerwaltung::gesichert(SAUInstanz& quelle, const std::vector<std::uint8_t>& zustand) {
    const SUUID eintrag = quelle.eintrag();
    if (zustandSichern) zustandSichern(eintrag, zustand);
    for (auto& i : vorhanden(eintrag)) {
        if (i.get() == &quelle || !i->bereit() || i->kennung() != quelle.kennung()) continue;
        // Equal states are skipped to spare building a second instance. Loading does not fire
        // zustandGeaendert, so siblings cannot echo the save back and forth.
        if (i->zustand() != zustand) i->ladeZustand(zustand);
    }
}

// Releases the plug-ins at once, even if chains still hold the instances; their effects then pass
// the dry block.
void SAUVerwaltung::vergessen(const SUUID& eintrag) {
    for (auto& i : vorhanden(eintrag)) {
        i->zustandGeaendert = nullptr;
        i->freigeben();
    }
    instanzen_.erase(eintrag);
}

void SAUVerwaltung::alleSichern() {
    // The ids are copied first because vorhanden may erase map entries, which would break a
    // running iteration over instanzen_.
    std::vector<SUUID> eintraege;
    for (auto& [id, liste] : instanzen_)
        eintraege.push_back(id);
    for (const SUUID& id : eintraege) {
        for (auto& i : vorhanden(id)) {
            if (!i->bereit()) continue;
            if (auto z = i->zustand()) {
                if (zustandSichern) zustandSichern(id, *z);
                // One state per entry is enough: the first ready instance that delivers one wins.
                break;
            }
        }
    }
}

void SAUVerwaltung::setzeWert(const SUUID& eintrag, int regler, float wert) {
    for (auto& i : vorhanden(eintrag))
        i->setzeWert(regler, wert);
}

// An entry without a kennung still gets an effect; its instance is null, so the sound passes
// unchanged.
std::shared_ptr<SEffekt> SAUVerwaltung::neuerEffekt(const SEffektEinstellung& eintrag, float fs) {
    return std::make_shared<SAUEffekt>(
        fs, instanz(eintrag.id, eintrag.auKennung.value_or(""), eintrag.auZustand, fs));
}

// True only when the stored state changed; an unknown entry and an identical state both give
// false.
bool SAUVerwaltung::zustandEintragen(SEinstellung& einstellung, const SUUID& eintrag,
                                     const std::vector<std::uint8_t>& zustand) {
    for (auto& fx : einstellung.effekte) {
        if (fx.id != eintrag) continue;
        if (fx.auZustand == zustand) return false;
        fx.auZustand = zustand;
        return true;
    }
    return false;
}

// Programmes come before the overall setting, and the first holder ends the search: if it already
// has this state, the result is none and speicher.gesamt is not looked at.
std::optional<SAUVerwaltung::ZustandOrt>
SAUVerwaltung::zustandEintragen(VozurOrudeSpeicher& speicher, const SUUID& eintrag,
                                const std::vector<std::uint8_t>& zustand) {
    auto haelt = [&](const SEinstellung& e) {
        return std::any_of(e.effekte.begin(), e.effekte.end(),
                           [&](const auto& fx) { return fx.id == eintrag; });
    };
    for (auto& [programm, einstellung] : speicher.programme) {
        if (!haelt(einstellung)) continue;
        if (!zustandEintragen(einstellung, eintrag, zustand)) return std::nullopt;
        return ZustandOrt{programm, false};
    }
    if (haelt(speicher.gesamt) && zustandEintragen(speicher.gesamt, eintrag, zustand))
        return ZustandOrt{{}, true};
    return std::nullopt;
}
