/*
 * Keeps the program's options in memory and mirrors them into a key-value store. The constructor
 * loads the fields, using a default where a key yields no value. The setters then share one path:
 * field first, then store, then the hook or language where the option has one, and last the
 * observers through gemeldet(). An observer that calls a getter therefore already sees the new
 * value. Hooks stay empty until anbinden() installs them, so they are tested before use. Option
 * words are stored as given, and exponent(), faktor() and hintergrundFarbe() turn them into
 * numbers on demand.
 */
#include "main/einstellungen/SoundOptionen.h"

#include "main/einstellungen/SoundSprache.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <algorithm>

namespace {
// These strings are the stored format: renaming one makes the constructor miss the saved value and
// fall back to the default. The "o." prefix matters too, because
// SoundSicherung::wiederherstellbar() accepts option keys by it.
constexpr const char* kSprache = "o.sprache";
constexpr const char* kAkzent = "o.akzent";
constexpr const char* kHintergrund = "o.hintergrund";
constexpr const char* kSymbolStil = "o.symbolStil";
constexpr const char* kDock = "o.dock";
constexpr const char* kOben = "o.oben";
constexpr const char* kPegel = "o.pegel";
constexpr const char* kGroesse = "o.groesse";
constexpr const char* kKurve = "o.kurve";
constexpr const char* kBegrenzer = "o.begrenzer";
constexpr const char* kPuffer = "o.puffer";
constexpr const char* kStartAusgabe = "o.startAusgabe";
constexpr const char* kAusnahmen = "o.ausnahmen";
constexpr const char* kAlias = "o.alias";
constexpr const char* kVersteckt = "o.versteckt";
} // namespace

SoundOptionen& SoundOptionen::gemeinsam() {
    static SoundOptionen* instanz = new SoundOptionen(VorgabenSpeicher::standard());
    return *instanz;
}

// The store is held by reference and used by the setters, so it must outlive this object.
SoundOptionen::SoundOptionen(VorgabenSpeicher& d) : d_(d) {
    sprache_ = d_.text(kSprache).value_or("system");
    akzent_ = d_.text(kAkzent).value_or("feuer");
    hintergrund_ = d_.text(kHintergrund).value_or("anthrazit");
    symbolStil_ = d_.text(kSymbolStil).value_or("farbig");
    dockSymbol_ = d_.wahrheit(kDock).value_or(false);
    fensterOben_ = d_.wahrheit(kOben).value_or(false);
    pegelAnzeige_ = d_.wahrheit(kPegel).value_or(true);
    groesse_ = d_.text(kGroesse).value_or("normal");
    kurve_ = d_.text(kKurve).value_or("quadratisch");
    begrenzerStandard_ = d_.wahrheit(kBegrenzer).value_or(true);
    puffer_ = d_.ganzzahl(kPuffer).value_or(512);
    startAusgabe_ = d_.text(kStartAusgabe).value_or("");
    ausnahmen_ = d_.textListe(kAusnahmen).value_or(std::vector<std::string>{});
    geraeteAlias_ = d_.textTabelle(kAlias).value_or(std::map<std::string, std::string>{});
    geraeteVersteckt_ = d_.textListe(kVersteckt).value_or(std::vector<std::string>{});

    // Goes straight to SoundSprache, so loading neither rewrites the language key nor reports a
    // change.
    SoundSprache::setzeAktuell(sprache_);
    // An out-of-range stored buffer is limited and written back now.
    setzePuffer(pufferGrenze(puffer_));
}

void SoundOptionen::anbinden(Anbindung anbindung) {
    anbindung_ = std::move(anbindung);
    // No hook existed while the constructor ran, so the loaded curve and buffer are pushed now.
    // The Dock and window hooks are not called here, only by their setters.
    if (anbindung_.kurvenExponent) anbindung_.kurvenExponent(exponent(kurve_));
    if (anbindung_.pufferGroesse) anbindung_.pufferGroesse(pufferGrenze(puffer_));
}

int SoundOptionen::beobachte(Beobachter beobachter) {
    // Numbers count up from 1 and are not reused, so an old number passed to vergiss() cannot
    // remove a later observer.
    const int kennung = naechsteKennung_++;
    beobachter_.emplace(kennung, std::move(beobachter));
    return kennung;
}

void SoundOptionen::vergiss(int kennung) {
    // An unknown number is ignored. An observer removed during a gemeldet() round is still in that
    // round's copy and may be called once more.
    beobachter_.erase(kennung);
}

void SoundOptionen::gemeldet(Feld feld) {
    // A copy: an observer may add or remove observers.
    const auto alle = beobachter_;
    // The map is ordered by number, so observers run in the order they registered.
    for (const auto& [kennung, b] : alle)
        b(feld);
}

void SoundOptionen::setzeSprache(std::string wert) {
    // The parameter is moved from here, so the lines below must use the field. The other setters
    // that move their argument depend on this too.
    sprache_ = std::move(wert);
    d_.setzeText(kSprache, sprache_);
    SoundSprache::setzeAktuell(sprache_);
    gemeldet(Feld::sprache);
}

void SoundOptionen::setzeAkzent(std::string wert) {
    akzent_ = std::move(wert);
    d_.setzeText(kAkzent, akzent_);
    gemeldet(Feld::akzent);
}

