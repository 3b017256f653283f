/*
 * Forwards the self-test's requests to the player passed in, to the shared performance layer or to
 * a service looked up for that player, and keeps no state of its own. Layer and services are
 * fetched anew on each call and may be absent; such a call then answers with a refusal text, an
 * empty result or a null pointer, or does nothing. The headphone engine is handed out through a
 * small adapter, so callers depend only on the abstract interface.
 */
#include "SDJSelbsttestAnbindung.h"

#include "main/autodj/SDJKopfhoerer.h"
#include "main/autodj/SDJLeistung.h"
#include "main/autodj/SDJStellenDienst.h"
#include "main/autodj/SDJVorhoerWahl.h"
#include "main/autodj/SDJVorhoeren.h"
#include "main/djplayer/SDJMusikApp.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/einstellungen/SEinstellung.h"
#include "main/einstellungen/SoundSprache.h"

namespace SDJSelbsttestAnbindung {

namespace {
// Joins subject and ending before T sees them, so T gets one whole sentence such as "Aufbauten
// kann dieser DJ-Player noch nicht."
std::string fehlt(const char* was) {
    return T(std::string(was) + " kann dieser DJ-Player noch nicht.");
}
} // namespace

std::optional<Gesang> gesang(SoundDJPlayer& p) {
    const auto& g = p.gesang();
    if (!g) return std::nullopt;
    // Copies the two values out, so the result stays usable after the swap has ended.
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
    // The layer is shared, so the player argument is not consulted. Without a layer the refusal
    // text is needed, because an empty optional would read as started.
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

// The trailing underscore is needed because extern is a reserved word in C++.
bool extern_(SoundDJPlayer& p, int deck) {
    return p.istExtern(deck);
}

void externFreigeben(SoundDJPlayer& p, int deck) {
    p.externFreigeben(deck);
}

std::optional<std::string> musikAppFehler(SoundDJPlayer& p) {
    return p.musikApp().fehler();
}

void musikAppLoslassen(SoundDJPlayer& p) {
    p.musikApp().loslassen(true);
}

std::optional<std::string> vorhoerWahl(const std::optional<std::string>& gemerkt,
                                       const std::optional<std::string>& haupt,
                                       const std::vector<std::pair<std::string, std::string>>& alle) {
    std::vector<SDJVorhoerWahl::Geraet> geraete;
    for (const auto& [uid, name] : alle)
        geraete.push_back({uid, name});
    return SDJVorhoerWahl::geraet(gemerkt, haupt, geraete);
}

namespace {
// The player's own headphone engine; the self-test runs while nobody pre-listens.
class EigeneKopfhoerer final : public Kopfhoerer {
public:
    explicit EigeneKopfhoerer(SDJKopfhoerer& k) : k_(k) {}
    bool starten(SDJCueRing& ring, const std::string& geraet, float laut) override {
        return k_.starten(ring, geraet, laut);
    }
    bool laeuft() const override { return k_.laeuft(); }
    void stoppen() override { k_.stoppen(); }

private:
    // Borrowed, not owned: the engine must outlive this adapter. Destroying the adapter does not
    // stop the engine, so a caller that started it has to call stoppen.
    SDJKopfhoerer& k_;
};
} // namespace

std::unique_ptr<Kopfhoerer> kopfhoerer(SoundDJPlayer& p) {
    if (auto* v = SDJVorhoeren::fuer(p)) return std::make_unique<EigeneKopfhoerer>(v->vorhoerGeraet());
    return nullptr;
}

} // namespace SDJSelbsttestAnbindung
