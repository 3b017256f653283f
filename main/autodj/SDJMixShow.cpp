/*
 * Plays one scripted transition between the two decks by moving the model's own controls. A start
 * checks the decks, takes the playing one as the old deck, prepares the other silently and stores
 * an SDJMixStand in the model; three delayed steps then start and align the new deck and mark the
 * show as begun. From there the tick turns the old deck's played beats into a progress from 0 to 1
 * and writes the matching hand picture. Finishing and aborting share mixShowBeenden, which clears
 * the record and resets the mixer. The show number in the model ties the delayed steps to their
 * show.
 */
#include "main/autodj/SDJMixShow.h"

#include "main/autodj/SDJEinlage.h"
#include "main/djpult/SDJAufbauKlang.h"
#include "main/djpult/SDJKlang.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/player/SPlayerTitel.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double fs = 44100.0;

std::string buchstabe(int deck) {
    return deck == 0 ? "A" : "B";
}

} // namespace

SDJMixShow::SDJMixShow(SDJLeistungsModell& modell) : m_(modell) {}

// Queued start steps capture this object; they test the flag through a weak pointer first and
// return without touching it once it is gone.
SDJMixShow::~SDJMixShow() {
    *lebt_ = false;
}

std::optional<std::string> SDJMixShow::mixShowStarten(SDJTechnik t) {
    if (m_.beschaeftigt() || m_.einwurfAktiv()) return T("Gerade läuft schon ein Übergang oder eine Show.");
    if (m_.extern_(0) || m_.extern_(1)) return T("Mit einem kopiergeschützten Titel geht das nicht.");
    // These end even when a later check refuses.
    m_.vorhoerenBeenden();
    m_.gesangBeenden();
    m_.zwischenspieleAbbrechen();

    int alt;
    // With both decks running the crossfader decides: above 0.5 deck B is the old one, at exactly
    // 0.5 it is still deck A.
    const bool a = m_.spielt(0), b = m_.spielt(1);
    if (a && b)
        alt = m_.crossfader() > 0.5 ? 1 : 0;
    else if (a)
        alt = 0;
    else if (b)
        alt = 1;
    else
        return T("Erst ein Lied starten.");
    const int neu = 1 - alt;
    const auto titelAlt = m_.aktuellerTitel(alt);
    const auto titelNeu = m_.aktuellerTitel(neu);
    if (!titelAlt || !titelNeu) return T("Auf dem anderen Plattenteller liegt noch kein Titel.");
    // Progress is counted in beats of the old track, so a show cannot run without a beat grid; the
    // negated comparison also refuses a tempo that is not a number.
    if (!titelAlt->hatRaster() || !titelNeu->hatRaster() || !(m_.bpmWirksam(alt) > 0))
        return T("In einem der Lieder wurde kein sicherer Takt erkannt.");
    const bool spuren = m_.stemsBereit(0) && m_.stemsBereit(1);
    if (SDJTechniken::brauchtSpuren(t) && !(m_.stemsMoeglich() && spuren))
        return T("Dafür braucht es die Einzelspuren beider Lieder \u2013 bitte kurz warten.");

    // A new deck moved away from its cue point comes in from where it stands.
    double g = m_.position(neu);
    // Within 0.75 s of the cue point (33,075 frames) the deck counts as untouched and the track's
    // own entry beat is used instead.
    if (std::fabs(m_.position(neu) - m_.cuePosition(neu)) <= 0.75 * fs)
        g = titelNeu->schlagLage(titelNeu->einstiegSchlag);
    // Read before the tempo match below overwrites the new deck's value; mixShowBeenden restores
    // from it.
    const std::array<double, 2> tempoVorher{m_.tempo(0), m_.tempo(1)};
    m_.pause(neu);
    m_.setzeKanalLaut(neu, 0);
    // Backs up so that g is reached about when the fraction einsatz of the technique has passed:
    // with 0.5 and 32 beats the deck starts 16 beats earlier. Near the start of the track the lead
    // is cut at frame 0.
    m_.springe(neu,
               std::max(0.0, g - SDJTechniken::einsatz(t) * SDJTechniken::schlaege(t) * titelNeu->periode),
               false);
    // Half and double time count as matches too. 140 against 75 BPM gives 1.87, but half of it,
    // 0.93, lies closer to 1 and wins. A ratio of 1.45 turns into 0.725 and is held at 0.89, so
    // such a pair stays apart in tempo.
    const double r = m_.bpmWirksam(alt) / titelNeu->bpm;
    double tempo = r;
    for (double k : {r * 0.5, 2 * r})
        if (std::fabs(k - 1) < std::fabs(tempo - 1)) tempo = k;
    m_.setzeTempoSofort(neu, std::clamp(tempo, 0.89, 1.12));

    SDJMixStand stand;
    stand.technik = t;
    stand.alt = alt;
    stand.neu = neu;
    stand.startPos = m_.position(alt);
    stand.spuren = spuren;
    stand.tempoVorher = tempoVorher;
    // From here beschaeftigt() holds, which keeps a second start out while the delayed steps are
    // still pending.
    m_.setzeMixShow(stand);

    // mixShowBeenden raises this number as well. A step queued by show 5 finds 6 after an abort
    // and does nothing, even if another show has begun by then.
    const int n = ++m_.mixNummer();
    std::weak_ptr<bool> lebt = lebt_;
    auto gilt = [this, lebt, n] {
        const auto l = lebt.lock();
        return l && *l && m_.mixNummer() == n && m_.mixShow().has_value();
    };
    m_.spaeter(0.09, [this, gilt, alt, neu] {
        if (!gilt()) return;
        // Its fader is still down: the new deck runs silently.
        m_.abspielen(neu);
        m_.spaeter(0.14, [this, gilt, alt, neu] {
            if (!gilt()) return;
            m_.taktAngleich(neu, alt);
            m_.spaeter(0.14, [this, gilt, alt, neu] {
                if (!gilt()) return;
                m_.taktAngleich(neu, alt);
                SDJMixStand s = *m_.mixShow();
                s.begonnen = true;
                // Measured afresh, so the roughly 0.37 s spent on starting and aligning do not
                // count as progress.
                s.startPos = m_.position(alt);
                m_.setzeMixShow(s);
            });
        });
    });
    eigene_ = mitWert(mitWert(mitWert(T("%@: von %@ nach %@"), SDJTechniken::titel(t)), buchstabe(alt)),
                      buchstabe(neu));
    m_.setzeMeldung(*eigene_);
    return std::nullopt;
}

