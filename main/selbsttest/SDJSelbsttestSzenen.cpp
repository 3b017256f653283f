// The scenario checks the running-set monitor drives: the show checks with
// vocal roll and vocal swap, the hot cue, a copy-protected title, a wished
// title and the end of a track.
#include "SDJEffektPruefung.h"
#include "SDJSelbsttestAnbindung.h"
#include "SDJSelbsttestLauf.h"
#include "SDJSelbsttestPruefung.h"
#include "main/autodj/SDJDirigent.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/player/SPlayerMischer.h"
#include "main/player/SPlayerTitel.h"

#include <cmath>
#include <set>

namespace P = SDJSelbsttestPruefung;
namespace A = SDJSelbsttestAnbindung;

namespace {

std::string zahl(bool b) {
    return b ? "1" : "0";
}

// Gives none both for an empty deck and for a title without a file. The wish checks compare the
// result only once wunschTitel is set, so none never counts as a match there.
std::optional<std::filesystem::path> titelOrt(SPlayerDeck& d) {
    const auto t = d.aktuellerTitel();
    return t ? t->url : std::nullopt;
}

} // namespace

// Runs once per pass and keeps its place in members, because every stage spans several passes. A
// negative rollStart or gesangStart means that the stage has not begun. Each start condition is
// tried again on every pass until it holds, while the follow-up steps compare for one exact pass,
// so durchlauf must not skip values.
SDJAblauf<> SDJSelbsttestLauf::showPruefungen() {
    const int n = durchlauf;
    auto& m = p.mischer();
    auto* dj = dirigent();
    if ((n == 8 || n == 18 || n == 30) && dj) dj->zwischenspielErzwingen();
    if (n % 30 == 29) schreibe("KI-SHOW bisher: " + std::to_string(p.kiShowZaehler) + " eigene Einsätze");
    if (n == 90 && m.uebergaenge() == 0) schreibe("HINWEIS: nach 90 s noch kein Übergang");

    // If the leading deck has no stems yet or is not playing, rollStart stays negative and the
    // next pass tries again.
    if (n >= 7 && rollStart < 0) {
        const int f = m.fuehrend();
        if (p.stemsBereit()[std::size_t(f)] && m.deck(f).spielt()) {
            p.pad("roll", true);
            schreibe("STIMMEN-ROLL an (nur Gesang, Deck " + std::to_string(f) + ")");
            rollStart = n;
        }
    }
    // The roll is held for three passes: started at pass 7, it is released at pass 10. rollFertig
    // is set only after the release.
    if (rollStart >= 0 && n == rollStart + 3) {
        p.pad("roll", false);
        schreibe("STIMMEN-ROLL aus");
        rollFertig = true;
    }

    if (n >= 15 && gesangStart < 0) {
        const int f = m.fuehrend(), o = 1 - f;
        const auto bereit = p.stemsBereit();
        // With no transition announced the swap may start. An announced one must be at least 21 s
        // away, so that it does not fall into the four passes before the measurement: 20 s waits,
        // 21 s goes ahead.
        const auto bald = p.uebergangInSek();
        // A deck just freed by a transition gets its next track within the
        // second, which stops it and ends a swap started on it.
        if (!A::gesang(p) && (!bald || *bald >= 21) && bereit[0] && bereit[1] && m.deck(f).spielt() &&
            !m.deck(o).spielt() && m.deck(o).geladen() && !m.frei(o)) {
            // Read before the start, because the deck plays afterwards and its position moves on.
            // It is kept only when the start succeeds, and later goes to the effect check as
            // gesangVorher.
            const double vorher = m.deck(o).positionSekunden();
            // A returned text is the reason for a refusal. gesangStart then stays negative, so the
            // next pass tries again and logs again.
            if (const auto nein = A::gesangStarten(p, o)) {
                schreibe("GESANG-TEST wartet: " + *nein);
            } else {
                schreibe("GESANG-TEST an: Gesang von Deck " + std::to_string(o) + " über Deck " +
                         std::to_string(f));
                gesangStart = n;
                gesangVorher = vorher;
            }
        }
    }
    if (gesangStart >= 0 && n == gesangStart + 4 && !gesangFertig) co_await gesangMessen();
}

