// Recording the player's output, the test announcement, the set list and the
// showcase content.
#include "main/djplayer/SoundDJPlayer.h"

#include "main/einstellungen/SoundSprache.h"
#include "main/mischpult/SMixOrdner.h"
#include "main/mischpult/SMixRekorderDatei.h"
#include "main/player/SPlayerMischer.h"
#include "main/player/SPlayerTitel.h"
#include "main/player/SPlayerWarteschlange.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

namespace {

// Function-local static, so one set of voice functions serves the whole program and is built on
// first use. Until setzeAnsagen has run its functions may be unset, so the code here tests each
// one before calling it.
SDJAnsagen& ansagenDaten() {
    static SDJAnsagen a;
    return a;
}

} // namespace

// Replaces the set as a whole. An announcement already under way reads sprich afresh when its clip
// arrives, so it is spoken through the new set.
void SoundDJPlayer::setzeAnsagen(SDJAnsagen a) {
    ansagenDaten() = std::move(a);
}

void SoundDJPlayer::sprechenLassen(const std::string& satz, std::function<void(SDJAnsagen::Clip)> fertig) {
    // The answer counts once: a voice that fails without a word, or answers
    // too late, still ends the wait after the watchdog's time.
    auto einmal = std::make_shared<std::function<void(SDJAnsagen::Clip)>>(std::move(fertig));
    // Copies of this lambda share the one callback through the shared pointer, so whichever runs
    // first empties it for the others.
    auto antwort = [einmal](SDJAnsagen::Clip clip) {
        if (!*einmal) return;
        // Taken out before the call, so a second answer arriving while f runs already finds
        // nothing to call.
        auto f = std::move(*einmal);
        *einmal = nullptr;
        f(std::move(clip));
    };
    const SDJAnsagen& a = ansagenDaten();
    // With no voice or no sentence, fertig runs before this function returns. Callers therefore
    // have to set their waiting message first, or it would overwrite the result.
    if (!a.erzeugen || satz.empty()) {
        antwort(std::nullopt);
        return;
    }
    // Armed before the voice is asked, so the wait is bounded whatever erzeugen does. The watchdog
    // is not cancelled after a normal answer; it then finds the callback empty and does nothing.
    spaeter(ansageWaechterSek, [antwort] { antwort(std::nullopt); });
    a.erzeugen(satz, antwort);
}

SMixRekorderDatei& SoundDJPlayer::rekorder() const {
    return umg_.rekorder ? *umg_.rekorder : SMixRekorderDatei::gemeinsam();
}

double SoundDJPlayer::uhr() const {
    return umg_.uhr ? umg_.uhr() : SMixRekorder::uhr();
}

// An injected source makes the draws repeatable; otherwise one generator, seeded once, serves all
// players with values from 0 up to but not including 1.
double SoundDJPlayer::zufall() const {
    if (umg_.zufall) return umg_.zufall();
    static std::mt19937_64 gen{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, 1.0)(gen);
}

// ---- Recording ----

void SoundDJPlayer::aufnahmeStarten() {
    // One recorder for the whole program: the desk may be using it, also
    // with a recording halted by a write error that it has yet to finish.
    if (SMixRekorder::laeuft.load(std::memory_order_acquire) ||
        rekorder().quelle() == SMixRekorderDatei::Quelle::mischpult) {
        meldung = T("Das Mischpult nimmt gerade auf – erst diese Aufnahme beenden.");
        return;
    }
    // The player has to be running before the recorder opens its file. If it does not start, no
    // recording is begun and the state stays as it was.
    starten();
    if (!laeuft_) return;
    const std::string ordner = umg_.aufnahmeOrdner ? umg_.aufnahmeOrdner() : SMixOrdner::aufnahmen();
    const auto pfad = rekorder().starte(ordner, uhr(), SMixRekorderDatei::Quelle::djPlayer);
    if (!pfad) {
        meldung = T("Die Aufnahme konnte nicht gestartet werden.");
        return;
    }
    // The path is kept from the start on, so the last recording is known even if stopping later
    // returns no path.
    letzteAufnahme = Pfad(*pfad);
    aufnahmeLaeuft = true;
    aufnahmeStart = uhr();
    aufnahmeSekunden = 0;
}

// Does nothing when no recording runs, so it may be called repeatedly. A result without a path
// leaves the one stored at the start in place.
void SoundDJPlayer::aufnahmeStoppen() {
    if (!aufnahmeLaeuft()) return;
    if (const auto erg = rekorder().stoppe(SMixRekorderDatei::Quelle::djPlayer, uhr());
        erg && !erg->pfad.empty())
        letzteAufnahme = Pfad(erg->pfad);
    aufnahmeLaeuft = false;
}

