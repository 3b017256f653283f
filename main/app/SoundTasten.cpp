/*
 * Turns global key presses into actions on a SteuerungFuerTasten and keeps the bindings behind
 * them. Construction loads the stored set, starten installs the receiver and registers the keys,
 * and setze changes one binding, saves and registers all of them again. A press wakes the socket
 * notifier, verarbeiten reads it, and the receiver queues ausloesen with the action's number.
 * belegung_ holds what the user wants, refs_ the handles of what the service accepted, so the two
 * can differ.
 */
#include "main/app/SoundTasten.h"

#include "main/app/SteuerungFuerFernbedienung.h"
#include "plattform/tasten/TastenDienst.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

// Receiver and registrations must use the same signature; the destructor clears the receiver with
// it.
constexpr auto kSignatur = tastenSignatur("KALV");

struct AktionsDaten {
    SoundTasten::Aktion aktion;
    std::string_view roh;
    std::string_view titel;
};

// The order must follow the enum, because rohwert and titel index this table by the action's
// number: lauter is 3 and must stay the fourth row. The raw names are also the keys of the stored
// set, so renaming one loses its stored binding.
constexpr AktionsDaten kAktionen[] = {
    {SoundTasten::Aktion::fenster, "fenster", "Kalvero öffnen"},
    {SoundTasten::Aktion::alleStumm, "alleStumm", "Ausgabe stumm / laut"},
    {SoundTasten::Aktion::naechsteAusgabe, "naechsteAusgabe", "Nächstes Ausgabegerät"},
    {SoundTasten::Aktion::lauter, "lauter", "Ausgabe lauter"},
    {SoundTasten::Aktion::leiser, "leiser", "Ausgabe leiser"},
};

} // namespace

std::string_view SoundTasten::rohwert(Aktion a) {
    return kAktionen[nummer(a)].roh;
}

std::string_view SoundTasten::titel(Aktion a) {
    return kAktionen[nummer(a)].titel;
}

int SoundTasten::nummer(Aktion a) {
    return static_cast<int>(a);
}

std::optional<SoundTasten::Aktion> SoundTasten::ausRohwert(std::string_view text) {
    for (const auto& d : kAktionen)
        if (d.roh == text) return d.aktion;
    return std::nullopt;
}

std::optional<std::map<std::string, SoundTasten::Kuerzel>>
SoundTasten::belegungAusText(std::string_view text) {
    // With exceptions turned off, broken JSON comes back as a discarded value instead of throwing.
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    std::map<std::string, Kuerzel> b;
    for (auto it = j.begin(); it != j.end(); ++it) {
        auto k = TastenKuerzel::ausJson(it.value());
        if (!k) return std::nullopt;
        // Names are not checked against the actions. An unknown one stays in the set and is
        // written back on the next save, while registrieren passes over it.
        b.emplace(it.key(), std::move(*k));
    }
    return b;
}

std::string SoundTasten::belegungAlsText(const std::map<std::string, Kuerzel>& belegung) {
    // Members of a binding in the order taste, modifikatoren, zeichen.
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const auto& [roh, k] : belegung) {
        nlohmann::ordered_json e;
        e["taste"] = k.taste;
        e["modifikatoren"] = k.modifikatoren;
        e["zeichen"] = k.zeichen;
        j[roh] = std::move(e);
    }
    // The strict handler throws on text that is not UTF-8; setze relies on that and catches it.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

SoundTasten::SoundTasten(VorgabenSpeicher& vorgaben, TastenDienst& dienst, QObject* eltern)
    : QObject(eltern), vorgaben_(vorgaben), dienst_(dienst) {
    laden();
}

SoundTasten::~SoundTasten() {
    for (const auto& [roh, h] : refs_)
        dienst_.abmelden(h);
    // The receiver captures this, so it must not outlive the object. An instance that was never
    // started has set none and leaves the service's receiver alone.
    if (handler_) dienst_.setzeEmpfaenger(kSignatur, {});
}

SoundTasten& SoundTasten::gemeinsam() {
    // Created on first use and never deleted, so the destructor does not run for it at program
    // exit.
    static SoundTasten* t = new SoundTasten(VorgabenSpeicher::standard(), TastenDienst::gemeinsam());
    return *t;
}

void SoundTasten::laden() {
    const auto wert = vorgaben_.alle().value(std::string(schluessel), nlohmann::json());
    // Nothing stored yet: the set stays empty and nothing is kept aside.
    if (wert.is_null()) return;
    if (wert.is_string()) {
        if (auto b = belegungAusText(wert.get<std::string>())) {
            belegung_ = std::move(*b);
            return;
        }
    }
    // Starting empty is right, but the next save would overwrite what the
    // user had bound; the unreadable set is kept aside under its own key.
    vorgaben_.setze(schluesselUnlesbar, wert);
}

