#pragma once

#include "main/djplayer/SDJLeistungsStand.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SPlayerTitel;
class VorgabenSpeicher;

// What the DJ player's performance layer (mix techniques, jingles and
// build-ups, the automatic DJ's show moments) uses of the DJ player model and
// its engine, in the model's own terms. The program's binding sits on the
// model; tests give a small fake. Main thread only. Decks are 0 (A) and 1 (B);
// positions are frames at 44.1 kHz unless a name says seconds.
class SDJLeistungsModell {
public:
    using Titel = std::shared_ptr<SPlayerTitel>;

    virtual ~SDJLeistungsModell() = default;

    // --- Mixer
    // No automatic transition in pre-roll or running.
    virtual bool ruhig() const = 0;
    // A transition or a mix show runs: nothing else may take the decks over.
    bool beschaeftigt() const { return !ruhig() || mixShow().has_value(); }
    virtual int fuehrend() const = 0;
    virtual long long uebergaenge() const = 0;
    virtual float musikLaut() const = 0;
    virtual bool einblendungLaeuft() const = 0;
    // `folgen`: the music comes back under the insert as it fades (see SPlayerMischer::legeEin).
    virtual void legeEin(const std::vector<float>& links, const std::vector<float>& rechts, float duck,
                         bool folgen = false) = 0;
    virtual void stoppeEinblendung() = 0;
    virtual void setzeBeideVoll(bool an) = 0;

    // --- Decks
    virtual bool spielt(int deck) const = 0;
    virtual Titel aktuellerTitel(int deck) const = 0;
    virtual double position(int deck) const = 0;
    virtual double cuePosition(int deck) const = 0;
    virtual double bpmWirksam(int deck) const = 0;
    virtual void abspielen(int deck) = 0;
    virtual void pause(int deck) = 0;
    virtual void cue(int deck) = 0;
    virtual void entladen(int deck) = 0;
    virtual void springe(int deck, double frames, bool aufSchlag) = 0;
    // The deck's tempo factor as its slider shows it; setting it moves the slider too.
    virtual double tempo(int deck) const = 0;
    virtual void setzeTempo(int deck, double tempo) = 0;
    virtual void setzeTempoSofort(int deck, double tempo) = 0;

    // --- Model state and controls
    // The display copy of the deck holds a track.
    virtual bool angezeigtGeladen(int deck) const = 0;
    // The deck plays through the music application.
    virtual bool extern_(int deck) const = 0;
    virtual bool stemsMoeglich() const = 0;
    virtual bool stemsBereit(int deck) const = 0;
    virtual std::array<float, 4> stemGain(int deck) const = 0;
    virtual void stemSetzen(int deck, int stem, float gain) = 0;
    virtual void pad(const std::string& id, bool an) = 0;
    virtual void padRegler(const std::string& id, float wert) = 0;
    virtual double crossfader() const = 0;
    virtual void setzeCrossfader(double wert) = 0;
    virtual void setzeKanalLaut(int deck, double wert) = 0;
    virtual void setzeEQ(int deck, const std::array<double, 3>& knoepfe) = 0;
    virtual void setzeFilter(int deck, double wert) = 0;
    virtual void setzeMeldung(const std::string& text) = 0;
    // The status line now; none when it is hidden.
    virtual std::optional<std::string> meldung() const = 0;
    virtual void meldungAus() = 0;
    virtual bool kiDJ() const = 0;
    virtual double eifer() const = 0;
    virtual bool refrainAn() const = 0;
    // Seconds until the automatic DJ's planned transition; none when none.
    virtual std::optional<int> uebergangInSek() const = 0;
    virtual bool gesangLaeuft() const = 0;
    // Starts the player's output and clock when needed.
    virtual void starten() = 0;
    // Moves `deck` to the bar phase of `mit`.
    virtual void taktAngleich(int deck, int mit) = 0;
    virtual void vorhoerenBeenden() = 0;
    virtual void gesangBeenden() = 0;

    // --- The automatic DJ
    virtual bool einwurfAktiv() const = 0;
    virtual void zwischenspieleAbbrechen() = 0;

    // --- Stem effects
    virtual bool stemEffektLaeuft() const = 0;
    virtual int stemEffektNummer() const = 0;
    // None when it started, else the refusal (through T). Deck none: the audible one.
    virtual std::optional<std::string> stemEffektStarten(SDJStemEffekt art, std::optional<int> deck) = 0;
    virtual void stemEffektBeenden() = 0;
    // The running effect's record, its generation number and the countdown
    // the stem guard saw at the previous tick, kept by the model.
    virtual std::optional<SDJStemStand> stemStand() const = 0;
    virtual void setzeStemStand(std::optional<SDJStemStand> stand) = 0;
    virtual int& stemEffektZaehler() = 0;
    virtual std::optional<int>& letzteUebergangSek() = 0;

    // --- Published performance state kept by the model
    virtual const std::optional<SDJMixStand>& mixShow() const = 0;
    virtual void setzeMixShow(std::optional<SDJMixStand> stand) = 0;
    virtual int& mixNummer() = 0;
    virtual std::vector<SDJTechnik>& mixVerlauf() = 0;
    virtual bool aufbauLaeuft() const = 0;
    virtual void setzeAufbauLaeuft(bool an) = 0;
    virtual int aufbauArt() const = 0; // SDJAufbauArt as its index
    virtual void setzeAufbauArt(int art) = 0;
    virtual int& aufbauNummer() = 0;
    virtual std::string& aufbauHinweis() = 0;
    virtual int& kiShowUebergaenge() = 0;
    virtual int& kiShowZaehler() = 0;
    virtual double& letzterKIDrop() = 0;

    // --- Surroundings
    virtual double jetzt() const = 0; // seconds
    // Runs f on the main thread after the delay.
    virtual void spaeter(double sekunden, std::function<void()> f) = 0;
    virtual double zufall() = 0; // uniform in [0, 1)
    virtual VorgabenSpeicher& vorgaben() = 0;
};
