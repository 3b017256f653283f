/*
 * Passes each call of the DJ controls on to the function registered for it in one shared object.
 * When none is registered, the outcome depends on the operation: switching pre-listening, overlay,
 * effects or build-ups puts a message in the status line, the level and stem calls act on the
 * model itself, and the queries answer with none or nullptr. The slots are read anew on each call,
 * so a function registered later takes effect at once.
 */
#include "main/djwidgets/SDJBedienung.h"

#include "main/djplayer/SoundDJPlayer.h"
#include "main/einstellungen/SoundSprache.h"

#include <algorithm>
#include <array>

void SDJBedienung::fehlt(SoundDJPlayer& m) {
    m.meldung = T("Diese Funktion steht gerade nicht zur Verfügung.");
}

SDJBedienung& SDJBedienung::gemeinsam() {
    static SDJBedienung b;
    return b;
}

void SDJBedienung::vorhoeren(SoundDJPlayer& m, int deck) {
    if (auto& f = gemeinsam().vorhoerenUmschalten)
        f(m, deck);
    else
        fehlt(m);
}

void SDJBedienung::gesang(SoundDJPlayer& m, int von) {
    if (auto& f = gemeinsam().gesangUmschalten)
        f(m, von);
    else
        fehlt(m);
}

void SDJBedienung::gesangLaut(SoundDJPlayer& m, double wert) {
    // The registered function gets the value as it came; the limits apply only to the fallback,
    // where 2.0 becomes 1.5.
    if (auto& f = gemeinsam().gesangLautSetzen) return f(m, wert);
    // Without the overlay's layer no overlay runs: the level is all there is to set.
    m.gesangLaut = std::clamp(wert, 0.0, 1.5);
}

void SDJBedienung::stemEffekt(SoundDJPlayer& m, SDJStemEffekt art, std::optional<int> deck) {
    if (auto& f = gemeinsam().stemEffektUmschalten)
        f(m, art, deck);
    else
        fehlt(m);
}

void SDJBedienung::aufbau(SoundDJPlayer& m, SDJAufbauArt art) {
    if (auto& f = gemeinsam().aufbauUmschalten)
        f(m, art);
    else
        fehlt(m);
}

void SDJBedienung::stem(SoundDJPlayer& m, int deck, int stem, float gain) {
    // With a registered function the model's own stemSetzen is not called from here, so that
    // function has to bring about the gain change itself.
    if (auto& f = gemeinsam().stemSetzen) return f(m, deck, stem, gain);
    m.stemSetzen(deck, stem, gain);
}

void SDJBedienung::stemUmschalten(SoundDJPlayer& m, int deck, int stem) {
    if (auto& f = gemeinsam().stemStumm) return f(m, deck, stem);
    m.stemStumm(deck, stem);
}

bool SDJBedienung::stemsDa(const SoundDJPlayer& m) {
    if (auto& f = gemeinsam().stemsMoeglich) return f(m);
    // The player orders a title's stems whenever a separator is set up: a
    // downloaded network, or else the built-in one.
    return SoundDJPlayer::stemsMoeglich();
}

std::optional<int> SDJBedienung::quelle(const SoundDJPlayer& m) {
    if (auto& f = gemeinsam().gesangQuelle) return f(m);
    return std::nullopt;
}

SDJStellen* SDJBedienung::stellen(const SoundDJPlayer& m) {
    auto& f = gemeinsam().stellenFuer;
    // Calling an empty std::function throws, hence the test first. Callers must expect nullptr.
    return f ? f(m) : nullptr;
}

SDJKnaller* SDJBedienung::knaller(SoundDJPlayer& m) {
    auto& f = gemeinsam().knallerFuer;
    return f ? f(m) : nullptr;
}

SDJMixShow* SDJBedienung::mixShow(SoundDJPlayer& m) {
    auto& f = gemeinsam().mixShowFuer;
    return f ? f(m) : nullptr;
}

// These four only forward to SDJStemEffekte, so the texts and the button order have a single
// source.
std::string_view SDJStemEffektText::titel(SDJStemEffekt e) {
    return SDJStemEffekte::titelText(e);
}

std::string_view SDJStemEffektText::symbol(SDJStemEffekt e) {
    return SDJStemEffekte::symbol(e);
}

std::string_view SDJStemEffektText::hilfe(SDJStemEffekt e) {
    return SDJStemEffekte::hilfeText(e);
}

const std::array<SDJStemEffekt, 3>& SDJStemEffektText::knoepfe() {
    return SDJStemEffekte::knoepfe();
}
