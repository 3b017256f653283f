// Deck transport, cue points, hot cues and the knob transfer to the engine.
#include "main/djplayer/SoundDJPlayer.h"

#include "main/djplayer/SDJMusikApp.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/player/SPlayerMischer.h"
#include "main/player/SPlayerTitel.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <algorithm>
#include <cmath>

namespace {
// Deck positions count samples while cues and drags are kept in seconds; this factor converts
// between them.
constexpr double fs = SPlayerTitel::abtastrate;
} // namespace

void SoundDJPlayer::abspielen(int deck) {
    starten();
    if (istExtern(deck))
        externUmschalten(deck);
    else
        mischer_->deck(deck).umschalten();
}

bool SoundDJPlayer::deckSpielt(int deck) const {
    // A Music app title counts as playing only if it was started, hasn't ended and the app itself
    // reports playback. Any deck number other than 1 reads slot 0.
    if (const auto& e = externe()[std::size_t(deck == 1)])
        return e->gestartet && !e->beendet && musikApp().zustand().spielt;
    return mischer_->deck(deck).spielt();
}

bool SoundDJPlayer::deckGeladen(int deck) const {
    if (istExtern(deck)) return true;
    return mischer_->deck(deck).geladen();
}

bool SoundDJPlayer::spieltIrgendwas() const {
    return deckSpielt(0) || deckSpielt(1);
}

void SoundDJPlayer::alleAnhalten() {
    kiDJ = false;
    for (auto& l : leistung_)
        l->mixShowAbbrechen();
    gesangBeenden();
    if (fadeZeitgeber) fadeZeitgeber->abbrechen();
    fadeZeitgeber.reset();
    for (int d = 0; d < 2; ++d) {
        if (istExtern(d)) {
            if (deckSpielt(d)) musikApp().pause();
        } else if (mischer_->deck(d).spielt()) {
            mischer_->deck(d).pause();
        }
    }
    // Just these five pads are released; others, such as hallraum, stay as they were.
    for (const char* pad : {"roll", "gate", "echoout", "filterfahrt", "bremse"}) {
        // A roll on the stems lives in the decks, so erasing the pad alone wouldn't stop it.
        if (std::string(pad) == "roll" && rollAufStimme) {
            mischer_->deck(0).stimmenRoll(false, rollHalb);
            mischer_->deck(1).stimmenRoll(false, rollHalb);
            rollAufStimme = false;
        }
        padsAn.aendere([&](auto& p) { p.erase(pad); });
        padsAnwenden();
    }
}

// Drag steps add up in schiebeZiel instead of starting from the moving play position: from 10 s,
// steps of +2 and +3 give 15 s. The target stays between 0 and 0.1 s before the end, so at most
// 179.9 s in a title of 180 s. A stopped deck follows at once, a playing one jumps in schiebeEnde.
void SoundDJPlayer::schiebe(int deck, double sek) {
    SPlayerDeck& d = mischer_->deck(deck);
    const Titel t = d.aktuellerTitel();
    if (!t) return;
    const double start = schiebeZiel[deck].value_or(d.positionSekunden());
    const double ziel = std::min(std::max(start + sek, 0.0), std::max(t->dauer() - 0.1, 0.0));
    schiebeZiel[deck] = ziel;
    if (!d.spielt()) d.springe(ziel * fs, false);
}

void SoundDJPlayer::schiebeEnde(int deck) {
    SPlayerDeck& d = mischer_->deck(deck);
    // A stopped deck already stands at the target. The target is cleared in either case, so the
    // next drag starts from the real position.
    if (schiebeZiel[deck] && d.aktuellerTitel() && d.spielt()) d.springe(*schiebeZiel[deck] * fs, true);
    schiebeZiel[deck] = std::nullopt;
}

void SoundDJPlayer::cueSetzen(int deck) {
    mischer_->deck(deck).setzeCue(true);
}

std::optional<double> SoundDJPlayer::cueSekunden(int deck) const {
    const SPlayerDeck& d = mischer_->deck(deck);
    if (!d.geladen()) return std::nullopt;
    return d.cuePosition() / fs;
}

void SoundDJPlayer::cue(int deck) {
    if (istExtern(deck)) {
        musikApp().springe(0);
        musikApp().pause();
        return;
    }
    mischer_->deck(deck).cue();
}

