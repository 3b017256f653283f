/*
 * Checks the DJ features one after another against a running player and reports what it measured.
 * The first checks only synthesise and measure sound; later ones change the player, sleep on its
 * clock, read the effect back and undo the change, so that the next check starts from a neutral
 * state. Verdicts are collected in flags, and a check whose conditions are not met is skipped
 * without lowering the result. The transition technique comes last because it swaps the playing
 * deck, and its early exits return what the earlier checks found.
 */
#include "SDJNeuPruefen.h"

#include "SDJSelbsttest.h"
#include "SDJSelbsttestAnbindung.h"
#include "SDJSelbsttestPruefung.h"
#include "main/autodj/SDJEinlage.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/djpult/SDJAufbauKlang.h"
#include "main/djpult/SDJKern.h"
#include "main/djpult/SDJKlangStudio.h"
#include "main/djpult/SDJPegel.h"
#include "main/djwidgets/SDJAusgangsRegel.h"
#include "main/djwidgets/SDJSpurwelleRechnung.h"
#include "main/einstellungen/SEinstellung.h"
#include "main/klang/SEffekt.h"
#include "main/klang/SoundKette.h"
#include "main/player/SPlayerAusgabe.h"
#include "main/player/SPlayerMischer.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

namespace P = SDJSelbsttestPruefung;
namespace A = SDJSelbsttestAnbindung;

namespace {

std::string zahl(bool b) {
    return b ? "1" : "0";
}

std::string urteil(bool ok) {
    return ok ? " → OK" : " → FEHLER";
}

// The console's entry of a pad, as the DJ console makes it.
SEffektEinstellung pad(const std::string& id) {
    // An id the console does not know still gives an entry, a switched-on compressor without pad
    // values, instead of a null access.
    const SDJPad* d = SDJKern::pad(id);
    SEffektEinstellung e(d ? d->art : SEffektArt::kompressor);
    if (d) e.p.assign(d->p.begin(), d->p.end());
    e.an = true;
    e.auName = std::string(SDJKern::marke) + id;
    return e;
}

// Counts entries that exist and are switched on, so a slot that stays in the chain but is off does
// not disturb the comparison.
int effekteAn(SoundDJPlayer& p) {
    int n = 0;
    for (const auto& e : p.mischer().kette().effekteFuerPruefung())
        if (e && e->an()) ++n;
    return n;
}

// The values come from a callback of the test environment. Without one, sixteen zeros are returned
// and the spectrum check fails on its threshold.
std::array<float, 16> spektrum() {
    const auto& u = SDJSelbsttest::umgebung();
    return u.spektrum ? u.spektrum() : std::array<float, 16>{};
}

bool ruhig(SoundDJPlayer& p) {
    return p.mischer().status() == SPlayerMischStatus::ruhig();
}

// The synthetic announcement voice: bursts of an 842 Hz tone.
std::vector<float> stimme() {
    // One second at 44.1 kHz. A step of 0.12 radians per sample gives 0.12 × 44100 / 2π, about 842
    // Hz; each stretch of 9000 samples holds 6000 of tone and 3000 of silence.
    std::vector<float> s(44100);
    for (std::size_t k = 0; k < s.size(); ++k)
        s[k] = k % 9000 < 6000 ? float(std::sin(0.12 * double(k)) * 0.06) : 0.0f;
    return s;
}

std::string arrayText(const std::array<std::array<double, 3>, 2>& eq) {
    return P::liste(
        std::vector<std::vector<double>>{{eq[0].begin(), eq[0].end()}, {eq[1].begin(), eq[1].end()}});
}

std::string arrayText(const std::array<double, 2>& f) {
    return P::liste(std::vector<double>{f[0], f[1]});
}

} // namespace

