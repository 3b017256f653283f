/*
 * Sends one deck of a DJ player to a second output device and decides whether the main output goes
 * on playing it. A start passes its checks, opens the headphone stream on the mixer's cue ring and
 * then sets the mixer's cue deck and mute. The state is shared: deck, crossfader start and return
 * position lie in the model, track and seen-playing flag lie here. Ending a deck started here
 * takes two stages: it is paused at once, and a later guard tick releases the cue when it stands
 * still.
 */
#include "main/autodj/SDJVorhoeren.h"

#include "main/autodj/SDJVorhoerWahl.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/player/SPlayerAusgabe.h"
#include "main/player/SPlayerDeck.h"
#include "main/player/SPlayerMischer.h"
#include "main/player/SPlayerTitel.h"
#include "main/steuerung/VozurOrude.h"

#include <algorithm>
#include <map>

namespace {

std::map<const SoundDJPlayer*, SDJVorhoeren*>& verzeichnis() {
    static std::map<const SoundDJPlayer*, SDJVorhoeren*> v;
    return v;
}

// Folds any number to a valid deck index: 1 stays 1, while -1 or 7 becomes 0.
int nr(int d) {
    return d == 1 ? 1 : 0;
}

const char* buchstabe(int d) {
    return d == 1 ? "B" : "A";
}

} // namespace

// kopf_ reads u_.strom because u has already been moved from. This needs u_ declared before kopf_,
// since members are built in declaration order.
SDJVorhoeren::SDJVorhoeren(SoundDJPlayer& m, Umgebung u) : m_(m), u_(std::move(u)), kopf_(u_.strom) {
    verzeichnis()[&m] = this;
}

SDJVorhoeren::~SDJVorhoeren() {
    kopf_.stoppen();
    const auto it = verzeichnis().find(&m_);
    // A later instance for the same model overwrites the entry in its constructor, so only an
    // entry still pointing here is erased.
    if (it != verzeichnis().end() && it->second == this) verzeichnis().erase(it);
}

void SDJVorhoeren::anmelden(Umgebung u) {
    SoundDJPlayer::leistungBauHinzufuegen([u](SoundDJPlayer& m) -> std::unique_ptr<SDJLeistungBasis> {
        return std::make_unique<SDJVorhoeren>(m, u);
    });
}

SDJVorhoeren* SDJVorhoeren::fuer(const SoundDJPlayer& m) {
    const auto it = verzeichnis().find(&m);
    return it == verzeichnis().end() ? nullptr : it->second;
}

bool SDJVorhoeren::anrufSchutz() const {
    if (u_.anrufSchutz) return u_.anrufSchutz();
    return VozurOrude::gemeinsam().anrufSchutzAktiv();
}

bool SDJVorhoeren::extern_(int) const {
    // Tracks played through the music application are not part of this player yet.
    return false;
}

std::optional<std::string> SDJVorhoeren::hauptGeraetUID() const {
    if (m_.geraetUID()) return m_.geraetUID();
    if (const auto s = SPlayerAusgabe::standardGeraet()) return s->uid;
    return std::nullopt;
}

// Chosen anew at each call, so a device that leaves the model's list stops being the target and
// the guard then ends the pre-listening.
std::optional<std::string> SDJVorhoeren::vorhoerZiel() const {
    std::vector<SDJVorhoerWahl::Geraet> alle;
    for (const auto& g : m_.geraete())
        alle.push_back({g.uid, g.name});
    return SDJVorhoerWahl::geraet(m_.vorhoerUID(), hauptGeraetUID(), alle);
}

std::string SDJVorhoeren::vorhoerName() const {
    if (const auto ziel = vorhoerZiel())
        for (const auto& g : m_.geraete())
            if (g.uid == *ziel) return g.name;
    return T("bitte wählen");
}

int SDJVorhoeren::stillesDeck() const {
    SPlayerMischer& x = m_.mischer();
    const bool a = x.deck(0).spielt(), b = x.deck(1).spielt();
    // With one deck playing, the other is the quiet one. With both, the crossfader decides: 0.3
    // favours deck 0, so 1 is returned. With neither, it is the one that is not leading.
    if (a != b) return a ? 1 : 0;
    if (a) return m_.crossfader() <= 0.5 ? 1 : 0;
    return 1 - nr(x.fuehrend());
}

bool SDJVorhoeren::publikumHoert(int d) const {
    d = nr(d);
    SPlayerMischer& x = m_.mischer();
    if (!x.deck(d).spielt()) return false;
    if (x.cueStumm() && x.cueDeck() == d) return false;
    const double cf = m_.crossfader();
    // The last 5 % at each end of the crossfader count as silence for the far deck: at 0.04 deck 1
    // is unheard, while deck 0 still has to pass the level test below.
    if ((d == 1 && cf <= 0.05) || (d == 0 && cf >= 0.95)) return false;
    return m_.kanalLaut()[std::size_t(d)] > 0.02;
}

void SDJVorhoeren::geraeteAuffrischen() {
    m_.geraeteAuffrischen();
}

void SDJVorhoeren::cueFreigeben() {
    m_.mischer().setzeCueDeck(-1);
    m_.mischer().setzeCueStumm(false);
}

void SDJVorhoeren::vorhoerenUmschalten(int d) {
    // An empty vorhoerDeck equals no number, so with nothing running this starts.
    if (m_.vorhoerDeck() == nr(d))
        vorhoerenBeenden();
    else
        vorhoerenStarten(d);
}