// Measures the running vocal swap, ends it, and then has the effects checked. The order matters:
// gains, positions and the started deck can only be read while the swap is on, and the check for
// restored stems only makes sense after it has ended.
SDJAblauf<> SDJSelbsttestLauf::gesangMessen() {
    auto& m = p.mischer();
    const auto g = A::gesang(p);
    // The swap ended before it could be measured. This counts as a failure, but gesangFertig stays
    // false, since the check was not completed. A transition time of -1 in the line means that
    // none was announced.
    if (!g) {
        const auto bald = p.uebergangInSek();
        schreibe("GESANG-TEST FEHLER: von selbst ausgegangen (Übergang in " +
                 std::to_string(bald ? *bald : -1) + " s, A spielt " +
                 (m.deck(0).spielt() ? "true" : "false") + ", B spielt " +
                 (m.deck(1).spielt() ? "true" : "false") + ", Status " + P::statusText(m.status()) + ")");
        gesangOK = false;
        co_return;
    }
    // Any source other than 0 is taken as deck 1, so q and o are always two different valid deck
    // indices.
    const int q = g->quelle == 0 ? 0 : 1, o = 1 - q;
    const auto gain = p.stemGain();
    const float stimme = gain[std::size_t(q)][3];
    schreibe("GESANG-TEST Lautstärke: fremde Stimme mal " + P::fest(stimme, 2) +
             " (abgeglichen auf den Sänger des anderen Liedes)");
    const bool spuren = P::gesangSpurenRichtig(gain[std::size_t(q)], gain[std::size_t(o)], m.beideVoll());
    // Stands for "not measurable". It lies far outside the limit of 0.15 beats, so a deck without
    // a title or without a beat period fails the check.
    double abstand = 9.0;
    const auto tq = m.deck(q).aktuellerTitel(), to = m.deck(o).aktuellerTitel();
    if (tq && to && tq->periode > 0 && to->periode > 0) {
        // Only the place within the bar matters, so whole bars drop out. Beat counts of 130.1 and
        // 126.0 differ by 4.1, which leaves 0.1 and passes; a shift of two beats leaves 2 and
        // fails.
        const double d = P::schlagZahl(m.deck(q).position(), tq->anker, tq->periode, tq->eins) -
                         P::schlagZahl(m.deck(o).position(), to->anker, to->periode, to->eins);
        abstand = std::fabs(P::taktRest(d));
    }
    const bool spieltQ = m.deck(q).spielt(), spieltO = m.deck(o).spielt();
    const bool laeuftOK = spieltQ && spieltO && abstand < 0.15 && spuren;
    schreibe("GESANG-TEST läuft: beide spielen " + zahl(spieltQ) + "/" + zahl(spieltO) + ", Spuren richtig " +
             zahl(spuren) + ", Abstand im Takt " + P::fest(abstand, 2) + " Schläge → " +
             (laeuftOK ? "OK" : "FEHLER"));

    SDJEffektUebergabe u;
    // Must be read before gesangBeenden, after which no swap is expected to be left to ask.
    if (const auto jetzt = A::gesang(p)) u.gestartetesDeck = jetzt->gestartet;
    u.gesangVorher = gesangVorher;
    A::gesangBeenden(p);
    bool alleEins = true;
    // The comparison with 1.0 is exact: a stem left even slightly lowered or raised counts as not
    // restored.
    for (const auto& reihe : p.stemGain())
        for (float v : reihe)
            alleEins = alleEins && v == 1.0f;
    u.alleSpurenAn = alleEins && !A::gesang(p);

    co_await sdjWarte{p.zeitgeber(), 0.3};
    const SDJEffektErgebnis r = co_await sdjEffektePruefen(p, schreiber(), u);
    // The old gesangOK is part of the result, so a failure noted earlier cannot be overwritten by
    // a good measurement.
    gesangOK = r.neuOK && r.effektOK && laeuftOK && r.ausOK && u.alleSpurenAn && gesangOK;
    gesangFertig = true;
}

// Works in two calls: pass 1 sets the cue and remembers deck and position, and a call in a later
// pass jumps back to it. The second call relies on the values stored by the first.
SDJAblauf<> SDJSelbsttestLauf::hotCue() {
    if (durchlauf == 1) {
        const int f = p.mischer().fuehrend();
        // The same hotCue call sets an empty slot and jumps to a filled one. Without clearing, a
        // cue left in slot 0 would cause a jump here instead of a new mark.
        p.hotCueLoeschen(f, 0);
        const double marke = p.decks()[std::size_t(f)].position;
        p.hotCue(f, 0);
        schreibe("HOT-CUE gesetzt bei " + P::fest(marke, 1) + " s");
        hotCueDeck = f;
        hotCueMarke = marke;
        co_return;
    }
    const int d = hotCueDeck;
    // Started before the jump, so that the jump falls into the recording; its path is kept in
    // aufnahme.
    A::aufnahmeStarten(p);
    aufnahme = p.letzteAufnahme();
    hotCueVorher = p.decks()[std::size_t(d)].position;
    p.hotCue(d, 0);
    co_await sdjWarte{p.zeitgeber(), 0.7};
    const double jetzt = p.decks()[std::size_t(d)].position;
    // The deck plays on during the wait, so the position is a little past the mark: with a mark at
    // 12.0 s, about 12.7 s is expected, and anything under 3 s of distance passes. The slot must
    // still be filled, which is why it is read before the cue is deleted.
    const bool ok = std::fabs(jetzt - hotCueMarke) < 3.0 && p.hotCues()[std::size_t(d)][0] >= 0;
    p.hotCueLoeschen(d, 0);
    schreibe("HOT-CUE Sprung: von " + P::fest(hotCueVorher, 1) + " s auf " + P::fest(jetzt, 1) +
             " s (Marke " + P::fest(hotCueMarke, 1) + " s) → " + (ok ? "OK" : "FEHLER"));
    if (!ok) fehlerGesehen = true;
}