// Progress is the old deck's distance from startPos in beats, divided by the technique's length: 8
// of 32 beats give 0.25. It follows the track position and not the clock, so a tempo change on the
// old deck stretches or shortens the show with it.
void SDJMixShow::mixShowSchritt() {
    if (!m_.mixShow() || !m_.mixShow()->begonnen) return;
    SDJMixStand s = *m_.mixShow();
    const auto titelAlt = m_.aktuellerTitel(s.alt);
    if (!titelAlt || !(titelAlt->periode > 0) || !m_.spielt(s.neu)) {
        mixShowBeenden(false);
        return;
    }
    const double schlaege = SDJTechniken::schlaege(s.technik);
    double p = (m_.position(s.alt) - s.startPos) / titelAlt->periode / schlaege;
    // An old deck that stops past the halfway point completes the show; earlier than that it
    // aborts it.
    if (!m_.spielt(s.alt)) {
        if (p > 0.5) {
            p = 1;
        } else {
            mixShowBeenden(false);
            return;
        }
    }
    // Progress cannot fall: jumping back on the old deck holds the picture where it was until the
    // position catches up.
    const double v = std::min(std::max(s.fortschritt, p), 1.0);
    s.fortschritt = v;
    const SDJGriffBild bild = SDJTechniken::bild(s.technik, v);

    const auto ereignisse = SDJTechniken::ereignisse(s.technik);
    // The floor of 60 BPM keeps the divisions below away from zero and a beat at one second or
    // less.
    const double b = std::max(m_.bpmWirksam(s.alt), 60.0);
    // The stored index lets an event fire once, and one long tick can fire several. Events go out
    // in list order, so one with a smaller bei further back waits for those before it.
    while (s.ereignisseGespielt < int(ereignisse.size()) &&
           ereignisse[std::size_t(s.ereignisseGespielt)].bei <= v) {
        switch (ereignisse[std::size_t(s.ereignisseGespielt)].was) {
        case SDJTechnikEreignis::anlauf: {
            const auto k = SDJAufbauKlang::erzeuge(SDJAufbauArt::aufbau, schlaege * 60 / b, 60 / b);
            m_.legeEin(k.links, k.rechts, 1.0f);
            break;
        }
        case SDJTechnikEreignis::einschlag: {
            const auto k = SDJKlaenge::erzeuge(SDJKlang::einschlag);
            const auto v2 = SDJEinlage::vorbereiten(k.links, k.rechts, m_.musikLaut(), 0.75f, 1.6f, 0.18f);
            m_.legeEin(v2.links, v2.rechts, 0.75f);
            break;
        }
        }
        ++s.ereignisseGespielt;
    }

    m_.setzeBeideVoll(SDJTechniken::beideVoll(s.technik));
    // blende runs from the old deck to the new one, so it is mirrored when B is the old deck: 0.3
    // becomes 0.7.
    m_.setzeCrossfader(s.alt == 0 ? bild.blende : 1 - bild.blende);
    m_.setzeKanalLaut(s.alt, bild.lautAlt);
    m_.setzeKanalLaut(s.neu, bild.lautNeu);
    m_.setzeEQ(s.alt, {bild.bassAlt, bild.mittenAlt, bild.hoehenAlt});
    m_.setzeEQ(s.neu, {bild.bassNeu, bild.mittenNeu, bild.hoehenNeu});
    m_.setzeFilter(s.alt, bild.filterAlt);
    m_.setzeFilter(s.neu, bild.filterNeu);
    if (SDJTechniken::brauchtSpuren(s.technik)) {
        // Each write reaches the engine at once, so only real changes go out.
        for (int stem = 0; stem < 4; ++stem)
            for (int deck : {s.alt, s.neu}) {
                const float ziel =
                    deck == s.alt ? bild.spurenAlt[std::size_t(stem)] : bild.spurenNeu[std::size_t(stem)];
                if (std::fabs(m_.stemGain(deck)[std::size_t(stem)] - ziel) > 0.005f)
                    m_.stemSetzen(deck, stem, ziel);
            }
    }
    for (const auto& pad : s.pads)
        if (!bild.pads.count(pad)) m_.pad(pad, false);
    for (const auto& pad : bild.pads)
        if (!s.pads.count(pad)) {
            if (pad == "roll") m_.padRegler("roll", 0);
            m_.pad(pad, true);
        }
    // The roll speeds up into the drop: ¼, ⅛, then 1/16 beat.
    if (bild.pads.count("roll")) m_.padRegler("roll", v > 0.88 ? 1.0f : v > 0.75 ? 0.5f : 0.0f);
    s.pads = bild.pads;
    // Must come before the end check: mixShowBeenden releases the pads named in the stored record,
    // and pads pressed in this step would otherwise stay held.
    m_.setzeMixShow(s);
    if (v >= 1) mixShowBeenden(true);
}