SDJAblauf<bool> sdjNeuPruefen(SoundDJPlayer& p, SDJSchreiber schreibe) {
    auto& m = p.mischer();

    // 1. The recordings behind the studio sounds.
    bool aufnahmen = true;
    // One missing recording settles this flag and ends the search, but the sounds below are still
    // made and reported.
    for (const char* name : {"horn", "sirene", "knall_tief", "knall_hart"})
        if (!SDJKlangStudio::aufnahme(name)) {
            aufnahmen = false;
            break;
        }
    schreibe("NEU-TEST Aufnahmen gefunden: " + urteil(aufnahmen));

    // 2. Every studio variant of every DJ sound.
    bool klaenge = true;
    for (const SDJKlang k : SDJKlaenge::allCases()) {
        const auto namen = SDJKlangStudio::varianten(k);
        bool ok = true;
        std::string eintraege;
        for (std::size_t v = 0; v < namen.size(); ++v) {
            const auto s = SDJKlangStudio::erzeuge(k, int(v));
            const auto mess = P::miss(s.links, s.rechts);
            // Every variant is measured and listed even after one has failed, so the report line
            // shows the numbers of all of them.
            ok = ok && P::studioKlangOK(mess);
            eintraege += (v ? " | " : "") + std::string(namen[v]) + " " + P::fest(mess.dauer, 1) +
                         " s laut " + P::fest(mess.laut, 2) + " Spitze " + P::fest(mess.spitze, 2);
        }
        schreibe("NEU-TEST Klang " + std::string(SDJKlaenge::rawValue(k)) + ": " + eintraege + urteil(ok));
        klaenge = klaenge && ok;
    }
    bool laufend = aufnahmen && klaenge;

    // 3. A spoken insert stands out over the ducked music.
    {
        const float musik = m.musikLaut();
        const float ziel = SDJEinlage::ziel(musik, 0.22f, 3.2f, 0.2f);
        const auto v = stimme();
        const auto laut = SDJPegel::laut(v, v, ziel);
        const double s = SDJPegel::lautheit(laut.links);
        // Compares the levelled voice with the music at 22 percent of its loudness. With music at
        // 0.2 the ducked music is 0.044, so the voice needs at least 0.088 to reach the factor 2.
        // The floor of 0.001 avoids a division by zero, and a silent player fails through the
        // condition on the music.
        const double faktor = s / std::max(0.22 * double(musik), 0.001);
        const bool ok = musik > 0.01f && faktor >= 2;
        schreibe("NEU-TEST Ansage-Lautstärke: Musik " + P::fest(musik, 3) + ", Stimme " + P::fest(faktor, 1) +
                 "-mal so laut wie die abgesenkte Musik" + urteil(ok));
        laufend = laufend && ok;
    }

    // 4. The spectrum shows the music; the first call switches the analysis on.
    {
        spektrum();
        co_await sdjWarte{p.zeitgeber(), 0.6};
        const auto s = spektrum();
        const double spitze = *std::max_element(s.begin(), s.end());
        const bool ok = spitze > 0.05;
        schreibe("NEU-TEST Klang-Anzeige: höchster Ausschlag " + P::fest(spitze, 2) + urteil(ok));
        laufend = laufend && ok;
    }

    // 5. The console's bass cut becomes one more effect of the player's chain.
    {
        const int vorher = effekteAn(p);
        A::pultUebernehmen(p, {pad("bassweg")});
        // Counted without a sleep, so the chain has to change within the call itself. A pass looks
        // like 3, 4, 3: one effect more with the pad, and the old number after the empty list has
        // taken it away.
        const int mit = effekteAn(p);
        const bool knopf = p.pultPads().count("bassweg") > 0;
        A::pultUebernehmen(p, {});
        const int nachher = effekteAn(p);
        const bool ok = mit == vorher + 1 && knopf && nachher == vorher;
        schreibe("NEU-TEST DJ-Pult Bass weg: Effekte an " + std::to_string(vorher) + " → " +
                 std::to_string(mit) + " → " + std::to_string(nachher) + ", Knopf leuchtet " + zahl(knopf) +
                 urteil(ok));
        laufend = laufend && ok;
    }

    // 6. The console's vocal removal as a stem effect on the playing deck.
    const int d = m.deck(0).spielt() ? 0 : 1;
    if (p.stemsBereit()[std::size_t(d)] && m.deck(d).spielt() && ruhig(p) && !A::gesang(p) &&
        !p.dirigent().einwurfAktiv()) {
        A::pultUebernehmen(p, {pad("karaoke")});
        bool aus = false, ok = false;
        if (p.stemEffekt() && p.stemEffekt()->art == SDJStemEffekt::ohneGesang) {
            // The gain has to be read before the pads are cleared, because clearing them is
            // expected to bring all stems back to 1.
            const float g = p.stemGain()[std::size_t(d)][3];
            A::pultUebernehmen(p, {});
            if (g == 0) {
                aus = true;
                const auto reihe = p.stemGain()[std::size_t(d)];
                ok = !p.stemEffekt() &&
                     std::all_of(reihe.begin(), reihe.end(), [](float v) { return v == 1.0f; });
            }
        } else {
            // Cleared on this path too, so the pad does not stay pressed for the checks that
            // follow.
            A::pultUebernehmen(p, {});
        }
        const auto reihe = p.stemGain()[std::size_t(d)];
        schreibe("NEU-TEST DJ-Pult Stimme weg: Stimme aus " + zahl(aus) + ", danach " +
                 P::liste(std::vector<double>(reihe.begin(), reihe.end())) + urteil(ok));
        laufend = laufend && ok;
    } else {
        schreibe("NEU-TEST Hinweis: DJ-Pult Stimme weg gerade nicht prüfbar");
    }

    // 7. A knob gesture the audience can see.
    if (ruhig(p)) {
        auto bass = [&] { return p.eq()[std::size_t(d)][0]; };
        const double vorher = bass();
        // The samples follow the movement: 0.4 s is halfway through a travel of 0.8 s, and the
        // next one, 1.2 s after the start, lies beyond its end. The second call gives no target
        // and 0.4 s, and is judged after 0.8 s.
        p.reglerGriff(d, "bass", 0.0, 0.8);
        co_await sdjWarte{p.zeitgeber(), 0.4};
        const double mitte = bass();
        co_await sdjWarte{p.zeitgeber(), 0.8};
        const double ende = bass();
        const double anzeige = p.reglerIst()[std::size_t(d)][0];
        p.reglerGriff(d, "bass", std::nullopt, 0.4);
        co_await sdjWarte{p.zeitgeber(), 0.8};
        const double danach = bass();
        const bool ok = P::reglerGriffOK(vorher, mitte, ende, anzeige, danach);
        schreibe("NEU-TEST Regler fährt sichtbar: Bass " + P::fest(vorher, 2) + " → " + P::fest(mitte, 2) +
                 " → " + P::fest(ende, 2) + " (Anzeige " + P::fest(anzeige, 2) + ") → " + P::fest(danach, 2) +
                 urteil(ok));
        laufend = laufend && ok;
    }

    // 8. The per-stem waveform of the playing deck.
    if (p.stemsBereit()[std::size_t(d)]) {
        // Gives the waveform up to 40 × 0.25 = 10 s to show its first sections and goes straight
        // on when they are already there.
        for (int k = 0; k < 40 && p.spurwelle()[std::size_t(d)].anzahl() == 0; ++k)
            co_await sdjWarte{p.zeitgeber(), 0.25};
        const auto welle = p.spurwelle()[std::size_t(d)];
        const auto stellen = SDJSpurwelleRechnung::gesangsAnfaenge(welle);
        const bool ok = P::spurwelleOK(welle.werte);
        schreibe("NEU-TEST Farbige Wellenform: " + std::to_string(welle.anzahl()) + " Abschnitte, " +
                 std::to_string(stellen.size()) + " Gesangsstellen" + urteil(ok));
        laufend = laufend && ok;
    }

    // 9. Which device the headphones take.
    {
        const std::vector<std::pair<std::string, std::string>> geraete{
            {"a", "MacBook-Lautsprecher"}, {"b", "AirPods von Anna"}, {"c", "Bose Box"}};
        using O = std::optional<std::string>;
        // Each case holds the remembered device, the main output and the expected choice. With
        // nothing remembered, b is taken unless it is the main output, and a is no substitute for
        // it. A remembered device wins, but when it is the main output itself the answer is empty.
        const std::vector<std::tuple<O, O, O>> faelle{{std::nullopt, "c", "b"},
                                                      {std::nullopt, "b", std::nullopt},
                                                      {"a", "c", "a"},
                                                      {"c", "c", std::nullopt}};
        bool ok = true;
        for (const auto& [gemerkt, haupt, soll] : faelle)
            if (A::vorhoerWahl(gemerkt, haupt, geraete) != soll) {
                ok = false;
                break;
            }
        schreibe("NEU-TEST Vorhör-Wahl: " + urteil(ok));
        laufend = laufend && ok;
    }

    // 10. The headphone engine starts on the default output, silent.
    const auto& u = SDJSelbsttest::umgebung();
    // Left out without a default output or while the call guard reports true. Where no guard is
    // set, the check runs.
    if (const auto standard = SPlayerAusgabe::standardGeraet();
        standard && !(u.anrufSchutz && u.anrufSchutz())) {
        auto kopf = A::kopfhoerer(p);
        const bool gestartet = kopf && kopf->starten(m.cueRing(), standard->uid, 0.0f);
        co_await sdjWarte{p.zeitgeber(), 0.5};
        const bool lief = kopf && kopf->laeuft();
        if (kopf) kopf->stoppen();
        // The engine must report running half a second after its start and no longer after the
        // stop. A missing engine already fails as not started.
        const bool ok = gestartet && lief && !(kopf && kopf->laeuft());
        schreibe("NEU-TEST DJ-Kopfhörer-Ausgabe: gestartet " + zahl(gestartet) + ", lief " + zahl(lief) +
                 urteil(ok));
        laufend = laufend && ok;
    }

    // 11. Where the output for everybody goes when the DJ takes a device.
    bool regel = true;
    {
        const std::vector<SDJGeraet> geraete{{"pods", "AirPods Pro"},
                                             {"jab", "Jabra PRO 9470"},
                                             {"bose", "Bose Box"},
                                             {"bh", "BlackHole 2ch"}};
        using O = std::optional<std::string>;
        // Expectations in order: a default output other than the DJ's device needs no change; if
        // both are the same, bose is chosen, not jab or bh; an output already moved to bose stays;
        // and when the DJ takes bose, bose must not be the answer. The last call asks whether a
        // device counts as virtual.
        regel = SDJAusgangsRegel::alle("pods", std::nullopt, O("jab"), geraete) == std::nullopt &&
                SDJAusgangsRegel::alle("pods", std::nullopt, O("pods"), geraete) == O("bose") &&
                SDJAusgangsRegel::alle("pods", O("bose"), O("pods"), geraete) == std::nullopt &&
                SDJAusgangsRegel::alle("bose", O("bose"), O("pods"), geraete) != O("bose") &&
                SDJAusgangsRegel::virtuell("BlackHole 2ch");
        schreibe("NEU-TEST Ausgangs-Regel: " + urteil(regel));
    }

    // 12. The six build-up sounds.
    bool aufbauten = true;
    {
        std::string eintraege;
        for (const SDJAufbauArt a : SDJAufbauArten::allCases()) {
            const auto s = SDJAufbauKlang::erzeuge(a, 4.0, 0.47);
            const auto mess = P::miss(s.links, s.rechts);
            if (aufbauten) aufbauten = P::aufbauKlangOK(mess);
            eintraege += (eintraege.empty() ? "" : " | ") + std::string(SDJAufbauArten::rawValue(a)) + " " +
                         P::fest(mess.dauer, 1) + " s " + P::fest(mess.laut, 2);
        }
        schreibe("NEU-TEST Aufbauten: " + eintraege + urteil(aufbauten));
    }

    // Settled before the technique check, so that its early exits can return the verdict of the
    // checks that did run.
    bool ergebnis = laufend && regel && aufbauten;

    // 13. The filter wave, played from start to end.
    for (int k = 0; k < 40; ++k) {
        // Waits at most 20 s. Whether it was successful is not kept: the deck check below and the
        // answer to the start request decide whether the technique is tried.
        if (ruhig(p) && !p.dirigent().einwurfAktiv() && !A::gesang(p) && !p.stemEffekt() && !p.aufbauLaeuft())
            break;
        co_await sdjWarte{p.zeitgeber(), 0.5};
    }
    const int alt = m.deck(0).spielt() ? 0 : 1, neu = 1 - alt;
    if (!m.deck(alt).spielt() || !m.deck(neu).geladen()) {
        schreibe("NEU-TEST Hinweis: Technik gerade nicht prüfbar");
        co_return ergebnis;
    }
    const bool zwischenspiele = p.zwischenspieleAn();
    // Switched off only for this technique. Every way out after this line has to put the saved
    // setting back.
    p.zwischenspieleAn = false;
    if (const auto nein = A::mixShowStarten(p, SDJTechnik::filter)) {
        schreibe("NEU-TEST Hinweis: Technik nicht startbar – " + *nein);
        p.zwischenspieleAn = zwischenspiele;
        co_return ergebnis;
    }
    double tiefster = 1.0;
    std::set<int> stellungen;
    // Follows the technique for up to 40 s and stops as soon as it is over. The crossfader is
    // recorded in tenths, so 0.43 becomes 4, and a full travel from 0 to 1 can give at most eleven
    // different entries.
    for (int k = 0; k < 400; ++k) {
        co_await sdjWarte{p.zeitgeber(), 0.1};
        if (!p.mixShow()) break;
        tiefster = std::min(tiefster, p.filter()[std::size_t(alt)]);
        stellungen.insert(int(p.crossfader() * 10.0));
    }
    // The technique's end pauses the old deck by a request the render side
    // carries out on its next block; judging in the same instant would race it.
    co_await sdjWarte{p.zeitgeber(), 0.1};
    const bool pult = P::pultNeutral(p.eq(), p.filter());
    if (!pult)
        schreibe("NEU-TEST Hinweis: Regler beim Ende " + arrayText(p.eq()) + " Filter " +
                 arrayText(p.filter()));
    // The fader has to end on the new deck's side: 1.0 when deck 0 was the old one, 0.0 when it
    // was deck 1.
    const double seite = alt == 0 ? 1.0 : 0.0;
    const bool neutral = !p.mixShow() && !m.deck(alt).spielt() && m.deck(neu).spielt() && pult &&
                         std::fabs(p.crossfader() - seite) <= 0.01;
    // Eight different fader steps prove a gradual travel; a plain switch from one side to the
    // other would leave only two, 0 and 10.
    const bool ok = neutral && tiefster < 0.2 && stellungen.size() >= 8;
    schreibe("NEU-TEST Technik Filter-Welle: Filter bis " + P::fest(tiefster, 2) + ", " +
             std::to_string(stellungen.size()) + " Reglerstellungen, am Ende neutral " + zahl(neutral) +
             urteil(ok));
    p.zwischenspieleAn = zwischenspiele;
    co_return ergebnis&& ok;
}