void SDJVorhoeren::vorhoerenStarten(int d) {
    d = nr(d);
    SPlayerDeck& deck = m_.mischer().deck(d);
    if (extern_(d) || !deck.aktuellerTitel()) {
        m_.meldung = T("Auf diesem Plattenteller liegt kein Titel, den man vorhören kann.");
        return;
    }
    if (anrufSchutz()) {
        m_.meldung = T("Während eines Telefonats wird nicht vorgehört.");
        return;
    }
    // The refusals above leave a running pre-listening alone. From here on the old one has ended,
    // even if the new one then fails.
    vorhoerenBeenden();
    geraeteAuffrischen();
    const auto ziel = vorhoerZiel();
    const auto geraet = ziel ? SPlayerAusgabe::geraet(*ziel) : std::nullopt;
    if (!geraet) {
        m_.meldung = m_.geraete().size() < 2
                         ? T("Zum Vorhören braucht es ein zweites Gerät, zum Beispiel Kopfhörer.")
                         : T("Bitte oben bei „DJ-Kopfhörer“ dein Gerät wählen.");
        return;
    }
    if (!m_.laeuft()) {
        m_.starten();
        // Without the player's output the ring stays empty: its own message stands.
        if (!m_.laeuft()) return;
    }
    if (!kopf_.starten(m_.mischer().cueRing(), geraet->uid, float(m_.vorhoerLaut()))) {
        m_.meldung = T("Dieses Ausgabegerät ist nicht erreichbar.");
        return;
    }
    const bool hoert = publikumHoert(d);
    // Mute and cue deck are set before abspielen() below, so a deck the audience does not hear is
    // already muted when it starts.
    m_.mischer().setzeCueStumm(!hoert);
    m_.mischer().setzeCueDeck(d);
    m_.vorhoerDeck = d;
    m_.cueReglerStart = m_.crossfader();
    m_.cueSelbstGestartet = false;
    titel_ = SoundDJPlayer::kennung(deck.aktuellerTitel().get());
    // A deck already playing counts as seen at once; one started below is marked by the guard when
    // the engine reports it.
    gesehen_ = deck.spielt();
    if (hoert) {
        m_.meldung = mitWert(
            mitWert(T("Du hörst %@ zusätzlich auf %@. Das Publikum hört weiter wie bisher."), buchstabe(d)),
            geraet->name);
        return;
    }
    if (!deck.spielt()) {
        m_.cuePlatz = deck.positionSekunden();
        m_.cueSelbstGestartet = true;
        deck.abspielen();
    }
    m_.meldung = mitWert(mitWert(T("Nur du hörst %@ auf %@. Das Publikum hört davon nichts."), buchstabe(d)),
                         geraet->name);
}

void SDJVorhoeren::vorhoerenBeenden() {
    if (!m_.vorhoerDeck()) return;
    const int d = nr(*m_.vorhoerDeck());
    // Only a deck started here and still muted is paused and put back. One that was already
    // playing, or was handed to the audience, plays on and just loses the cue.
    if (m_.cueSelbstGestartet && m_.mischer().cueStumm()) {
        // The mixer keeps the deck muted until it has come to a stop.
        SPlayerDeck& deck = m_.mischer().deck(d);
        deck.pause();
        // cuePlatz is in seconds; the factor turns it into the sample position springe() takes.
        deck.springe(m_.cuePlatz * SPlayerTitel::abtastrate, false);
        m_.cueWartetBisSteht = d;
    } else {
        cueFreigeben();
    }
    m_.vorhoerDeck = std::nullopt;
    m_.cueSelbstGestartet = false;
    kopf_.stoppen();
}

void SDJVorhoeren::vorhoerGeraetWaehlen(const std::string& uid) {
    m_.vorhoerUID = uid;
    // A copy, because vorhoerenBeenden() empties the model's value before the restart below needs
    // it.
    const auto d = m_.vorhoerDeck();
    if (!d) return;
    // Only the headphone stream moves: ending and starting again would pause a
    // deck the pre-listening started while the engine still reports it playing.
    const auto ziel = vorhoerZiel();
    const auto geraet = ziel ? SPlayerAusgabe::geraet(*ziel) : std::nullopt;
    if (geraet && kopf_.starten(m_.mischer().cueRing(), geraet->uid, float(m_.vorhoerLaut()))) return;
    vorhoerenBeenden();
    vorhoerenStarten(*d);
}

void SDJVorhoeren::vorhoerWaechter() {
    SPlayerMischer& x = m_.mischer();
    if (const auto w = m_.cueWartetBisSteht; w && !x.deck(*w).spielt()) {
        m_.cueWartetBisSteht = std::nullopt;
        // If a new pre-listening began while the old deck was running out, the cue belongs to it
        // and must stay.
        if (!m_.vorhoerDeck()) cueFreigeben();
    }
    if (!m_.vorhoerDeck()) return;
    const int d = nr(*m_.vorhoerDeck());
    SPlayerDeck& deck = x.deck(d);
    const bool spielt = deck.spielt();
    if (spielt) gesehen_ = true;
    const bool anderer = SoundDJPlayer::kennung(deck.aktuellerTitel().get()) != titel_;
    if (anderer || !vorhoerZiel() || !kopf_.laeuft() || anrufSchutz() ||
        (m_.cueSelbstGestartet && gesehen_ && !spielt)) {
        vorhoerenBeenden();
        return;
    }
    const double cf = m_.crossfader();
    // Moving the crossfader towards the deck by more than 0.05 from its place at the start hands
    // the deck over: for deck 0 and a start at 0.8, that is anything below 0.75.
    const bool hin = d == 0 ? cf < m_.cueReglerStart - 0.05 : cf > m_.cueReglerStart + 0.05;
    if (x.cueStumm() && hin && spielt) {
        x.setzeCueStumm(false);
        // Cleared so that ending the pre-listening later does not pause a deck the audience now
        // hears.
        m_.cueSelbstGestartet = false;
        m_.meldung = T("Jetzt hören alle diesen Plattenteller.");
    }
}