// Returns true once the test is over, passed or failed, and false while it needs more passes.
// Failures go to fehlerGesehen.
bool SDJSelbsttestLauf::geschuetzterTitel() {
    const int n = durchlauf;
    const char* wert = std::getenv("KALVERO_DJ_M4P");
    // An unset variable gives a null pointer, from which no path may be built, so it becomes an
    // empty path.
    const std::filesystem::path datei = wert ? wert : "";
    // A snapshot from the start of the pass; it does not show what this pass does to the deck.
    const auto b = p.decks()[1];
    if (n == 3) {
        p.kiDJ = false;
        p.aufDeckLegen(datei, 1, 0);
        schreibe("M4P-TEST: m4p auf Deck B gelegt");
        return false;
    }
    if (n == 6) {
        const bool ja = A::extern_(p, 1);
        schreibe(std::string("M4P-TEST: Deck B ist Musik-App-Deck: ") + (ja ? "ja" : "NEIN"));
        if (!ja) {
            fehlerGesehen = true;
            return true;
        }
        p.crossfader = 1.0;
        p.abspielen(1);
        return false;
    }
    // The title has passes 7 to 26 to get going, 20 after the start at pass 6. The playing flag
    // alone is not enough: the position must have passed 1.5 s and the length must be known to
    // exceed 30 s.
    if (n >= 7 && n <= 26 && !m4pPausiert) {
        if (b.spielt && b.position > 1.5 && b.dauer > 30.0) {
            schreibe("M4P-TEST: spielt=1, Position " + P::fest(b.position, 1) + " s von " +
                     P::fest(b.dauer, 1) + " s, Titel „" + p.name(b.url, b.titel) + "“ nach " +
                     std::to_string(n - 6) + " s → OK");
            // The second abspielen on a playing deck pauses it. m4pPausiert then closes this
            // block, so the call is not repeated and playback is not resumed.
            p.abspielen(1);
            m4pPausiert = true;
            m4pPauseBei = n;
        } else if (n == 26) {
            const auto fehler = A::musikAppFehler(p);
            schreibe("M4P-TEST: spielt=" + zahl(b.spielt) + ", Position " + P::fest(b.position, 1) +
                     " s von " + P::fest(b.dauer, 1) +
                     " s → FEHLER (nach 20 s noch nicht gestartet; Meldung: " + fehler.value_or("-") + ")");
            A::externFreigeben(p, 1);
            A::musikAppLoslassen(p);
            fehlerGesehen = true;
            return true;
        }
        return false;
    }
    // Three passes after the pause, for example pass 13 for a pause at pass 10, the deck must be
    // silent and no error may have been reported. Both endings of the playback phase release the
    // deck and the music app.
    if (m4pPausiert && n == m4pPauseBei + 3) {
        const auto fehler = A::musikAppFehler(p);
        schreibe(std::string("M4P-TEST: nach Pause spielt nichts mehr → ") + (b.spielt ? "FEHLER" : "OK"));
        schreibe("M4P-TEST: keine Fehlermeldung der Musik-App → " + (fehler ? "FEHLER: " + *fehler : "OK"));
        if (b.spielt || fehler) fehlerGesehen = true;
        A::externFreigeben(p, 1);
        A::musikAppLoslassen(p);
        return true;
    }
    return false;
}