void SoundOptionen::setzeHintergrund(std::string wert) {
    hintergrund_ = std::move(wert);
    d_.setzeText(kHintergrund, hintergrund_);
    gemeldet(Feld::hintergrund);
}

void SoundOptionen::setzeSymbolStil(std::string wert) {
    symbolStil_ = std::move(wert);
    d_.setzeText(kSymbolStil, symbolStil_);
    gemeldet(Feld::symbolStil);
}

void SoundOptionen::setzeDockSymbol(bool wert) {
    dockSymbol_ = wert;
    d_.setzeWahrheit(kDock, wert);
    if (anbindung_.dockSymbol) anbindung_.dockSymbol(wert);
    gemeldet(Feld::dockSymbol);
}

void SoundOptionen::setzeFensterOben(bool wert) {
    fensterOben_ = wert;
    d_.setzeWahrheit(kOben, wert);
    // This hook gets no value and has to ask fensterOben(), so the field must be assigned before
    // the call.
    if (anbindung_.fensterOben) anbindung_.fensterOben();
    gemeldet(Feld::fensterOben);
}

void SoundOptionen::setzePegelAnzeige(bool wert) {
    pegelAnzeige_ = wert;
    d_.setzeWahrheit(kPegel, wert);
    gemeldet(Feld::pegelAnzeige);
}

void SoundOptionen::setzeGroesse(std::string wert) {
    groesse_ = std::move(wert);
    d_.setzeText(kGroesse, groesse_);
    gemeldet(Feld::groesse);
}

void SoundOptionen::setzeKurve(std::string wert) {
    kurve_ = std::move(wert);
    d_.setzeText(kKurve, kurve_);
    if (anbindung_.kurvenExponent) anbindung_.kurvenExponent(exponent(kurve_));
    gemeldet(Feld::kurve);
}

void SoundOptionen::setzeBegrenzerStandard(bool wert) {
    begrenzerStandard_ = wert;
    d_.setzeWahrheit(kBegrenzer, wert);
    gemeldet(Feld::begrenzerStandard);
}

void SoundOptionen::setzePuffer(std::int64_t wert) {
    puffer_ = wert;
    d_.setzeGanzzahl(kPuffer, wert);
    // Only the hook gets the limited size: 8192 is stored and returned by puffer() as 8192, but
    // passed on as 4096.
    if (anbindung_.pufferGroesse) anbindung_.pufferGroesse(pufferGrenze(wert));
    gemeldet(Feld::puffer);
}

void SoundOptionen::setzeStartAusgabe(std::string wert) {
    startAusgabe_ = std::move(wert);
    d_.setzeText(kStartAusgabe, startAusgabe_);
    gemeldet(Feld::startAusgabe);
}

void SoundOptionen::setzeAusnahmen(std::vector<std::string> wert) {
    ausnahmen_ = std::move(wert);
    d_.setzeTextListe(kAusnahmen, ausnahmen_);
    gemeldet(Feld::ausnahmen);
}

void SoundOptionen::setzeGeraeteAlias(std::map<std::string, std::string> wert) {
    geraeteAlias_ = std::move(wert);
    d_.setzeTextTabelle(kAlias, geraeteAlias_);
    gemeldet(Feld::geraeteAlias);
}

void SoundOptionen::setzeGeraeteVersteckt(std::vector<std::string> wert) {
    geraeteVersteckt_ = std::move(wert);
    d_.setzeTextListe(kVersteckt, geraeteVersteckt_);
    gemeldet(Feld::geraeteVersteckt);
}

float SoundOptionen::exponent(std::string_view kurve) {
    if (kurve == "linear") return 1.0f;
    if (kurve == "fein") return 3.0f;
    // The default "quadratisch" has no branch of its own and ends here with unknown words.
    return 2.0f;
}

std::uint32_t SoundOptionen::pufferGrenze(std::int64_t puffer) {
    // Limiting happens in 64 bits before the cast, so a negative number cannot wrap to a huge one:
    // -1 gives 64 and 10000 gives 4096.
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(puffer, 64, 4096));
}

double SoundOptionen::faktor() const {
    if (groesse_ == "kompakt") return 0.9;
    if (groesse_ == "gross") return 1.15;
    return 1.0;
}

SoundOptionen::Farbe SoundOptionen::hintergrundFarbe() const {
    if (hintergrund_ == "schwarz") return {0.04, 0.04, 0.05};
    if (hintergrund_ == "nacht") return {0.06, 0.08, 0.17};
    // The default "anthrazit" and any unknown word get this colour.
    return {0.11, 0.11, 0.13};
}

std::optional<std::string> SoundOptionen::geeraeteAliasFuer(std::string_view uid) const {
    auto it = geraeteAlias_.find(std::string(uid));
    if (it == geraeteAlias_.end()) return std::nullopt;
    const std::string& name = it->second;
    const auto anfang = name.find_first_not_of(" \t");
    // An empty name or one of only spaces and tabs has no first character to keep, so it counts as
    // no alias.
    if (anfang == std::string::npos) return std::nullopt;
    const auto ende = name.find_last_not_of(" \t");
    // Both positions are inclusive, hence the + 1: "  Box " has its first kept character at 2 and
    // its last at 4, giving length 3 and "Box". Spaces inside the name stay.
    return name.substr(anfang, ende - anfang + 1);
}
