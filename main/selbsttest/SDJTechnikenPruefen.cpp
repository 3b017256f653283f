/*
 * Runs mix techniques on the live player and judges each from the output level during the mix and
 * the state of the desk after it. The shorter overload supplies the complete list of techniques
 * and passes on to the longer one. There every technique starts afresh: stop, load both decks,
 * wait for the stems, play the old deck, launch, sample the level, inspect the desk. A technique
 * that cannot start or does not pass lowers the overall result, but the following ones still run.
 */
#include "SDJTechnikenPruefen.h"

#include "SDJSelbsttestAnbindung.h"
#include "SDJSelbsttestPruefung.h"
#include "main/autodj/SDJTechnik.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/player/SPlayerMischer.h"
#include "main/player/SPlayerTitel.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace P = SDJSelbsttestPruefung;

namespace {

// The mixer's level as the test hears it: the louder deck's output peak
// (taken before the master volume, which the self-test holds at 0).
double pegel(SoundDJPlayer& p) {
    return std::max(p.mischer().spitze(0), p.mischer().spitze(1));
}

// All comparisons are exact, so a stem gain of 0.99 or a pad still held already counts as not
// neutral.
bool neutral(SoundDJPlayer& p) {
    for (const auto& reihe : p.stemGain())
        for (float v : reihe)
            if (v != 1.0f) return false;
    return P::pultNeutral(p.eq(), p.filter()) && p.kanalLaut()[0] == 1.0 && p.kanalLaut()[1] == 1.0 &&
           p.padsAn().empty() && !p.mischer().beideVoll();
}

} // namespace

SDJAblauf<bool> sdjTechnikenPruefen(SoundDJPlayer& p, std::vector<std::filesystem::path> dateien,
                                    SDJSchreiber schreibe) {
    const auto& alle = SDJTechniken::allCases();
    co_return co_await sdjTechnikenPruefen(p, std::move(dateien), std::move(schreibe),
                                           std::vector<SDJTechnik>(alle.begin(), alle.end()));
}

SDJAblauf<bool> sdjTechnikenPruefen(SoundDJPlayer& p, std::vector<std::filesystem::path> dateien,
                                    SDJSchreiber schreibe, std::vector<SDJTechnik> techniken) {
    if (dateien.size() < 2) {
        schreibe("TECHNIK-TEST: zu wenige Titel");
        co_return false;
    }
    // Only this setting is remembered and put back at the end.
    const bool zwischenspiele = p.zwischenspieleAn();
    p.kiDJ = false;
    p.zwischenspieleAn = false;
    bool ergebnis = true;
    auto& m = p.mischer();
    for (std::size_t i = 0; i < techniken.size(); ++i) {
        const SDJTechnik t = techniken[i];
        const std::string name(SDJTechniken::rawValue(t));
        // The direction alternates: the first technique mixes from deck 0 to 1, the second from 1
        // to 0.
        const int alt = int(i % 2), neu = 1 - alt;
        p.alleAnhalten();
        co_await sdjWarte{p.zeitgeber(), 0.4};

        // The loads report back even after the test went on; the counter outlives it.
        auto geladen = std::make_shared<int>(0);
        p.laden(alt, dateien[0], std::nullopt, std::nullopt, [geladen] { ++*geladen; });
        p.laden(neu, dateien[1], std::nullopt, std::nullopt, [geladen] { ++*geladen; });
        // Waits at most 600 × 0.25 s = 150 s. Running out is no error in itself; the stem check
        // below decides.
        for (int k = 0; k < 600 && *geladen < 2; ++k)
            co_await sdjWarte{p.zeitgeber(), 0.25};
        co_await sdjWarte{p.zeitgeber(), 0.5};
        for (int k = 0; k < 600 && !(p.stemsBereit()[0] && p.stemsBereit()[1]); ++k)
            co_await sdjWarte{p.zeitgeber(), 0.25};
        if (!(p.stemsBereit()[0] && p.stemsBereit()[1])) {
            schreibe("TECHNIK-TEST " + name + ": Einzelspuren nicht fertig → FEHLER");
            ergebnis = false;
            continue;
        }

        // The fader must stand on the old deck's side, or the mix would start from a deck that is
        // not heard.
        p.crossfader = alt == 0 ? 0.0 : 1.0;
        m.deck(alt).springe(SPlayerTitel::abtastrate * 60.0, true);
        m.deck(neu).cue();
        m.deck(alt).abspielen();
        co_await sdjWarte{p.zeitgeber(), 1.5};

        if (const auto nein = SDJSelbsttestAnbindung::mixShowStarten(p, t)) {
            schreibe("TECHNIK-TEST " + name + ": startet nicht – " + *nein + " → FEHLER");
            ergebnis = false;
            continue;
        }
        P::TechnikMessung mess;
        mess.name = name;
        mess.alt = alt;
        mess.neu = neu;
        // Samples for at most 800 × 0.05 s = 40 s. The step must stay at 50 ms, because
        // StilleWache counts its ticks in that length.
        for (int k = 0; k < 800; ++k) {
            co_await sdjWarte{p.zeitgeber(), 0.05};
            if (!p.mixShow()) break;
            mess.stille.schritt(pegel(p));
        }
        co_await sdjWarte{p.zeitgeber(), 0.8};
        // Asked again after the pause, so a mix still running after the time limit is reported as
        // not ended.
        mess.beendet = !p.mixShow();
        mess.neutral = neutral(p);
        const double seite = neu == 1 ? 1.0 : 0.0;
        mess.neuesLied =
            m.deck(neu).spielt() && !m.deck(alt).spielt() && std::fabs(p.crossfader() - seite) <= 0.01;
        mess.pegel = pegel(p);
        schreibe(mess.zeile());
        ergebnis = ergebnis && mess.bestanden();
    }
    // Failed techniques reach this point too, since they only skip to the next one. The early
    // return for too few titles comes before any setting is changed.
    p.alleAnhalten();
    p.zwischenspieleAn = zwischenspiele;
    co_return ergebnis;
}
