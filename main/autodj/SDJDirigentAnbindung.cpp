/*
 * Passes the conductor's calls on to the DJ player model, its queue and the mixer with its two
 * decks, and builds the conductor with the model's clock behind it. Commands run from SDJDirigent
 * through this binding into the model or engine; state is read afresh at each call, since nothing
 * is cached here. On the way, side numbers, file paths and transition kinds are translated between
 * the conductor's plain types and the engine's own.
 */
#include "main/autodj/SDJDirigentAnbindung.h"

#include "main/autodj/SDJDirigent.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/player/SPlayerMischer.h"
#include "main/player/SPlayerTitel.h"
#include "main/player/SPlayerWarteschlange.h"

namespace {
// Only 1 means the right queue; every other number falls to the left one. eintrag picks its list
// by the same rule, so both agree on what a side is.
SPlayerWarteschlange::Seite seiteVon(int seite) {
    return seite == 1 ? SPlayerWarteschlange::Seite::rechts : SPlayerWarteschlange::Seite::links;
}
} // namespace

// The returned conductor owns its binding, and the binding only refers to `modell`. Umgebung's
// zufall and show stay unset, which leaves the conductor to its own defaults for them.
std::unique_ptr<SDJDirigent> SDJDirigentAnbindung::dirigentFuer(SoundDJPlayer& modell) {
    SDJDirigent::Umgebung u;
    // Both functions below outlive this call, so they capture this pointer by value; a captured
    // reference to the local would dangle. The model's clock must last as long as the conductor
    // can use them.
    SZeitgeber* zeit = &modell.zeitgeber();
    u.uhr = [zeit] { return zeit->jetzt(); };
    u.spaeter = [zeit](double sekunden, std::function<void()> arbeit) {
        zeit->spaeter(sekunden, std::move(arbeit));
    };
    auto d = std::make_unique<SDJDirigent>(std::make_unique<SDJDirigentAnbindung>(modell), std::move(u));
    // Copies the model's value once at creation; a later change reaches the conductor only through
    // another setzeEifer call.
    d->setzeEifer(modell.eifer());
    return d;
}

// ---- model state

bool SDJDirigentAnbindung::externBelegt() const {
    // This build plays every track on the engine's decks; no deck is handed
    // to another player.
    return false;
}

bool SDJDirigentAnbindung::handBetrieb() const {
    const std::array<int, 2>& schleife = m_.schleife();
    // One of the three is enough: a stem effect, a mix show, or a non-zero loop value on either
    // deck. With loop values {0, 4} and nothing else running the result is true.
    return m_.stemEffekt().has_value() || m_.mixShow().has_value() || schleife[0] != 0 || schleife[1] != 0;
}

bool SDJDirigentAnbindung::stemsBereit(int deck) const {
    return m_.stemsBereit()[deck == 0 ? 0 : 1];
}

bool SDJDirigentAnbindung::zwischenspieleAn() const {
    return m_.zwischenspieleAn();
}

bool SDJDirigentAnbindung::wiederholen() const {
    return m_.wiederholen();
}

void SDJDirigentAnbindung::setzeKiDJ(bool an) {
    // The conductor's interface has the model call kiAenderung after each write of kiDJ, so expect
    // the conductor to be entered again from inside this assignment.
    m_.kiDJ = an;
}

void SDJDirigentAnbindung::setzeMeldung(const std::string& text) {
    m_.meldung = text;
}

void SDJDirigentAnbindung::setzeCrossfader(double wert) {
    m_.crossfader = wert;
}

double SDJDirigentAnbindung::crossfaderStand() const {
    // Reads the mixer's own position, not the model's crossfader value that setzeCrossfader
    // writes.
    return m_.mischer().crossfader();
}

void SDJDirigentAnbindung::setzeKanalLaut(int deck, double wert) {
    // Changes one entry of the pair in place, so the other deck's channel value is kept.
    m_.kanalLaut.aendere([deck, wert](std::array<double, 2>& k) { k[deck == 0 ? 0 : 1] = wert; });
}

