/*
 * Settles which device the DJ player's main output plays on and keeps it apart from the
 * headphones. A choice made in the window is stored in the model's mixerAlle; ausgabeAngleichen
 * weighs it against the mixer setting and the system default, hands the result to the engine and
 * records it in geraetUID once the engine accepts it. The periodic re-check takes the same path
 * and also starts an engine that stands still. In the self-test or showcase this weighing is
 * skipped and geraetWaehlen sets the engine's device directly. The headphone side is reached
 * through hooks shared by all instances.
 */
#include "main/djwidgets/SDJAusgaenge.h"

#include "main/djplayer/SoundDJPlayer.h"
#include "main/djwidgets/SDJAusgangsRegel.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/player/SPlayerAusgabe.h"
#include "main/steuerung/VozurOrude.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>

namespace {
// A function-local static is built on first use, so setting the hooks at start-up does not depend
// on the initialisation order of other globals.
SDJAusgaenge::Vorhoeren& vorhoerWeg() {
    static SDJAusgaenge::Vorhoeren v;
    return v;
}
const std::string gruppe = "gruppe:";
} // namespace

void SDJAusgaenge::setzeVorhoeren(Vorhoeren v) {
    vorhoerWeg() = std::move(v);
}

SDJAusgaenge::SDJAusgaenge(SoundDJPlayer& m) : SDJAusgaenge(m, Umgebung{}) {}

SDJAusgaenge::SDJAusgaenge(SoundDJPlayer& m, Umgebung u) : m_(m), u_(std::move(u)) {}

void SDJAusgaenge::anmelden() {
    SoundDJPlayer::leistungBauHinzufuegen([](SoundDJPlayer& m) -> std::unique_ptr<SDJLeistungBasis> {
        return std::make_unique<SDJAusgaenge>(m);
    });
}

bool SDJAusgaenge::selbsttest() const {
    if (u_.selbsttest) return *u_.selbsttest;
    return QCoreApplication::instance() &&
           QCoreApplication::arguments().contains(QStringLiteral("--djselbsttest"));
}

bool SDJAusgaenge::ohneUmleitung() const {
    return selbsttest() || m_.demo();
}

std::optional<std::string> SDJAusgaenge::mixerZiel() const {
    if (u_.mixerZiel) return u_.mixerZiel();
    return VozurOrude::gemeinsam().einstellung(std::string(VozurOrude::djMixerID)).ausgabeUID;
}

std::optional<std::string> SDJAusgaenge::hauptGeraetUID() const {
    if (m_.geraetUID()) return m_.geraetUID();
    if (auto s = SPlayerAusgabe::standardGeraet()) return s->uid;
    return std::nullopt;
}

void SDJAusgaenge::ausgabeAngleichen() {
    if (ohneUmleitung()) return;
    // A picked device that has gone is forgotten for good.
    if (m_.mixerAlle() && !SPlayerAusgabe::geraet(*m_.mixerAlle())) m_.mixerAlle = std::nullopt;
    std::optional<std::string> ziel = m_.mixerAlle() ? m_.mixerAlle() : mixerZiel();
    // The engine plays on one device: a group, or a device that is not there, is the default.
    if (ziel && (ziel->rfind(gruppe, 0) == 0 || !SPlayerAusgabe::geraet(*ziel))) ziel.reset();
    SPlayerAusgabe* a = m_.ausgabe();
    if (!a) return;
    // The re-check comes through here again and again, so a target that the model and the engine
    // both hold already is not set a second time. An empty target stands for the system default.
    if (ziel == m_.geraetUID() && ziel == a->geraeteUID()) return;
    // A true result means failure: geraetUID then keeps the device last accepted, and only the
    // status line changes.
    if (a->setzeGeraet(ziel))
        m_.meldung = T("Dieses Ausgabegerät ist nicht erreichbar.");
    else
        m_.geraetUID = ziel;
}

void SDJAusgaenge::geraeteAuffrischen() {
    m_.geraeteAuffrischen();
}