// Without a show this returns at once, so callers need not check. An abort keeps the deck the
// picture favours: with blende at 0.6 the new deck plays on, at 0.5 or less the old one.
void SDJMixShow::mixShowBeenden(bool fertig) {
    if (!m_.mixShow()) return;
    const SDJMixStand s = *m_.mixShow();
    m_.setzeMixShow(std::nullopt);
    ++m_.mixNummer();
    for (const auto& pad : s.pads)
        m_.pad(pad, false);
    const int gewinner = fertig || SDJTechniken::bild(s.technik, s.fortschritt).blende > 0.5 ? s.neu : s.alt;
    const int verlierer = 1 - gewinner;
    m_.setzeCrossfader(gewinner == 1 ? 1 : 0);
    m_.setzeBeideVoll(false);
    for (int d : {0, 1}) {
        m_.setzeEQ(d, {0.5, 0.5, 0.5});
        m_.setzeFilter(d, 0.5);
        m_.setzeKanalLaut(d, 1);
        for (int stem = 0; stem < 4; ++stem)
            m_.stemSetzen(d, stem, 1);
    }
    m_.pause(verlierer);
    // With the automatic DJ on, a finished show empties the losing deck; in the other cases its
    // track stays loaded.
    if (fertig && m_.kiDJ())
        m_.entladen(verlierer);
    else
        m_.springe(verlierer, m_.position(verlierer), false);
    // A finished show lets the new deck glide home to its own tempo; an
    // abort gives each deck the tempo it had before (the old deck's manual one too).
    m_.setzeTempo(gewinner, gewinner == s.neu ? 1.0 : s.tempoVorher[std::size_t(gewinner)]);
    m_.setzeTempo(verlierer, s.tempoVorher[std::size_t(verlierer)]);
    if (gewinner == s.alt) {
        m_.pause(s.neu);
        m_.cue(s.neu);
    }
    // The line that named the technique is over with it, unless another
    // has replaced it meanwhile.
    if (eigene_ && m_.meldung() == eigene_) m_.meldungAus();
    eigene_.reset();
}

// The running show has to end first, because mixShowStarten refuses while one is stored.
void SDJMixShow::mixShowUmschalten(SDJTechnik t) {
    if (m_.mixShow()) {
        const SDJTechnik lief = m_.mixShow()->technik;
        mixShowBeenden(false);
        if (lief == t) return;
    }
    if (auto absage = mixShowStarten(t)) m_.setzeMeldung(*absage);
}

void SDJMixShow::mixShowAbbrechen() {
    mixShowBeenden(false);
}

void SDJMixShow::mixShowZufall() {
    // The running show ends first, with its held pads.
    mixShowBeenden(false);
    const bool spuren = m_.stemsBereit(0) && m_.stemsBereit(1);
    std::vector<SDJTechnik> kandidaten;
    for (SDJTechnik t : SDJTechniken::allCases())
        if (!SDJTechniken::brauchtSpuren(t) || spuren) kandidaten.push_back(t);
    auto& verlauf = m_.mixVerlauf();
    std::vector<SDJTechnik> frisch;
    for (SDJTechnik t : kandidaten)
        if (std::find(verlauf.begin(), verlauf.end(), t) == verlauf.end()) frisch.push_back(t);
    const auto& topf = frisch.empty() ? kandidaten : frisch;
    // The draw scales to an index: 0.99 of 7 entries is 6.93, so entry 6. The upper bound guards
    // against rounding, and topf must hold at least one technique.
    const auto i = std::min(topf.size() - 1, static_cast<std::size_t>(m_.zufall() * double(topf.size())));
    const SDJTechnik t = topf[i];
    // The draw enters the history even if the start is then refused, so repeated tries move on to
    // other techniques.
    verlauf.push_back(t);
    if (verlauf.size() > 5) verlauf.erase(verlauf.begin(), verlauf.end() - 5);
    if (auto absage = mixShowStarten(t)) m_.setzeMeldung(*absage);
}
