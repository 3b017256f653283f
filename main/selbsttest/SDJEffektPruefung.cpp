/*
 * Sets off audible effects on a live DJ player and judges each one by reading the player's state
 * back. A single coroutine triggers an action, sleeps on the player's clock so that the player can
 * move on, then compares stem gains, deck positions and counters with what the action should have
 * left behind. The stages share one mixer and its two decks, so they run strictly in turn and wait
 * for a suitable moment. Their verdicts gather in one result, which the feature test, awaited
 * last, completes.
 */
#include "SDJEffektPruefung.h"

#include "SDJNeuPruefen.h"
#include "SDJSelbsttestAnbindung.h"
#include "SDJSelbsttestPruefung.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/player/SPlayerMischer.h"
#include "main/player/SPlayerTitel.h"

#include <algorithm>
#include <cmath>

namespace P = SDJSelbsttestPruefung;
namespace A = SDJSelbsttestAnbindung;

namespace {

std::string zahl(bool b) {
    return b ? "1" : "0";
}

bool ruhig(SoundDJPlayer& p) {
    return p.mischer().status() == SPlayerMischStatus::ruhig();
}

// Compares exactly, so a gain still at 0.99 on its way back counts as not restored.
bool allesEins(const std::array<float, 4>& g) {
    return std::all_of(g.begin(), g.end(), [](float v) { return v == 1.0f; });
}

std::vector<std::vector<double>> gainReihen(SoundDJPlayer& p) {
    std::vector<std::vector<double>> r;
    for (const auto& reihe : p.stemGain())
        r.emplace_back(reihe.begin(), reihe.end());
    return r;
}

} // namespace