void SoundDJPlayer::aufnahmeSchritt() {
    if (!aufnahmeLaeuft()) return;
    SMixRekorderDatei& r = rekorder();
    // Checked before abholen, because after a change of owner the recorder's data belong to the
    // desk's recording.
    if (r.quelle() != SMixRekorderDatei::Quelle::djPlayer) {
        // The desk started its own recording, which ended ours; our file is
        // finished and stays the last recording.
        aufnahmeLaeuft = false;
        meldung = T("Die Aufnahme wurde beendet – das Mischpult nimmt jetzt selbst auf.");
        return;
    }
    const double jetzt = uhr();
    r.abholen(jetzt);
    // Whole seconds, written only on change: 3.2 and 3.9 both show 3. A clock that runs backwards
    // shows 0 instead of a negative time.
    aufnahmeSekunden.setzeWennAnders(int(std::max(0.0, std::trunc(jetzt - aufnahmeStart))));
    if (r.fehler()) {
        aufnahmeStoppen();
        meldung = T("Die Aufnahme wurde beendet – die Datei konnte nicht weitergeschrieben werden "
                    "(Datenträger voll?).");
    } else if (r.voll()) {
        // The recorder halts at the largest WAV size; the player must not go
        // on showing a recording that no longer takes sound.
        aufnahmeStoppen();
        meldung = T("Die Aufnahme wurde beendet – die Datei hat ihre größte Länge erreicht.");
    }
}

// ---- Test announcement ----

void SoundDJPlayer::ansageProbieren() {
    starten();
    const SDJAnsagen& a = ansagenDaten();
    const std::string& dj = djName();
    const auto anfang = dj.find_first_not_of(" \t");
    // A name of nothing but spaces and tabs counts as no name: "  " gives variant 1, "Max" gives
    // variant 4.
    const long long variante = anfang == std::string::npos ? 1 : 4;
    // Without a text function the text stays empty, and sprechenLassen then answers at once
    // without a clip.
    const std::string text =
        a.ansageText ? a.ansageText(T("Interpret – Liedtitel"), std::nullopt, dj, variante) : std::string();
    meldung = T("Probe-Ansage wird erzeugt …");
    std::weak_ptr<bool> lebt = lebt_;
    auto fertig = [this, lebt](SDJAnsagen::Clip clip) {
        // The voice or the watchdog may answer after the player is gone, so this test comes before
        // any use of its members.
        if (lebt.expired()) return;
        const SDJAnsagen& a = ansagenDaten();
        if (clip && !clip->empty() && a.sprich) {
            a.sprich(*mischer_, *clip);
            meldung = std::string();
        } else {
            meldung = T("Die Sprachausgabe lieferte keine Stimme.");
        }
    };
    sprechenLassen(text, std::move(fertig));
}

// ---- DJ announcement ----

void SoundDJPlayer::djAnsageSprechen() {
    if (!decks()[0].geladen && !decks()[1].geladen) {
        meldung = T("Erst ein Lied starten.");
        return;
    }
    starten();
    const int fuehrt = mischer_->fuehrend() == 1 ? 1 : 0;
    // If the leading deck is silent the other one is taken, without checking that it plays; the
    // conditions below do that. With deck 0 leading but paused and deck 1 playing, deck 1 gives
    // the current title and deck 0 the next.
    const int j = mischer_->deck(fuehrt).spielt() ? fuehrt : 1 - fuehrt;
    const SDJDeckAnzeige& jetztDeck = decks()[std::size_t(j)];
    const SDJDeckAnzeige& andererDeck = decks()[std::size_t(1 - j)];
    std::optional<std::string> jetzt, naechster;
    if (jetztDeck.geladen && jetztDeck.spielt) jetzt = name(jetztDeck.url, jetztDeck.titel);
    if (andererDeck.geladen && !andererDeck.spielt) naechster = name(andererDeck.url, andererDeck.titel);

    const SDJAnsagen& a = ansagenDaten();
    const std::vector<std::string> kandidaten =
        a.spruchTexte ? a.spruchTexte(djName(), jetzt, naechster, SoundSprache::englisch())
                      : std::vector<std::string>{};
    auto ziehen = [&]() -> std::string {
        if (kandidaten.empty()) return {};
        const double z = zufall();
        const auto n = kandidaten.size();
        // Scales the draw to an index: with 5 sentences, 0.5 gives 2. A draw of exactly 1.0 from
        // an injected source would give 5 and is held at 4.
        const auto i = std::min(std::size_t(std::max(0.0, z) * double(n)), n - 1);
        return kandidaten[i];
    };
    std::string satz = ziehen();
    // Redraws at most eight times, then accepts a repeat. Without the limit a list whose sentences
    // were all used recently would loop forever.
    for (int versuch = 0; versuch < 8; ++versuch) {
        const bool kuerzlich =
            std::find(spruchVerlauf.begin(), spruchVerlauf.end(), satz) != spruchVerlauf.end();
        if (!kuerzlich || kandidaten.empty()) break;
        satz = ziehen();
    }
    spruchVerlauf.push_back(satz);
    // Only the last twelve sentences count as recent; older ones may come up again.
    if (spruchVerlauf.size() > 12) spruchVerlauf.erase(spruchVerlauf.begin(), spruchVerlauf.end() - 12);
    meldung = "🎙 " + satz;

    std::weak_ptr<bool> lebt = lebt_;
    auto fertig = [this, lebt](SDJAnsagen::Clip clip) {
        if (lebt.expired()) return;
        if (clip && !clip->empty()) {
            // Build-ups are broken off only once a clip is really there, so a failed voice leaves
            // them running.
            for (auto& l : leistung_)
                l->aufbauAbbrechen();
            if (const auto& sprich = ansagenDaten().sprich) sprich(*mischer_, *clip);
        } else {
            meldung = T("Die Sprachausgabe lieferte keine Stimme.");
        }
    };
    sprechenLassen(satz, std::move(fertig));
}

