/*
 * Forwards the calls of the global keys and the remote control to the controller behind s_, and
 * turns its records into the small value types of the interface. Device calls go through
 * s_.geraete(), reads of favourites, settings and profiles through s_.speicher(), and changes to
 * settings, profiles and rules through the controller's own methods. Lists are built afresh on
 * each call, so callers hold copies. An unknown identifier ends in an empty optional or false
 * where a method checks it here.
 */
#include "main/app/SoundSteuerungsAnbindung.h"

#include "main/steuerung/SArbeitsplatz.h"
#include "main/steuerung/SProgrammDatei.h"
#include "main/steuerung/SoundGeraete.h"
#include "main/steuerung/VozurOrude.h"

SoundSteuerungsAnbindung::SoundSteuerungsAnbindung(VozurOrude& steuerung, std::function<void()> hauptfenster)
    : s_(steuerung), hauptfenster_(std::move(hauptfenster)) {}

void SoundSteuerungsAnbindung::hauptfensterZeigen() {
    // Calling an empty std::function would throw, so without a callback the request does nothing.
    if (hauptfenster_) hauptfenster_();
}

void SoundSteuerungsAnbindung::meldeHinweis(const std::string& text) {
    s_.meldeHinweis(text);
}

std::string SoundSteuerungsAnbindung::standardAusgang() const {
    return s_.geraete().standardAusgang();
}

std::vector<SteuerungFuerTasten::Ausgabe> SoundSteuerungsAnbindung::ausgaenge() const {
    std::vector<Ausgabe> r;
    for (const SGeraet& g : s_.geraete().ausgaenge())
        r.push_back({g.uid, g.name, g.art});
    return r;
}

bool SoundSteuerungsAnbindung::geraetBekannt(const std::string& uid) const {
    return s_.geraete().geraet(uid) != nullptr;
}

std::optional<float> SoundSteuerungsAnbindung::lautstaerke(const std::string& uid) const {
    const SGeraet* g = s_.geraete().geraet(uid);
    if (!g) return std::nullopt;
    return s_.geraete().lautstaerke(*g, true);
}

bool SoundSteuerungsAnbindung::setzeLautstaerke(const std::string& uid, float wert) {
    const SGeraet* g = s_.geraete().geraet(uid);
    // An unknown uid ends here with false, before anything is written.
    if (!g) return false;
    const SGeraet kopie = *g; // the list may be re-read while writing
    return s_.geraete().setzeLautstaerke(kopie, true, wert);
}

void SoundSteuerungsAnbindung::setzeStandardAusgang(const std::string& uid) {
    s_.geraete().setzeStandardAusgang(uid);
}

void SoundSteuerungsAnbindung::setzeSystemTon(const std::string& uid) {
    s_.geraete().setzeSystemTon(uid);
}

void SoundSteuerungsAnbindung::stummUmschalten() {
    s_.geraete().stummUmschalten();
}

std::vector<SteuerungFuerFernbedienung::Programm> SoundSteuerungsAnbindung::programme() const {
    std::vector<Programm> r;
    for (const auto& p : s_.programme())
        r.push_back({p.id, p.name});
    return r;
}

std::vector<std::string> SoundSteuerungsAnbindung::favoriten() const {
    return s_.speicher().favoriten;
}

std::vector<std::string> SoundSteuerungsAnbindung::gespeicherteProgramme() const {
    std::vector<std::string> r;
    // Just the keys are copied; the settings stored under them are not handed out.
    for (const auto& [id, e] : s_.speicher().programme)
        r.push_back(id);
    return r;
}

std::optional<std::string> SoundSteuerungsAnbindung::anzeigename(const std::string& id) const {
    // The lookup gives the place of the application, and the name is then taken from there;
    // without a place there is no name to read.
    auto ort = s_.arbeitsplatz().ort(id);
    if (!ort) return std::nullopt;
    return SProgrammDatei::anzeigeName(*ort);
}

void SoundSteuerungsAnbindung::aendere(const std::string& id,
                                       const std::function<void(SEinstellung&)>& aenderung) {
    s_.aendere(id, aenderung);
}

std::vector<SteuerungFuerFernbedienung::Profil> SoundSteuerungsAnbindung::profile() const {
    std::vector<Profil> r;
    for (const auto& p : s_.speicher().profile)
        r.push_back({p.id.text(), p.name});
    return r;
}

void SoundSteuerungsAnbindung::profilLaden(const std::string& id) {
    for (const auto& p : s_.speicher().profile)
        if (p.id.text() == id) {
            const auto kopie = p; // loading replaces the record that holds it
            s_.profilLaden(kopie);
            // Leave at once: after loading, the loop's iterators may point into a replaced list.
            return;
        }
}

void SoundSteuerungsAnbindung::alleRegelnSetzen(bool an) {
    // The lambda edits the list inside regelnAendern, which is also called when the list is empty.
    s_.regelnAendern([an](std::vector<SRegel>& regeln) {
        for (auto& r : regeln)
            r.an = an;
    });
}