// Follows one wish through three stages: choosing it at pass 6, finding it on a deck at pass 12,
// and finding it on the leading deck after a transition. Only the last stage returns true.
bool SDJSelbsttestLauf::wunschTitelPruefen() {
    const int n = durchlauf;
    auto& m = p.mischer();
    if (n == 6 && !wunschTitel) {
        std::set<std::filesystem::path> aufDecks;
        for (int d = 0; d < 2; ++d)
            if (const auto u = titelOrt(m.deck(d))) aufDecks.insert(*u);
        std::vector<std::filesystem::path> alle;
        for (const auto& liste : p.listen())
            for (const auto& e : liste)
                alle.push_back(e.url);
        // Takes the last listed title that is on neither deck; one already loaded would satisfy
        // the pass 12 check without the wish having any effect. If there is none, wunschTitel
        // stays empty and later passes do nothing.
        for (auto it = alle.rbegin(); it != alle.rend(); ++it)
            if (!aufDecks.count(*it)) {
                wunschTitel = *it;
                p.alsNaechstes(*it);
                schreibe("WUNSCH-TEST: " + it->filename().string() + " als Nächstes gesetzt");
                break;
            }
        return false;
    }
    if (!wunschTitel) return false;
    if (n == 12) {
        const bool liegt = titelOrt(m.deck(0)) == wunschTitel || titelOrt(m.deck(1)) == wunschTitel;
        schreibe(std::string("WUNSCH-TEST: Wunschtitel liegt auf einem Plattenteller → ") +
                 (liegt ? "OK" : "FEHLER"));
        if (!liegt) fehlerGesehen = true;
        return false;
    }
    const auto* dj = dirigent();
    // Either sign is enough: the automatic DJ names a style, or the mixer has counted a
    // transition. Without a DJ only the count decides.
    if (n >= 13 && ((dj && !dj->stile().empty()) || m.uebergaenge() >= 1)) {
        const bool ok = titelOrt(m.deck(m.fuehrend())) == wunschTitel;
        schreibe(std::string("WUNSCH-TEST: nach dem Übergang spielt der Wunschtitel → ") +
                 (ok ? "OK" : "FEHLER"));
        if (!ok) fehlerGesehen = true;
        return true;
    }
    return false;
}

// Seeks close to the end of the leading track at pass 8 and then watches the other deck until it
// has taken over or the time is up. Returns true in both cases.
bool SDJSelbsttestLauf::titelEnde() {
    const int n = durchlauf;
    auto& m = p.mischer();
    if (n == 8) {
        const int d = m.fuehrend();
        if (const auto t = m.deck(d).aktuellerTitel()) {
            if (auto* dj = dirigent()) dj->setzeKeinUebergang(true);
            p.kiDJ = false;
            // The seek takes frames, so the seconds are multiplied by the sample rate; a track of
            // 240 s continues at second 236. The automatic DJ is off during the seek and comes
            // back on right after it.
            m.deck(d).springe((t->dauer() - 4.0) * SPlayerTitel::abtastrate, false);
            p.kiDJ = true;
            schreibe("ENDE-TEST: Deck " + std::to_string(d) + " springt 4 s vor sein Ende");
            endeDeck = d;
        }
    }
    if (n >= 8 && n % 4 == 0) {
        const auto d = p.decks();
        auto deck = [](const SDJDeckAnzeige& a) {
            return std::string(a.geladen ? "geladen" : "leer") + " spielt=" + zahl(a.spielt) + " pos " +
                   std::to_string(static_cast<long long>(a.position)) + "/" +
                   std::to_string(static_cast<long long>(a.dauer));
        };
        schreibe("ENDE-Zustand: A " + deck(d[0]) + " | B " + deck(d[1]) + " | KI " +
                 (p.kiDJ() ? "an" : "aus") + " | Status " + P::statusText(m.status()) + " | Regler " +
                 P::kurz(m.crossfader()) + " | Meldung " + p.meldung().value_or("-"));
    }
    if (n >= 9 && endeDeck >= 0) {
        const int o = 1 - endeDeck;
        const auto d = p.decks()[std::size_t(o)];
        const float pegel = p.pegel()[std::size_t(o)];
        // A playing flag does not prove a takeover. The deck must also be audible, be more than
        // one second into its track, and the mixer must have come to rest.
        if (d.spielt && pegel > 0.002f && d.position > 1.0 && m.status() == SPlayerMischStatus::ruhig()) {
            schreibe("ENDE-TEST: Deck " + std::to_string(o) + " hat nach " + std::to_string(n - 8) +
                     " s übernommen (Pegel " + P::fest(pegel, 3) + ", Fader " + P::fest(m.crossfader(), 2) +
                     ") → OK");
            // The deck number is also its crossfader end: 0 for A, 1 for B. For deck 1 a fader at
            // 0.97 passes and one at 0.90 fails.
            if (std::fabs(double(m.crossfader()) - o) > 0.05) {
                schreibe("ENDE-TEST: FEHLER – Regler steht falsch");
                fehlerGesehen = true;
            }
            return true;
        }
        // Gives up 41 passes after the seek.
        if (n >= 49) {
            schreibe("ENDE-TEST: FEHLER – das andere Deck hat nicht übernommen");
            fehlerGesehen = true;
            return true;
        }
    }
    return false;
}