void SDJAusgaenge::ausgabeNachfassen() {
    if (!m_.laeuft() || ohneUmleitung()) return;
    geraeteAuffrischen();
    // The device is settled before the start below, so a restarted engine begins on the current
    // target.
    ausgabeAngleichen();
    // A failed start is tried again at the next re-check.
    if (SPlayerAusgabe* a = m_.ausgabe(); a && !a->laeuft()) (void)a->starten();
}

void SDJAusgaenge::geraetWaehlen(const std::optional<std::string>& uid) {
    if (!ohneUmleitung()) {
        // Passing none clears the pick; ausgabeAngleichen then falls back to the mixer setting and
        // after that to the default.
        m_.mixerAlle = uid;
        ausgabeAngleichen();
        return;
    }
    SPlayerAusgabe* a = m_.ausgabe();
    if (!a || a->setzeGeraet(uid))
        m_.meldung = T("Dieses Ausgabegerät ist nicht erreichbar.");
    else
        m_.geraetUID = uid;
}

void SDJAusgaenge::alleGeraetWaehlen(const std::optional<std::string>& uid) {
    geraetWaehlen(uid);
    // Checked after the move, because hauptGeraetUID reads what the model holds now. With the
    // headphones on A and everybody moved to A, it is the pre-listening that ends.
    if (m_.vorhoerDeck() && m_.vorhoerUID() == hauptGeraetUID()) {
        vorhoerenStoppen();
        m_.meldung = T("Beide Ausgänge lagen auf demselben Gerät – DJ-Hören wurde beendet.");
    }
}

void SDJAusgaenge::djGeraetWaehlen(const std::string& uid) {
    geraeteAuffrischen();
    std::vector<SDJGeraet> liste;
    for (const auto& g : m_.geraete())
        liste.push_back({g.uid, g.name});
    const auto standard = SPlayerAusgabe::standardGeraet();
    const auto weg = SDJAusgangsRegel::alle(
        uid, m_.geraetUID(), standard ? std::optional<std::string>(standard->uid) : std::nullopt, liste);
    // Everybody leaves the device first and the headphones take it afterwards. No result means the
    // main output plays elsewhere already or has nowhere to go, so it stays.
    if (weg) geraetWaehlen(weg);
    vorhoerGeraetWaehlen(uid);
    m_.meldung = mitWert(mitWert(T("DJ hört auf %@. Alle hören auf %@."), nameVon(uid)), alleName());
}

void SDJAusgaenge::ausgabeZuruecksetzen() {
    if (!m_.mixerAlle()) return;
    m_.mixerAlle = std::nullopt;
    // While the player is not running only the pick is dropped; the next ausgabeAngleichen works
    // out the device.
    if (m_.laeuft()) ausgabeAngleichen();
}

std::string SDJAusgaenge::nameVon(const std::string& uid) const {
    for (const auto& g : m_.geraete())
        if (g.uid == uid) return g.name;
    return "?";
}

std::string SDJAusgaenge::alleName() const {
    if (m_.demo()) return T("Externe Lautsprecher");
    if (const auto& uid = m_.geraetUID())
        for (const auto& g : m_.geraete())
            if (g.uid == *uid) return g.name;
    const auto standard = SPlayerAusgabe::standardGeraet();
    return mitWert(T("%@ (wie das System)"), standard ? standard->name : T("kein Gerät"));
}

bool SDJAusgaenge::ausgaengeGleich() const {
    return m_.vorhoerUID() && m_.vorhoerUID() == hauptGeraetUID();
}

void SDJAusgaenge::vorhoerGeraetWaehlen(const std::string& uid) {
    if (vorhoerWeg().geraetWaehlen)
        vorhoerWeg().geraetWaehlen(m_, uid);
    else
        m_.vorhoerUID = uid;
}

void SDJAusgaenge::vorhoerenStoppen() {
    if (vorhoerWeg().beenden) vorhoerWeg().beenden(m_);
}