// An empty slot, marked by a negative value, stores the present position; a filled one jumps to
// it. Cues belong to the file path, so a title without one has none.
void SoundDJPlayer::hotCue(int deck, int nr) {
    if (nr < 0 || nr > 3) return;
    SPlayerDeck& d = mischer_->deck(deck);
    const Titel t = d.aktuellerTitel();
    if (!t || !t->url) return;
    const std::string schluessel = t->url->string();
    std::vector<double> plaetze;
    if (auto it = hotCueSpeicher.find(schluessel); it != hotCueSpeicher.end()) plaetze = it->second;
    // A stored list may be shorter than four, and nr is used as an index below.
    while (plaetze.size() < 4)
        plaetze.push_back(-1);
    if (plaetze[std::size_t(nr)] < 0) {
        double p = d.position();
        if (t->hatRaster()) {
            // Snaps to the nearest beat, in samples: with anker 1000, periode 20000 and p 52000, k
            // is round(2.55) = 3 and p becomes 61000.
            const double k = std::round((p - t->anker) / t->periode);
            p = t->anker + k * t->periode;
        }
        // The nearest beat can lie before the start of the title. Without the limit at 0 the
        // negative value would read as an empty slot.
        plaetze[std::size_t(nr)] = std::max(p, 0.0) / fs;
        hotCueSpeicher[schluessel] = plaetze;
        hotCuesSpeichern();
    } else {
        d.springe(plaetze[std::size_t(nr)] * fs, false);
    }
    hotCuesAnzeige();
}

void SoundDJPlayer::hotCueLoeschen(int deck, int nr) {
    if (nr < 0 || nr > 3) return;
    const Titel t = mischer_->deck(deck).aktuellerTitel();
    if (!t || !t->url) return;
    auto it = hotCueSpeicher.find(t->url->string());
    if (it == hotCueSpeicher.end()) return;
    if (it->second.size() == 4) {
        it->second[std::size_t(nr)] = -1;
        // Once the last cue is gone the whole entry goes, so no list of four empty slots is saved.
        if (std::none_of(it->second.begin(), it->second.end(), [](double s) { return s >= 0; }))
            hotCueSpeicher.erase(it);
        hotCuesSpeichern();
        hotCuesAnzeige();
    }
}

// Writes the whole table each time; in demo mode the cues live in memory only.
void SoundDJPlayer::hotCuesSpeichern() {
    if (demo_) return;
    nlohmann::json alle = nlohmann::json::object();
    for (const auto& [pfad, werte] : hotCueSpeicher)
        alle[pfad] = werte;
    vorgaben_->setze(schluesselHotCues, std::move(alle));
}

void SoundDJPlayer::hotCuesAnzeige() {
    // Starts with all slots empty, so a deck without a title, a path or stored cues shows none.
    std::array<std::array<double, 4>, 2> neu{{{-1, -1, -1, -1}, {-1, -1, -1, -1}}};
    for (int d = 0; d < 2; ++d) {
        const Titel t = mischer_->deck(d).aktuellerTitel();
        if (!t || !t->url) continue;
        auto it = hotCueSpeicher.find(t->url->string());
        if (it == hotCueSpeicher.end()) continue;
        for (std::size_t i = 0; i < 4 && i < it->second.size(); ++i)
            neu[std::size_t(d)][i] = it->second[i];
    }
    hotCues.setzeWennAnders(neu);
}

void SoundDJPlayer::springe(int deck, double bruchteil) {
    if (const auto& e = externe()[std::size_t(deck == 1)]) {
        // Takes the longer of the app's duration and the one held in the entry, so the jump still
        // works while one of them is 0.
        musikApp().springe(bruchteil * std::max(musikApp().zustand().dauer, e->dauer));
        return;
    }
    SPlayerDeck& d = mischer_->deck(deck);
    const Titel t = d.aktuellerTitel();
    if (!t) return;
    // bruchteil is a share of the title: 0.25 of 8,000,000 frames is frame 2,000,000.
    d.springe(bruchteil * double(t->frames), true);
}

void SoundDJPlayer::synchronisieren(int deck) {
    if (istExtern(0) || istExtern(1)) {
        meldung = T("Kein Tempoabgleich mit einem Titel aus der Musik-App.");
        return;
    }
    mischer_->deck(deck).synchronisiere(mischer_->deck(1 - deck), true);
    // Gives syncNachfuehren 20 calls in which to pick up the new tempo.
    syncFolgt_[std::size_t(deck == 0 ? 0 : 1)] = 20;
}

// Brings the slider to the deck's target tempo after a sync. The first difference found is copied
// and ends the watch; if the tempo was equal already, the 20 calls run out without effect.
void SoundDJPlayer::syncNachfuehren() {
    for (int d = 0; d < 2; ++d) {
        int& rest = syncFolgt_[std::size_t(d)];
        if (rest <= 0) continue;
        --rest;
        // The slider shows the tempo the deck now plays at.
        const double ziel = mischer_->deck(d).tempoFaktorZiel();
        if (std::abs(ziel - tempoRegler()[std::size_t(d)]) > 1e-9) {
            tempoRegler.aendere([&](auto& t) { t[std::size_t(d)] = ziel; });
            rest = 0;
        }
    }
}