std::string SDJDirigentAnbindung::name(const Titel& titel) const {
    // A deck without a track yields a null title; it gets an empty name here, before the pointer
    // is used.
    if (!titel) return {};
    return m_.name(titel->url, titel->name);
}

// ---- lists

std::optional<std::string> SDJDirigentAnbindung::vorgemerktNehmen() {
    // front() on an empty list is undefined, so this exit has to come first.
    if (m_.vorgemerkt().empty()) return std::nullopt;
    // Edits a copy and assigns it back whole, so the model sees a single write: from a, b, c the
    // caller gets a, and b, c remain.
    std::vector<SoundDJPlayer::Pfad> rest = m_.vorgemerkt();
    // Taken as a string of its own before the erase, which destroys or overwrites the first
    // element.
    const std::string erster = rest.front().string();
    rest.erase(rest.begin());
    m_.vorgemerkt = std::move(rest);
    return erster;
}

std::vector<std::string> SDJDirigentAnbindung::titel(int seite) const {
    std::vector<std::string> r;
    for (const auto& pfad : m_.warte().titel(seiteVon(seite)))
        r.push_back(pfad.string());
    return r;
}

std::optional<int> SDJDirigentAnbindung::laeuftIndex(int seite) const {
    const auto i = m_.warte().laeuftIndex(seiteVon(seite));
    if (!i) return std::nullopt;
    return static_cast<int>(*i);
}

std::optional<SDJDirigentModell::Eintrag> SDJDirigentAnbindung::eintrag(int seite, int index) const {
    const std::vector<SDJEintrag>& liste = m_.listen()[seite == 1 ? 1 : 0];
    // The index is checked before it is used: in a list of three, 0 to 2 pass, while -1 and 3 give
    // none.
    if (index < 0 || index >= static_cast<int>(liste.size())) return std::nullopt;
    const SDJEintrag& e = liste[static_cast<std::size_t>(index)];
    // Only the status `fehler` counts as failed; an entry in any other status is reported without
    // an error.
    return Eintrag{e.url.string(), e.geschuetzt, e.status == SDJEintrag::Status::fehler};
}

void SDJDirigentAnbindung::markiere(int seite, std::optional<int> index) {
    m_.warte().markiere(seiteVon(seite), index ? std::optional<std::int64_t>(*index) : std::nullopt);
}

// ---- loading

void SDJDirigentAnbindung::laden(int deck, const std::string& url, std::optional<int> seite,
                                 std::optional<int> index, Danach danach) {
    // `danach` is moved on to the model and must not be used here afterwards.
    m_.laden(deck, SoundDJPlayer::Pfad(url), seite, index, std::move(danach));
}

void SDJDirigentAnbindung::ladeFuerMischer(const std::string& url, Danach danach) {
    m_.ladeFuerMischer(SoundDJPlayer::Pfad(url), std::move(danach));
}

// ---- pads, stems, knobs

void SDJDirigentAnbindung::pads(const std::vector<SDJAktion>& aktionen) {
    m_.pads(aktionen);
}

void SDJDirigentAnbindung::pad(const std::string& name, bool an) {
    m_.pad(name, an);
}

void SDJDirigentAnbindung::padRegler(const std::string& name, float wert) {
    m_.padRegler(name, wert);
}

void SDJDirigentAnbindung::stemSetzen(int deck, int stem, float gain) {
    m_.stemSetzen(deck, stem, gain);
}

void SDJDirigentAnbindung::reglerGriff(int deck, const std::string& regler, std::optional<double> ziel,
                                       double sekunden) {
    m_.reglerGriff(deck, regler, ziel, sekunden);
}

void SDJDirigentAnbindung::reglerGriffeBeenden() {
    m_.reglerGriffeBeenden();
}

// ---- mixer

int SDJDirigentAnbindung::fuehrend() const {
    // Folds every value but 0 to 1, so the result can index a two-deck array directly.
    return m_.mischer().fuehrend() == 0 ? 0 : 1;
}

