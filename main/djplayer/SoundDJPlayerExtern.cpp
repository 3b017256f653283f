// Decks whose track the desktop's music player plays: files the engine
// refuses as copy-protected. Only one deck at a time, as the player plays
// one track at a time.
#include "main/djplayer/SoundDJPlayer.h"

#include "main/djplayer/SDJMusikApp.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/player/SPlayerMischer.h"

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The file's length from its headers; 0 when unknown.
double dateiDauer(const std::filesystem::path& url) {
    TagLib::FileRef f(url.c_str(), true, TagLib::AudioProperties::Fast);
    if (f.isNull() || !f.audioProperties()) return 0;
    // Milliseconds to seconds: 215500 becomes 215.5.
    const double s = f.audioProperties()->lengthInMilliseconds() / 1000.0;
    return std::isfinite(s) && s > 0 ? s : 0;
}

} // namespace

SDJMusikApp& SoundDJPlayer::musikApp() const {
    // Created on first need: a model without such a track never touches the bus.
    if (!musikApp_) musikApp_ = umg_.musikApp ? umg_.musikApp : &SDJMusikApp::gemeinsam();
    return *musikApp_;
}

void SoundDJPlayer::externLaden(int deck, const Pfad& url) {
    // Any deck number other than 1 counts as deck 0, so the index stays within the two entries.
    const auto d = std::size_t(deck == 1);
    // Both refusals come before anything is changed, so a rejected file leaves the deck as it was.
    if (!musikApp().inMediathek(url)) {
        meldung =
            T("Diese kopiergeschützte Datei liegt nicht in deiner Musik-Mediathek. Öffne sie zuerst in der "
              "Musik-App.");
        return;
    }
    if (externe()[1 - d]) {
        meldung =
            T("Die Musik-App spielt nur einen Titel gleichzeitig – der andere Plattenteller nimmt normale "
              "Dateien.");
        return;
    }
    starten();
    if (externe()[d]) externFreigeben(int(d));
    // The engine's deck is emptied, so that it does not hold a track beside the external one.
    mischer_->deck(int(d)).pause();
    mischer_->deck(int(d)).entladen();
    SDJExtern e;
    e.url = url;
    e.dauer = dateiDauer(url);
    externe.aendere([&](auto& x) { x[d] = std::move(e); });
    metaHolen(url);
    meldung = T("Dieser Titel ist kopiergeschützt und läuft über die Musik-App. Drücke Play.");
}

void SoundDJPlayer::externFreigeben(int deck) {
    const auto d = std::size_t(deck == 1);
    if (!externe()[d]) return;
    externe.aendere([&](auto& x) { x[d] = std::nullopt; });
    // The player is let go only when neither deck needs it any more.
    if (!externe()[0] && !externe()[1]) musikApp().loslassen(false);
}

void SoundDJPlayer::externUmschalten(int deck) {
    const auto d = std::size_t(deck == 1);
    if (!externe()[d]) return;
    SDJExtern e = *externe()[d];
    // The first press, or one after the track has ended, starts it from scratch; later presses
    // switch between pause and resume. Clearing the expected name makes externTakt learn it anew.
    if (!e.gestartet || e.beendet) {
        e.gestartet = true;
        e.beendet = false;
        e.beendetUm = std::nullopt;
        e.erwarteterName.clear();
        e.startZeit = zeit_->jetzt();
        e.versuche = 0;
        externe.aendere([&](auto& x) { x[d] = e; });
        musikApp().abspielen(e.url, externLautstaerke(int(d)));
        return;
    }
    if (musikApp().zustand().spielt)
        musikApp().pause();
    else
        musikApp().fortsetzen();
}

int SoundDJPlayer::externLautstaerke(int deck) const {
    const auto d = std::size_t(deck == 1);
    // Single precision and this constant on purpose: the volumes must match
    // the engine's crossfader law step for step.
    const float theta = float(crossfader()) * 3.1415925f * 0.5f;
    const float g = d == 0 ? std::cos(theta) : std::sin(theta);
    // In the middle, at 0.5, both decks get about 0.707, so with channel and master at 1 the
    // volume is 71. At 0, deck 0 gets 100 and deck 1 gets 0.
    const double v = double(g) * kanalLaut()[d] * master() * 100.0;
    if (!std::isfinite(v)) return 0;
    // Clamped before rounding, so that an extreme gain cannot overflow the int.
    return int(std::lround(std::clamp(v, double(INT_MIN / 2), double(INT_MAX / 2))));
}