void SoundDJPlayer::tempoSetzen(int deck, double wert) {
    tempoRegler.aendere([&](auto& t) { t[std::size_t(deck)] = wert; });
    mischer_->deck(deck).setzeTempo(wert);
}

void SoundDJPlayer::kill(int deck, int band, bool an) {
    mischer_->setzeKill(deck, band, an);
}

void SoundDJPlayer::uebergangJetzt() {
    // The transition waits until prelistening has let go of the mixer: it is ended in every layer
    // and the call repeats every 0.2 s while both conditions hold.
    if (vorhoerDeck() && mischer_->cueStumm()) {
        for (auto& l : leistung_)
            l->vorhoerenBeenden();
        spaeter(0.2, [this] { uebergangJetzt(); });
        return;
    }
    if (mixShow()) return;
    dirigent_->zwischenspieleAbbrechen();
    gesangBeenden();
    if (istExtern(0) || istExtern(1))
        externUebergang();
    else
        mischer_->uebergangJetzt();
}

// Hands the complete knob state to the mixer. reglerSchreiben changes only eq and filter, so its
// values reach the sound through here.
void SoundDJPlayer::reglerAnwenden() {
    for (int d = 0; d < 2; ++d) {
        const auto& e = eq()[std::size_t(d)];
        mischer_->setzeEQ(d, float(dbAusLage(e[0])), float(dbAusLage(e[1])), float(dbAusLage(e[2])));
        // The knob's middle 0.5 becomes 0, its ends -1 and 1; 0.75 gives 0.5.
        mischer_->setzeFilter(d, float((filter()[std::size_t(d)] - 0.5) * 2.0));
        mischer_->setzeKanalLautstaerke(d, float(kanalLaut()[std::size_t(d)]));
    }
    mischer_->setzeCrossfader(float(crossfader()));
    mischer_->setzeMaster(float(master()));
}

double SoundDJPlayer::reglerLesen(int deck, const std::string& regler) const {
    const auto d = std::size_t(deck == 1 ? 1 : 0);
    if (regler == "bass") return eq()[d][0];
    if (regler == "mitten") return eq()[d][1];
    if (regler == "hoehen") return eq()[d][2];
    // Any name other than the three bands means the filter, as in reglerSchreiben.
    return filter()[d];
}

void SoundDJPlayer::reglerSchreiben(int deck, const std::string& regler, double wert) {
    const auto d = std::size_t(deck == 1 ? 1 : 0);
    if (regler == "bass")
        eq.aendere([&](auto& e) { e[d][0] = wert; });
    else if (regler == "mitten")
        eq.aendere([&](auto& e) { e[d][1] = wert; });
    else if (regler == "hoehen")
        eq.aendere([&](auto& e) { e[d][2] = wert; });
    else
        filter.aendere([&](auto& f) { f[d] = wert; });
}

// With ziel the knob starts a ride there; without it, it rides back to its rest value, and does
// nothing if no grip is held.
void SoundDJPlayer::reglerGriff(int deck, const std::string& regler, std::optional<double> ziel,
                                double sekunden) {
    const std::string schluessel = std::to_string(deck) + regler;
    auto alt = griffe.find(schluessel);
    if (!ziel && alt == griffe.end()) return;
    const double ist = reglerLesen(deck, regler);
    // A new grip during a ride keeps the first rest value. With rest 0.5 and the knob at 0.2 on
    // its way to 0.0, a grip to 1.0 rides from 0.2, and the release still returns to 0.5.
    const double rest = alt != griffe.end() ? alt->second.ruhe : ist;
    SDJGriffStand g;
    g.deck = deck;
    g.regler = regler;
    g.von = ist;
    g.nach = ziel.value_or(rest);
    g.ruhe = rest;
    g.beginn = zeit_->jetzt();
    g.dauer = sekunden;
    g.zurueck = !ziel;
    griffe[schluessel] = g;
}

void SoundDJPlayer::reglerGriffeSchritt() {
    if (griffe.empty()) return;
    const double jetzt = zeit_->jetzt();
    for (auto it = griffe.begin(); it != griffe.end();) {
        const SDJGriffStand& g = it->second;
        reglerSchreiben(g.deck, g.regler, g.wert(jetzt));
        // Only returning grips end by time. One that has a target stays in the map and keeps
        // writing its value until released.
        if (g.zurueck && jetzt - g.beginn >= g.dauer) {
            // Writes the exact rest value before the entry goes, so no remainder of the ride stays
            // on the knob.
            reglerSchreiben(g.deck, g.regler, g.ruhe);
            it = griffe.erase(it);
        } else {
            ++it;
        }
    }
}

// Puts each gripped knob back at its rest value at once, without riding there.
void SoundDJPlayer::reglerGriffeBeenden() {
    for (const auto& [schluessel, g] : griffe)
        reglerSchreiben(g.deck, g.regler, g.ruhe);
    griffe.clear();
}
