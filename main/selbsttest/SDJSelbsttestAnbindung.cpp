#include "SDJSelbsttestAnbindung.h"

#include "main/autodj/SDJLeistung.h"
#include "main/autodj/SDJStellenDienst.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/einstellungen/SEinstellung.h"
#include "main/einstellungen/SoundSprache.h"

namespace SDJSelbsttestAnbindung {

namespace {
std::string fehlt(const char* was) {
    return T(std::string(was) + " kann dieser DJ-Player noch nicht.");
}
} // namespace

std::optional<Gesang> gesang(SoundDJPlayer& p) {
    const auto& g = p.gesang();
    if (!g) return std::nullopt;
    return Gesang{g->quelle, g->gestartet};
}

std::optional<std::string> gesangStarten(SoundDJPlayer& p, int von) {
    return p.gesangStarten(von);
}

void gesangBeenden(SoundDJPlayer& p) {
    p.gesangBeenden();
}

void aufnahmeStarten(SoundDJPlayer& p) {
    p.aufnahmeStarten();
}

void aufnahmeStoppen(SoundDJPlayer& p) {
    p.aufnahmeStoppen();
}

std::optional<std::string> stemEffektStarten(SoundDJPlayer& p, SDJStemEffekt e, std::optional<int> deck) {
    return p.stemEffektStarten(e, deck);
}

void stemEffektUmschalten(SoundDJPlayer& p, SDJStemEffekt e, std::optional<int> deck) {
    p.stemEffektUmschalten(e, deck);
}

std::optional<std::string> aufbauStarten(SoundDJPlayer&, SDJAufbauArt art) {
    if (auto* l = SDJLeistung::gemeinsam()) return l->knaller().aufbauStarten(art);
    return fehlt("Aufbauten");
}

std::optional<std::string> mixShowStarten(SoundDJPlayer&, SDJTechnik t) {
    if (auto* l = SDJLeistung::gemeinsam()) return l->mixShow().mixShowStarten(t);
    return fehlt("Mix-Techniken");
}

SDJStellenStand stellen(SoundDJPlayer& p, int deck) {
    if (auto* s = SDJStellenDienst::fuer(p)) return s->stellen(deck);
    return {};
}

void naechsteStelle(SoundDJPlayer& p, int deck, int richtung) {
    if (auto* s = SDJStellenDienst::fuer(p)) s->naechsteStelle(deck, richtung);
}

void schleifeUmschalten(SoundDJPlayer& p, int deck, int schlaege) {
    if (auto* s = SDJStellenDienst::fuer(p)) s->schleifeUmschalten(deck, schlaege);
}

void pultUebernehmen(SoundDJPlayer& p, const std::vector<SEffektEinstellung>& pads) {
    p.dienst().pultUebernehmen(pads);
}

bool extern_(SoundDJPlayer&, int) {
    return false;
}

void externFreigeben(SoundDJPlayer&, int) {}

std::optional<std::string> musikAppFehler(SoundDJPlayer&) {
    return std::nullopt;
}

void musikAppLoslassen(SoundDJPlayer&) {}

std::optional<std::string> vorhoerWahl(const std::optional<std::string>&, const std::optional<std::string>&,
                                       const std::vector<std::pair<std::string, std::string>>&) {
    return std::nullopt;
}

std::unique_ptr<Kopfhoerer> kopfhoerer() {
    return nullptr;
}

} // namespace SDJSelbsttestAnbindung
