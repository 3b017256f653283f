/*
 * Turns pad keys and calls from the views into edits of the master setting's effect list. The
 * constructor loads the stored bindings and play modes; keys work only after starten(), which
 * installs the receiver and registers them. A key event is queued to tasteGedrueckt(), which calls
 * schalte(), and that edits the list through the routing controller and emits geaendert(). Whether
 * a pad is on is not stored here but read from the master list when asked. A key is registered
 * under its pad's index in SDJKern::pads(), and the same index comes back with the event.
 */
#include "main/djpult/SoundDJ.h"

#include "main/djpult/SDJKern.h"
#include "main/einstellungen/SEinstellung.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/steuerung/VozurOrude.h"
#include "plattform/tasten/TastenDienst.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <QMetaObject>
#include <QPointer>

#include <nlohmann/json.hpp>

namespace {

constexpr auto kSignatur = tastenSignatur("DJPA");

SoundDJ* installiertesPult = nullptr;

// A stored value that is a JSON object, or a text holding one.
std::optional<nlohmann::json> objekt(const nlohmann::json& wert) {
    if (wert.is_object()) return wert;
    if (!wert.is_string()) return std::nullopt;
    // Parsing with exceptions off yields a discarded value for broken text, which the next line
    // turns into "none".
    auto j = nlohmann::json::parse(wert.get<std::string>(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

} // namespace

bool SoundDJ::nurMitKI(std::string_view id) {
    return id == "beatpause" || id == "nurbeat" || id == "hall";
}

bool SoundDJ::nutztKI(std::string_view id) {
    return id == "hall" || id == "karaoke" || id == "nurstimme";
}

bool SoundDJ::brauchtStandard(std::string_view id) {
    return id == "beatpause" || id == "nurbeat";
}

bool SoundDJ::erlaubt(std::string_view id, const std::optional<std::string>& modul) {
    // An empty `modul` does not equal "standard", so without an active model the pads that need
    // the standard one are refused.
    return modul == std::optional<std::string>("standard") || !brauchtStandard(id);
}

SoundDJ::SoundDJ(Umgebung umgebung, QObject* eltern) : QObject(eltern), u_(std::move(umgebung)) {
    laden();
}

SoundDJ::~SoundDJ() {
    // The registered keys are released before their receiver is removed. The receiver is cleared
    // only if starten() of this object installed it.
    if (u_.tasten) {
        for (const auto& [pad, h] : refs_)
            u_.tasten->abmelden(h);
        if (handler_) u_.tasten->setzeEmpfaenger(kSignatur, {});
    }
    // Another console may have been installed in the meantime; that one stays.
    if (installiertesPult == this) installiertesPult = nullptr;
}

SoundDJ& SoundDJ::gemeinsam() {
    Q_ASSERT(installiertesPult);
    return *installiertesPult;
}

SoundDJ* SoundDJ::installiert() {
    return installiertesPult;
}

void SoundDJ::installiere(SoundDJ* dj) {
    installiertesPult = dj;
}

SoundDJ::KIStand SoundDJ::kiStand() const {
    // Without a callback the default state applies: nothing ready, no active model.
    return u_.ki ? u_.ki() : KIStand{};
}

void SoundDJ::laden() {
    const auto alle = u_.vorgaben->alle();
    if (auto it = alle.find(std::string(schluesselTasten)); it != alle.end()) {
        // Collected in a local map first and taken over only when every entry can be read. A
        // single bad binding rejects the whole set and leaves belegung_ empty.
        std::map<std::string, Kuerzel> b;
        bool lesbar = false;
        if (auto j = objekt(*it)) {
            lesbar = true;
            for (auto e = j->begin(); e != j->end(); ++e) {
                auto k = TastenKuerzel::ausJson(e.value());
                if (!k) {
                    lesbar = false;
                    break;
                }
                b.emplace(e.key(), std::move(*k));
            }
        }
        if (lesbar)
            belegung_ = std::move(b);
        else
            u_.vorgaben->setze(schluesselTastenUnlesbar, *it);
    }
    if (auto it = alle.find(std::string(schluesselHalten)); it != alle.end()) {
        std::map<std::string, bool> h;
        bool lesbar = false;
        if (auto j = objekt(*it)) {
            lesbar = true;
            for (auto e = j->begin(); e != j->end(); ++e) {
                if (!e.value().is_boolean()) {
                    lesbar = false;
                    break;
                }
                h.emplace(e.key(), e.value().get<bool>());
            }
        }
        // Unreadable play modes are ignored, which leaves every pad at the default, hold.
        if (lesbar) haltenModus_ = std::move(h);
    }
}

void SoundDJ::starten() {
    // A repeated call skips the receiver and only registers the keys again.
    if (u_.tasten && !handler_) {
        handler_ = true;
        if (u_.ereignisseAnschliessen) u_.ereignisseAnschliessen();
        // Only events of the pads' own signature arrive here; the program's
        // own keys go to their own receiver. The switch runs after the event
        // has been read, in the order the events came.
        QPointer<SoundDJ> selbst(this);
        // The guarded pointer is tested twice, on arrival and again in the queued call, because
        // the console can be destroyed between the two.
        u_.tasten->setzeEmpfaenger(kSignatur, [selbst](const TastenEreignis& e) {
            if (!selbst) return;
            // The range is tested before the conversion to int. Larger numbers become -1, which
            // tasteGedrueckt() ignores.
            const int index = e.kennung.nummer <= 11 ? int(e.kennung.nummer) : -1;
            const bool gedrueckt = e.gedrueckt;
            QMetaObject::invokeMethod(
                selbst.data(),
                [selbst, index, gedrueckt] {
                    if (selbst) selbst->tasteGedrueckt(index, gedrueckt);
                },
                Qt::QueuedConnection);
        });
    }
    registrieren();
}

void SoundDJ::registrieren() {
    if (!u_.tasten) return;
    // Old handles are released first, so a key moved from one pad to another is free when it is
    // registered again. refs_ then holds only the successful registrations, which is what aktiv()
    // reports.
    for (const auto& [pad, h] : refs_)
        u_.tasten->abmelden(h);
    refs_.clear();
    const auto& pads = SDJKern::pads();
    for (std::size_t i = 0; i < pads.size(); ++i) {
        auto it = belegung_.find(pads[i].id);
        if (it == belegung_.end()) continue;
        // A combination another program holds stays unregistered, silently.
        if (auto h = u_.tasten->registrieren(it->second.taste, it->second.modifikatoren,
                                             {kSignatur, std::uint32_t(i)}))
            refs_[pads[i].id] = *h;
    }
}

void SoundDJ::sichereTasten() {
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [pad, k] : belegung_)
        j[pad] = k.alsJson();
    try {
        u_.vorgaben->setzeText(schluesselTasten,
                               j.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict));
    } catch (const nlohmann::json::exception&) {
        // A character that is not UTF-8 cannot be stored: the binding holds
        // in memory and is registered, but is not saved.
    }
}

void SoundDJ::setze(const std::string& pad, std::optional<Kuerzel> kuerzel) {
    if (kuerzel)
        belegung_[pad] = std::move(*kuerzel);
    else
        belegung_.erase(pad);
    // Views read again on geaendert(), so the signal comes last, when aktiv() already reflects the
    // new registration.
    sichereTasten();
    registrieren();
    emit geaendert();
}

bool SoundDJ::halten(const std::string& pad) const {
    auto it = haltenModus_.find(pad);
    return it == haltenModus_.end() || it->second;
}

void SoundDJ::setzeHalten(const std::string& pad, bool h) {
    // The mode applies at once in memory, even if saving it fails below.
    haltenModus_[pad] = h;
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [id, wert] : haltenModus_)
        j[id] = wert;
    try {
        u_.vorgaben->setzeText(schluesselHalten,
                               j.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict));
    } catch (const nlohmann::json::exception&) {
    }
    emit geaendert();
}