void SoundDJPlayer::externTakt() {
    // externLaden admits only one external deck at a time, so the first one found is the only one.
    const int d = externe()[0] ? 0 : externe()[1] ? 1 : -1;
    if (d < 0) return;
    SDJExtern e = *externe()[std::size_t(d)];
    const double jetzt = zeit_->jetzt();
    auto speichern = [&] { externe.aendere([&](auto& x) { x[std::size_t(d)] = e; }); };

    // An ended deck gets no polls, no volume and no error display.
    if (e.beendet) {
        // The first step after the end only notes the time; the deck is released once more than
        // four seconds have passed.
        if (!e.beendetUm) {
            e.beendetUm = jetzt;
            speichern();
        } else if (jetzt - *e.beendetUm > 4.0) {
            externFreigeben(d);
        }
        return;
    }
    SDJMusikApp& app = musikApp();
    // Polls are at least 0.4 seconds apart; steps in between work with the state last known.
    if (e.gestartet && jetzt - letzterAbruf > 0.4) {
        letzterAbruf = jetzt;
        app.abrufen();
    }
    const SDJMusikApp::Zustand z = app.zustand();
    if (e.gestartet) {
        if (!e.erwarteterName.empty()) {
            // Another name means the player has moved on by itself, so it is paused below. An
            // empty name proves nothing and is ignored.
            const bool fremd = !z.name.empty() && z.name != e.erwarteterName;
            // Stopped at position 0 counts as run out only for tracks known to last over five
            // seconds; an unknown length of 0 never matches.
            const bool ausgelaufen = z.gestoppt && z.position == 0 && e.dauer > 5.0;
            if (fremd || ausgelaufen) {
                app.pause();
                e.beendet = true;
                speichern();
            }
        } else if (z.spielt) {
            if (!z.name.empty()) {
                // The first name reported while playing becomes the one later states are compared
                // with.
                e.erwarteterName = z.name;
                if (z.dauer > 0) e.dauer = z.dauer;
                speichern();
            }
        } else if (jetzt - e.startZeit > 4.0 && e.versuche <= 1) {
            // Nothing has played four seconds after the start, so it is tried again. The count
            // allows two retries, three starts in all.
            ++e.versuche;
            e.startZeit = jetzt;
            speichern();
            app.abspielen(e.url, externLautstaerke(d));
        }
        app.lautstaerke(externLautstaerke(d));
    }
    // Set only when it differs from the message on show, so a lasting error does not signal a
    // change at each step.
    if (const auto f = app.fehler(); f && (!meldung() || *meldung() != *f)) meldung = *f;
}

void SoundDJPlayer::deckAnhalten(int deck) {
    if (istExtern(deck))
        musikApp().pause();
    else
        mischer_->deck(deck).pause();
}

void SoundDJPlayer::externUebergang() {
    int von;
    if (deckSpielt(0))
        von = 0;
    else if (deckSpielt(1))
        von = 1;
    else {
        meldung = T("Es spielt gerade nichts – starte erst einen Titel.");
        return;
    }
    const int nach = 1 - von;
    if (!deckGeladen(nach)) {
        meldung = T("Auf dem anderen Plattenteller liegt noch kein Titel.");
        return;
    }
    // The fader first jumps fully to the playing deck, so the other one starts unheard.
    crossfader = von == 0 ? 0.0 : 1.0;
    if (!deckSpielt(nach)) abspielen(nach);
    // An earlier fade has to end first, or two timers would move the crossfader against each
    // other.
    if (fadeZeitgeber) fadeZeitgeber->abbrechen();
    const double start = zeit_->jetzt();
    // The step holds the model weakly; once it is gone the step ends its timer.
    auto selbst = std::make_shared<std::weak_ptr<SZeitgeber::Aufgabe>>();
    std::weak_ptr<bool> lebt = lebt_;
    // The timer owns this lambda, so the lambda holds its own timer only weakly; a strong pointer
    // would keep both alive forever.
    fadeZeitgeber = zeit_->wiederholt(0.05, [this, lebt, selbst, start, von, nach] {
        if (lebt.expired()) {
            if (auto g = selbst->lock()) g->abbrechen();
            return;
        }
        fadeSchritt(start, von, nach);
    });
    *selbst = fadeZeitgeber;
    meldung = std::nullopt;
}

void SoundDJPlayer::fadeSchritt(double start, int von, int nach) {
    // Progress follows the clock, not the number of steps, so late steps do not stretch the eight
    // seconds. Two seconds into a fade from deck 1, k is 0.25 and the crossfader 0.75.
    const double k = std::min((zeit_->jetzt() - start) / 8.0, 1.0);
    crossfader = von + (nach - von) * k;
    if (k >= 1.0) {
        if (fadeZeitgeber) fadeZeitgeber->abbrechen();
        fadeZeitgeber.reset();
        // The old deck is stopped only when the fader has fully left it, whether the engine or the
        // music player plays it.
        deckAnhalten(von);
    }
}