bool SDJDirigentAnbindung::ruhig() const {
    // A running mix show holds the decks like a transition.
    return m_.mischer().status().art == SPlayerMischStatus::Art::ruhig && !m_.mixShow();
}

bool SDJDirigentAnbindung::frei(int deck) const {
    return m_.mischer().frei(deck);
}

std::int64_t SDJDirigentAnbindung::uebergaenge() const {
    return m_.mischer().uebergaenge();
}

bool SDJDirigentAnbindung::naechsterBereit() const {
    // Tells only whether a title is set, without handing it out.
    return m_.mischer().naechsterTitel != nullptr;
}

bool SDJDirigentAnbindung::einblendungLaeuft() const {
    return m_.mischer().einblendungLaeuft();
}

void SDJDirigentAnbindung::setzeAutomixAn(bool an) {
    m_.mischer().setzeAutomixAn(an);
}

void SDJDirigentAnbindung::setzeAutomixArt(int art) {
    // 1 selects the bass swap and 2 the filter; 0 and any other number fall back to the crossfade.
    m_.mischer().setzeAutomixArt(art == 1   ? SMixArt::bassTausch
                                 : art == 2 ? SMixArt::filter
                                            : SMixArt::ueberblenden);
}

void SDJDirigentAnbindung::setzeAutomixSchlaege(std::int64_t schlaege) {
    m_.mischer().setzeAutomixSchlaege(schlaege);
}

void SDJDirigentAnbindung::uebergangGeplant(double startA, std::optional<double> startB) {
    m_.mischer().uebergangGeplant(startA, startB);
}

// ---- decks

bool SDJDirigentAnbindung::geladen(int deck) const {
    // The deck number goes to the mixer unchanged, here and in the calls below, so callers must
    // pass 0 or 1.
    return m_.mischer().deck(deck).geladen();
}

bool SDJDirigentAnbindung::spielt(int deck) const {
    return m_.mischer().deck(deck).spielt();
}

bool SDJDirigentAnbindung::zuEnde(int deck) const {
    return m_.mischer().deck(deck).zuEnde();
}

double SDJDirigentAnbindung::positionSekunden(int deck) const {
    return m_.mischer().deck(deck).positionSekunden();
}

double SDJDirigentAnbindung::position(int deck) const {
    // In frames, unlike positionSekunden: at 44.1 kHz two seconds are 88200 frames, and mixing the
    // two units would misplace a jump.
    return m_.mischer().deck(deck).position();
}

double SDJDirigentAnbindung::cuePosition(int deck) const {
    return m_.mischer().deck(deck).cuePosition();
}

double SDJDirigentAnbindung::bpmWirksam(int deck) const {
    return m_.mischer().deck(deck).bpmWirksam();
}

SDJDirigentModell::Titel SDJDirigentAnbindung::aktuellerTitel(int deck) const {
    return m_.mischer().deck(deck).aktuellerTitel();
}

void SDJDirigentAnbindung::cue(int deck) {
    m_.mischer().deck(deck).cue();
}

void SDJDirigentAnbindung::abspielen(int deck) {
    m_.mischer().deck(deck).abspielen();
}

void SDJDirigentAnbindung::pause(int deck) {
    m_.mischer().deck(deck).pause();
}

void SDJDirigentAnbindung::entladen(int deck) {
    m_.mischer().deck(deck).entladen();
}

void SDJDirigentAnbindung::synchronisiere(int deck, int mit, bool mitPhase) {
    // The call goes to `deck`, with `mit` handed in as its partner; swapping the two would
    // exchange their roles.
    m_.mischer().deck(deck).synchronisiere(m_.mischer().deck(mit), mitPhase);
}

void SDJDirigentAnbindung::springe(int deck, double frames, bool aufSchlag) {
    m_.mischer().deck(deck).springe(frames, aufSchlag);
}

void SDJDirigentAnbindung::setzeTempoSofort(int deck, double tempo) {
    m_.mischer().deck(deck).setzeTempoSofort(tempo);
}