void SoundDJ::tasteGedrueckt(int index, bool gedrueckt) {
    const auto& pads = SDJKern::pads();
    if (index < 0 || index >= int(pads.size())) return;
    const std::string id = pads[std::size_t(index)].id;
    if (gedrueckt) {
        // insert() reports false for a key already held. Without this, the repeats of a held key
        // would flip a toggle pad on and off.
        if (!gedrueckt_.insert(id).second) return; // key repeat
        if (halten(id))
            schalte(id, true);
        else
            schalte(id, !ist(id));
    } else {
        // Cleared in toggle mode as well, or the next press would be taken for a repeat.
        gedrueckt_.erase(id);
        if (halten(id)) schalte(id, false);
    }
}

const std::vector<SEffektEinstellung>& SoundDJ::master() const {
    return u_.regie->speicher().gesamt.effekte;
}

void SoundDJ::aendereMaster(const std::function<void(std::vector<SEffektEinstellung>&)>& f) {
    u_.regie->aendereGesamt([&](SEinstellung& e) { f(e.effekte); });
}

void SoundDJ::schalte(const std::string& pad, bool an) {
    if (an) {
        // Only switching on is checked, so a pad can still be switched off after its AI module has
        // gone.
        const KIStand ki = kiStand();
        // Two separate conditions: "hall" needs any model that can run now, while "beatpause" must
        // also pass the test for the standard model below.
        if (nurMitKI(pad) && (!ki.bereit || !ki.laeuftImmerMit)) {
            u_.regie->meldeHinweis(
                T("Dieses Pad braucht das KI-Modul (Einstellungen → KI-Stimmentrennung)."));
            return;
        }
        if (!erlaubt(pad, ki.aktiv)) {
            u_.regie->meldeHinweis(
                T("Dieses Pad braucht die Standard-KI (Einstellungen → KI-Stimmentrennung). "
                  "Die Hochwertige Stimme kennt kein Schlagzeug."));
            return;
        }
    }
    // The console goes on first, so the pad is set in a list that einschalten() has already worked
    // on.
    if (!SDJKern::istEin(master())) pultSchalten(true);
    aendereMaster([&](std::vector<SEffektEinstellung>& l) { SDJKern::setze(l, pad, an); });
    emit geaendert();
}

