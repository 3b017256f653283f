/*
 * Connects the spot and loop moves to the real DJ player by forwarding each model call to its
 * mixer, its decks or its own state. A directory maps each player to its service, which is how
 * other code gets from a player to the moves. Entries are made on construction and removed on
 * destruction, so a lookup finds a service only while it lives.
 */
#include "main/autodj/SDJStellenDienst.h"

#include "main/djplayer/SoundDJPlayer.h"
#include "main/player/SPlayerDeck.h"
#include "main/player/SPlayerMischer.h"

#include <map>

namespace {

// Any number but 1 means deck 0. SDJStellen passes only 0 or 1.
std::size_t nr(int d) {
    return d == 1 ? 1 : 0;
}

// A function-local static is created on first use, so the order in which source files are
// initialised does not matter.
std::map<const SoundDJPlayer*, SDJStellenDienst*>& verzeichnis() {
    static std::map<const SoundDJPlayer*, SDJStellenDienst*> v;
    return v;
}

} // namespace

SDJStellenDienst::SDJStellenDienst(SoundDJPlayer& m) : m_(m) {
    // A second service for the same player replaces the first in the directory.
    verzeichnis()[&m] = this;
}

SDJStellenDienst::~SDJStellenDienst() {
    const auto it = verzeichnis().find(&m_);
    // Removes the entry only if it still points here, so an older service does not take out its
    // successor's.
    if (it != verzeichnis().end() && it->second == this) verzeichnis().erase(it);
}

void SDJStellenDienst::anmelden() {
    // Hands the player class a factory; the service itself is built when that is called with a
    // player.
    SoundDJPlayer::leistungBauHinzufuegen([](SoundDJPlayer& m) -> std::unique_ptr<SDJLeistungBasis> {
        return std::make_unique<SDJStellenDienst>(m);
    });
}

// The pointer leads into the service and must not outlive it. An unregistered player gives null.
SDJStellen* SDJStellenDienst::fuer(const SoundDJPlayer& m) {
    const auto it = verzeichnis().find(&m);
    return it == verzeichnis().end() ? nullptr : &it->second->stellen_;
}

bool SDJStellenDienst::ruhig() const {
    // A running mix show holds the decks like a transition.
    return m_.mischer().status().art == SPlayerMischStatus::Art::ruhig && !m_.mixShow();
}
bool SDJStellenDienst::cueStumm() const {
    return m_.mischer().cueStumm();
}
SDJStellenModell::Titel SDJStellenDienst::aktuellerTitel(int d) const {
    return m_.mischer().deck(int(nr(d))).aktuellerTitel();
}
bool SDJStellenDienst::geladen(int d) const {
    return m_.mischer().deck(int(nr(d))).geladen();
}
bool SDJStellenDienst::spielt(int d) const {
    return m_.mischer().deck(int(nr(d))).spielt();
}
std::shared_ptr<SPlayerStems> SDJStellenDienst::stemsAnsicht(int d) const {
    return m_.mischer().deck(int(nr(d))).stemsAnsicht();
}
void SDJStellenDienst::pause(int d) {
    m_.mischer().deck(int(nr(d))).pause();
}
void SDJStellenDienst::springe(int d, double frames, bool aufSchlag) {
    m_.mischer().deck(int(nr(d))).springe(frames, aufSchlag);
}
void SDJStellenDienst::springeSchlaege(int d, double s) {
    m_.mischer().deck(int(nr(d))).springeSchlaege(s);
}
void SDJStellenDienst::deckSchleife(int d, std::optional<double> s) {
    m_.mischer().deck(int(nr(d))).setzeSchleife(s);
}
// The model plays nothing through the music application yet.
bool SDJStellenDienst::extern_(int) const {
    return false;
}
bool SDJStellenDienst::stemsBereit(int d) const {
    return m_.stemsBereit()[nr(d)];
}
double SDJStellenDienst::crossfader() const {
    return m_.crossfader();
}
std::optional<int> SDJStellenDienst::vorhoerDeck() const {
    return m_.vorhoerDeck();
}
SDJStellenStand SDJStellenDienst::stellenStand(int d) const {
    return m_.stellenStand()[nr(d)];
}
void SDJStellenDienst::setzeStellenStand(int d, const SDJStellenStand& s) {
    // Changes one deck's entry inside the array, leaving the other deck's as it was.
    m_.stellenStand.aendere([&](auto& a) { a[nr(d)] = s; });
}
SDJStellenStand& SDJStellenDienst::stellenMerker(int d) {
    // Returned by reference, because SDJStellen writes a freshly computed list straight into it.
    return m_.stellenMerker[nr(d)];
}
int SDJStellenDienst::schleife(int d) const {
    return m_.schleife()[nr(d)];
}
void SDJStellenDienst::setzeSchleife(int d, int s) {
    m_.schleife.aendere([&](auto& a) { a[nr(d)] = s; });
}
double& SDJStellenDienst::cuePlatz() {
    // Also a reference: naechsteStelle assigns the new pre-listening position through it.
    return m_.cuePlatz;
}
void SDJStellenDienst::setzeMeldung(const std::string& text) {
    m_.meldung = text;
}
void SDJStellenDienst::gesangBeenden() {
    m_.gesangBeenden();
}
void SDJStellenDienst::showAbbrechen() {
    m_.dirigent().showAbbrechen();
}