// ---- Set list ----

std::vector<std::string> SoundDJPlayer::setliste(std::int64_t max) const {
    std::vector<std::string> namen;
    if (max <= 0) return namen;
    const auto anzahl = std::size_t(max);
    auto anzeige = [this](const Pfad& url) { return name(url, url.stem().string()); };
    // Queued tracks come first and are taken as they stand, without the filter for loaded or
    // played tracks used further down.
    for (const auto& url : vorgemerkt()) {
        if (namen.size() >= anzahl) return namen;
        namen.push_back(anzeige(url));
    }
    std::array<std::int64_t, 2> weiter{};
    for (int s = 0; s < 2; ++s) {
        const auto i = warte_->laeuftIndex(SPlayerWarteschlange::seiten[std::size_t(s)]);
        // Each list continues after its running entry, or from the top when none runs.
        weiter[std::size_t(s)] = i ? *i + 1 : 0;
    }
    // The list beside the silent deck comes first.
    int s = 0;
    if (mischer_->deck(0).spielt())
        s = 1;
    else if (mischer_->deck(1).spielt())
        s = 0;
    else
        s = mischer_->fuehrend() == 0 ? 1 : 0;
    // What a deck holds or the set has played is not what comes: the
    // automatic DJ passes over it too.
    std::set<std::string> aufDecks;
    for (int d = 0; d < 2; ++d)
        if (const Titel t = mischer_->deck(d).aktuellerTitel(); t && t->url)
            aufDecks.insert(t->url->string());
    const auto kommt = [&](const Pfad& url) {
        return !aufDecks.count(url.string()) && !dirigent_->gespielt(url.string());
    };
    // Takes one track from each side in turn; fehl counts misses in a row, and two mean both lists
    // are used up. With b1 on the starting side and a1, a2 on the other, the result is b1, a1, a2.
    for (int fehl = 0; namen.size() < anzahl && fehl < 2; s = 1 - s) {
        const auto& liste = listen()[std::size_t(s)];
        auto& i = weiter[std::size_t(s)];
        // i refers into weiter, so entries skipped here stay skipped when this side's turn comes
        // again.
        while (i >= 0 && i < std::int64_t(liste.size()) && !kommt(liste[std::size_t(i)].url))
            ++i;
        if (i >= 0 && i < std::int64_t(liste.size())) {
            namen.push_back(anzeige(liste[std::size_t(i)].url));
            ++i;
            fehl = 0;
        } else {
            ++fehl;
        }
    }
    return namen;
}

// ---- Showcase content ----

void SoundDJPlayer::demoMeta(const Pfad& url, SDJMeta m) {
    meta.aendere([&](auto& alle) { alle[url] = std::move(m); });
}

void SoundDJPlayer::demoTitel(int deck, Titel t, double position) {
    if (!t) return;
    // The path only names the track; the prepared track brings its samples.
    t->url = Pfad("/demo/" + t->name + ".mp3");
    demoFest = true;
    SPlayerDeck& d = mischer_->deck(deck);
    d.laden(std::move(t));
    d.setzeTempoSofort(1.0);
    // The position is given in seconds and converted to samples; it is set after loading, as it
    // applies to the new track.
    d.springe(position * SPlayerTitel::abtastrate, true);
}

void SoundDJPlayer::demoListe(int seite, const std::vector<DemoEintrag>& eintraege) {
    if (seite != 0 && seite != 1) return;
    std::vector<SDJEintrag> liste;
    liste.reserve(eintraege.size());
    for (const auto& e : eintraege)
        liste.emplace_back(Pfad("/demo/" + e.name + ".mp3"), SDJEintrag::Status::analysiert, e.bpm, e.dauer,
                           true, -1, false);
    // Replaces that side's list as a whole; the other side stays untouched.
    listen.aendere([&](auto& l) { l[std::size_t(seite)] = std::move(liste); });
}

void SoundDJPlayer::demoPlan(const std::string& text) {
    demoFest = true;
    planText = text;
}