bool SoundDJ::ist(const std::string& pad) const {
    return SDJKern::ist(master(), pad);
}

bool SoundDJ::pultAn() const {
    return SDJKern::istEin(master());
}

void SoundDJ::pultSchalten(bool an) {
    VozurOrude& regie = *u_.regie;
    if (an) {
        // Has to be stored before the master is forced on below; afterwards the value would read
        // true every time.
        u_.vorgaben->setzeWahrheit(schluesselVorher, regie.speicher().gesamtAn);
        aendereMaster([](std::vector<SEffektEinstellung>& l) { SDJKern::einschalten(l); });
        regie.gesamtSchalten(true);
    } else {
        if (u_.mischpultLeeren) u_.mischpultLeeren();
        aendereMaster([](std::vector<SEffektEinstellung>& l) { SDJKern::ausschalten(l); });
        // A missing value counts as "was off". The master then goes off only if nothing else uses
        // it: an equaliser, a bass or treble value, or an effect left after ausschalten() keeps it
        // running.
        if (!u_.vorgaben->wahrheit(schluesselVorher).value_or(false)) {
            const SEinstellung& g = regie.speicher().gesamt;
            if (!g.eqAn && g.bass == 0.0f && g.hoehen == 0.0f && g.effekte.empty())
                regie.gesamtSchalten(false);
        }
    }
    emit geaendert();
}

// The loop, ride and knob setters edit the list as it stands: unlike schalte(), they neither
// switch the console on nor check for an AI model.
void SoundDJ::laenge(float sekunden) {
    aendereMaster([&](std::vector<SEffektEinstellung>& l) { SDJKern::schleifeLaenge(l, sekunden); });
    emit geaendert();
}

void SoundDJ::schlaege(float s) {
    aendereMaster([&](std::vector<SEffektEinstellung>& l) { SDJKern::schleifeSchlaege(l, s); });
    emit geaendert();
}

void SoundDJ::sekundenBetrieb() {
    aendereMaster([](std::vector<SEffektEinstellung>& l) { SDJKern::schleifeSekundenBetrieb(l); });
    emit geaendert();
}

void SoundDJ::fahrt(float s) {
    aendereMaster([&](std::vector<SEffektEinstellung>& l) { SDJKern::fahrtSchlaege(l, s); });
    emit geaendert();
}

void SoundDJ::regler1(const std::string& pad, float wert) {
    aendereMaster([&](std::vector<SEffektEinstellung>& l) { SDJKern::setzeRegler1(l, pad, wert); });
    emit geaendert();
}

float SoundDJ::wertRegler1(const std::string& pad, float standard) const {
    return SDJKern::regler1(master(), pad, standard);
}

// Like the other getters, reads the current master list, so changes made elsewhere through the
// routing controller show up too.
float SoundDJ::schleifeSekunden() const {
    return SDJKern::schleifeSekunden(master());
}

std::optional<float> SoundDJ::schleifeSchlaege() const {
    return SDJKern::schleifeSchlaegeGewaehlt(master());
}

float SoundDJ::fahrtSchlaege() const {
    return SDJKern::fahrtSchlaegeGewaehlt(master());
}