void SoundTasten::ereignisseAnschliessen(TastenDienst& dienst, QObject* besitzer) {
    // One watcher per service; it lives as long as its owner.
    static std::map<TastenDienst*, QSocketNotifier*> melder;
    if (melder.count(&dienst)) return;
    const int fd = dienst.ereignisQuelle();
    // No entry is made in the map, so a later call can try again.
    if (fd < 0) return;
    auto* m = new QSocketNotifier(fd, QSocketNotifier::Read, besitzer);
    melder[&dienst] = m;
    // Once the watcher is gone with its owner, its entry goes too, and the next caller can install
    // a new one.
    QObject::connect(m, &QObject::destroyed, [d = &dienst] { melder.erase(d); });
    QObject::connect(m, &QSocketNotifier::activated, m, [m, &dienst] {
        dienst.verarbeiten();
        // A lost display leaves the descriptor readable for ever.
        if (dienst.ereignisQuelle() < 0) m->setEnabled(false);
    });
}

void SoundTasten::starten() {
    // A second call skips the set-up and just registers the keys again.
    if (!handler_) {
        handler_ = true;
        ereignisseAnschliessen(dienst_, this);
        // Only presses count; the action runs on the main thread after the
        // event has been read.
        dienst_.setzeEmpfaenger(kSignatur, [this](const TastenEreignis& e) {
            if (!e.gedrueckt) return;
            // The number is copied because e is a reference and the queued call runs later. With
            // this as context, Qt drops the call if the object is destroyed first.
            const int n = static_cast<int>(e.kennung.nummer);
            QMetaObject::invokeMethod(
                this, [this, n] { ausloesen(n); }, Qt::QueuedConnection);
        });
    }
    registrieren();
}

void SoundTasten::registrieren() {
    // The old handles go first, so a combination moved from one action to another is no longer
    // held by this object when it is registered anew.
    for (const auto& [roh, h] : refs_)
        dienst_.abmelden(h);
    refs_.clear();
    for (Aktion a : alleAktionen) {
        auto it = belegung_.find(std::string(rohwert(a)));
        if (it == belegung_.end()) continue;
        // A refused combination gets no entry in refs_: aktiv then says false although the binding
        // is still in belegung_.
        if (auto h = dienst_.registrieren(it->second.taste, it->second.modifikatoren,
                                          {kSignatur, std::uint32_t(nummer(a))}))
            refs_[it->first] = *h;
    }
    // Events the connection read while registering would wait for the next
    // wake-up of its descriptor otherwise.
    QTimer::singleShot(0, this, [this] { dienst_.verarbeiten(); });
}

std::optional<SoundTasten::Kuerzel> SoundTasten::kuerzel(Aktion aktion) const {
    auto it = belegung_.find(std::string(rohwert(aktion)));
    if (it == belegung_.end()) return std::nullopt;
    return it->second;
}

bool SoundTasten::aktiv(Aktion aktion) const {
    return refs_.count(std::string(rohwert(aktion))) > 0;
}

void SoundTasten::setze(Aktion aktion, std::optional<Kuerzel> kuerzel) {
    const std::string roh(rohwert(aktion));
    if (kuerzel)
        belegung_[roh] = std::move(*kuerzel);
    else
        belegung_.erase(roh);
    try {
        vorgaben_.setzeText(schluessel, belegungAlsText(belegung_));
    } catch (const nlohmann::json::exception&) {
        // A binding text that is not UTF-8 cannot be encoded: it holds in
        // memory and is registered, but is not stored.
    }
    registrieren();
    emit belegungGeaendert();
}

void SoundTasten::ausfuehren(Aktion aktion) {
    // Takes the same path as a key press but runs at once, without the queue.
    ausloesen(nummer(aktion));
}

void SoundTasten::ausloesen(int n) {
    if (n < 0 || n >= int(alleAktionen.size()) || !steuerung_) return;
    SteuerungFuerTasten& s = *steuerung_;
    switch (alleAktionen[n]) {
    case Aktion::fenster:
        s.hauptfensterZeigen();
        break;
    case Aktion::alleStumm:
        s.stummUmschalten();
        break;
    case Aktion::naechsteAusgabe: {
        // Virtual devices are left out, then the device after the default one is taken, wrapping
        // at the end: with A, B, C and C as default, A comes next. A default that is not in the
        // filtered list, such as a virtual one, leads to the first device.
        auto geraete = s.ausgaenge();
        std::erase_if(geraete, [](const SteuerungFuerTasten::Ausgabe& g) { return g.art == "Virtuell"; });
        if (geraete.size() < 2) return;
        const std::string standard = s.standardAusgang();
        auto it = std::find_if(geraete.begin(), geraete.end(),
                               [&](const SteuerungFuerTasten::Ausgabe& g) { return g.uid == standard; });
        const auto& naechstes = it == geraete.end()
                                    ? geraete.front()
                                    : (std::next(it) == geraete.end() ? geraete.front() : *std::next(it));
        s.setzeStandardAusgang(naechstes.uid);
        s.setzeSystemTon(naechstes.uid);
        s.meldeHinweis("Ausgabe: " + naechstes.name);
        break;
    }
    case Aktion::lauter:
    case Aktion::leiser: {
        const std::string uid = s.standardAusgang();
        if (!s.geraetBekannt(uid)) return;
        auto v = s.lautstaerke(uid);
        if (!v) return;
        const float schritt = alleAktionen[n] == Aktion::lauter ? 0.05f : -0.05f;
        // Steps of 0.05 stop at the ends: 0.98 plus one step would be 1.03 and is written as 1.0.
        s.setzeLautstaerke(uid, std::clamp(*v + schritt, 0.0f, 1.0f));
        break;
    }
    }
}