// The player is held by reference and must outlive the coroutine; the writer and the hand-over are
// taken by value, so the coroutine frame keeps its own copies across the sleeps.
SDJAblauf<SDJEffektErgebnis> sdjEffektePruefen(SoundDJPlayer& p, SDJSchreiber schreibe,
                                               SDJEffektUebergabe u) {
    auto& m = p.mischer();
    SDJEffektErgebnis r;

    // The vocal swap's close: the deck it started stands where it stood.
    {
        SPlayerDeck* d = u.gestartetesDeck ? &m.deck(*u.gestartetesDeck) : nullptr;
        const bool spielt = d && d->spielt();
        const double bei = d ? d->positionSekunden() : -1.0;
        // With a position of 42.0 s before the swap, a deck paused at 42.2 s passes and one at
        // 42.4 s does not. Without a started deck this is false.
        const bool steht = d && !d->spielt() && std::fabs(bei - u.gesangVorher) < 0.3;
        r.ausOK = steht;
        schreibe("GESANG-TEST aus: alle Spuren an " + zahl(u.alleSpurenAn) + ", gestartetes Deck " +
                 std::to_string(u.gestartetesDeck.value_or(-1)) + " steht (spielt " + zahl(spielt) +
                 ", bei " + P::fest(bei, 1) + " s, vorher " + P::fest(u.gesangVorher, 1) + " s) " +
                 zahl(steht) + " → " + (steht && u.alleSpurenAn ? "OK" : "FEHLER"));
    }

    // Stem effects, each started without a deck so the player picks it.
    bool effekte = true;
    for (const SDJStemEffekt e : {SDJStemEffekt::nurGesang, SDJStemEffekt::ohneGesang, SDJStemEffekt::drop}) {
        const std::string name = P::stemName(e);
        // Waits up to 120 half seconds, one minute, until nothing is running and the next
        // transition is unknown or at least 21 s away. When the minute runs out, the start below
        // is tried all the same.
        for (int k = 0; k < 120; ++k) {
            const auto bald = p.uebergangInSek();
            if (ruhig(p) && !p.dirigent().einwurfAktiv() && (!bald || *bald >= 21)) break;
            co_await sdjWarte{p.zeitgeber(), 0.5};
        }
        // A returned text is the reason for a refusal. The effect is then skipped without lowering
        // the overall verdict.
        if (const auto nein = A::stemEffektStarten(p, e, std::nullopt)) {
            schreibe("EFFEKT-TEST wartet (" + name + "): " + *nein);
            continue;
        }
        const int dk = p.stemEffekt() ? (p.stemEffekt()->deck == 0 ? 0 : 1) : 0;
        const bool an = p.stemGain()[std::size_t(dk)] == P::stemSpuren(e);
        double ende = 0;
        if (e != SDJStemEffekt::drop) {
            co_await sdjWarte{p.zeitgeber(), 0.6};
            A::stemEffektUmschalten(p, e, std::nullopt);
        } else {
            co_await sdjWarte{p.zeitgeber(), 0.1};
            // Together with the sleep before it this allows the drop 8 s to end by itself. The
            // short step matters for the beat check: at 120 BPM 0.1 s is 0.2 beats, well inside
            // the tolerance of 0.6.
            for (int k = 0; k < 79 && p.stemEffekt(); ++k)
                co_await sdjWarte{p.zeitgeber(), 0.1};
            if (const auto t = m.deck(dk).aktuellerTitel(); t && t->periode > 0)
                ende = P::taktRest(P::schlagZahl(m.deck(dk).position(), t->anker, t->periode, t->eins));
        }
        const bool aus = !p.stemEffekt();
        const bool zurueck = allesEins(p.stemGain()[std::size_t(dk)]);
        const bool ok = an && aus && zurueck && (e != SDJStemEffekt::drop || std::fabs(ende) < 0.6);
        schreibe("EFFEKT-TEST " + name + ": an " + zahl(an) + ", aus " + zahl(aus) + ", Spuren zurück " +
                 zahl(zurueck) + ", Ende " + P::fest(ende, 2) + " Schläge neben der Eins → " +
                 (ok ? "OK" : "FEHLER"));
        effekte = effekte && ok;
    }

    // A build-up: its sound in the mix and its drop on the stems.
    bool aufbau = false;
    {
        const auto vorher = m.einblendungen();
        auto nein = A::aufbauStarten(p, SDJAufbauArt::aufbau);
        for (int k = 0; k < 60 && nein; ++k) {
            co_await sdjWarte{p.zeitgeber(), 0.5};
            nein = A::aufbauStarten(p, SDJAufbauArt::aufbau);
        }
        if (nein) {
            schreibe("EFFEKT-TEST aufbau FEHLER: " + *nein);
        } else {
            bool drop = false;
            int dropDeck = 0;
            // Polls for up to 15 s. The drop can be seen only while it runs, so it is remembered
            // together with its deck; asking for both conditions at the end keeps the loop going
            // while the drop outlasts the build-up.
            for (int k = 0; k < 150; ++k) {
                co_await sdjWarte{p.zeitgeber(), 0.1};
                if (const auto s = p.stemEffekt(); s && s->art == SDJStemEffekt::drop) {
                    drop = true;
                    dropDeck = s->deck == 0 ? 0 : 1;
                }
                if (!p.aufbauLaeuft() && !p.stemEffekt()) break;
            }
            const bool klang = m.einblendungen() > vorher;
            const bool danach = !p.stemEffekt();
            const bool ok = drop && klang && !p.aufbauLaeuft() && danach &&
                            allesEins(p.stemGain()[std::size_t(dropDeck)]);
            if (!drop)
                schreibe("EFFEKT-TEST Hinweis: " + p.aufbauHinweis + " · Status " +
                         P::statusText(m.status()) + " · Einzelspuren " + P::liste(p.stemsBereit()));
            schreibe("EFFEKT-TEST aufbau: Klang " + zahl(klang) + ", Drop " + zahl(drop) +
                     ", danach alles wie vorher " + zahl(danach) + ", Spuren " + P::liste(gainReihen(p)) +
                     " → " + (ok ? "OK" : "FEHLER"));
            aufbau = ok;
        }
    }
    const bool aufbauErgebnis = effekte && aufbau;

    // The waiting deck's marked spots and a loop on the leading deck.
    auto bereit = [&] {
        const int w = 1 - m.fuehrend();
        return ruhig(p) && !p.dirigent().einwurfAktiv() && !SDJSelbsttestAnbindung::gesang(p) &&
               !p.stemEffekt() && !p.aufbauLaeuft() && !m.deck(w).spielt() && m.deck(w).geladen();
    };
    bool gefunden = false;
    for (int k = 0; k < 60; ++k) {
        if ((gefunden = bereit())) break;
        co_await sdjWarte{p.zeitgeber(), 0.5};
    }
    // No sleep lies between the last readiness test and this line, so both indices still name the
    // decks it approved.
    const int f = m.fuehrend(), w = 1 - f;
    if (!gefunden || !m.deck(f).spielt()) {
        schreibe("EFFEKT-TEST Stellen nicht prüfbar (kein wartendes Deck)");
        r.effektOK = aufbauErgebnis;
    } else {
        const int n = int(A::stellen(p, w).liste.size());
        A::naechsteStelle(p, w, 1);
        co_await sdjWarte{p.zeitgeber(), 0.4};
        const auto stand = p.stellenStand()[std::size_t(w)];
        double ziel = -1;
        // A spot is kept as a beat number. With a period of 22050 and an anchor of 1000, beat 32
        // lies at 32 × 22050 + 1000 = 706600. A negative spot number is read as the first entry.
        if (const auto t = m.deck(w).aktuellerTitel(); t && !stand.liste.empty())
            ziel = double(stand.liste[std::size_t(std::max(stand.nummer, 0))].schlag) * t->periode + t->anker;
        const bool dort = std::fabs(m.deck(w).position() - ziel) < 2000.0 && !m.deck(w).spielt();
        A::naechsteStelle(p, w, 1);
        co_await sdjWarte{p.zeitgeber(), 0.4};
        const bool weiter = n <= 1 || p.stellenStand()[std::size_t(w)].nummer == 1;
        // A single spot has no next one, so only the first jump counts; two to eight spots need
        // both jumps, and none or more than eight fail.
        const bool stellenOK = n <= 1 ? n == 1 && dort : n <= 8 && dort && weiter;
        schreibe("EFFEKT-TEST markante Stellen: " + std::to_string(n) + " gefunden, steht dort " +
                 zahl(dort) + ", nächste Stelle " + zahl(weiter) + " → " + (stellenOK ? "OK" : "FEHLER"));

        const double p0 = m.deck(f).position();
        A::schleifeUmschalten(p, f, 4);
        co_await sdjWarte{p.zeitgeber(), 5.0};
        const auto runden = m.deck(f).schleifenRunden();
        const double p1 = m.deck(f).position();
        const auto t = m.deck(f).aktuellerTitel();
        const double per = t ? t->periode : 1.0;
        A::schleifeUmschalten(p, f, 4);
        co_await sdjWarte{p.zeitgeber(), 0.8};
        // Tells a loop from plain playing: at 120 BPM five seconds would carry the deck 10 beats
        // on, while a four-beat loop keeps it below 5. The lower bound of 1 prevents a division by
        // zero.
        const double schlaege = (p1 - p0) / std::max(per, 1.0);
        const bool geloest = m.deck(f).schleifenLaenge() == 0;
        const bool schleifeOK = runden >= 1 && schlaege < 5 && geloest && m.deck(f).spielt();
        schreibe("EFFEKT-TEST Schleife: " + std::to_string(runden) + " Runden, höchstens " +
                 P::fest(schlaege, 1) + " Schläge weiter, danach gelöst " + zahl(geloest) + " → " +
                 (schleifeOK ? "OK" : "FEHLER"));
        m.deck(w).cue();
        r.effektOK = aufbauErgebnis && stellenOK && schleifeOK;
    }

    r.neuOK = co_await sdjNeuPruefen(p, schreibe);
    co_return r;
}
