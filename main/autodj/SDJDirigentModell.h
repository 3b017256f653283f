#pragma once

#include "main/autodj/SDJUebergang.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SPlayerTitel;

// What the automatic DJ uses of the DJ player model and its engine, in the
// model's own terms. The program's binding sits on SoundDJPlayer; tests give
// a small fake. Main thread only. Decks are 0 (A) and 1 (B); queue sides 0
// (left) and 1 (right); positions handed to the engine are frames at 44.1 kHz.
class SDJDirigentModell {
public:
    using Titel = std::shared_ptr<SPlayerTitel>;
    using Danach = std::function<void()>;

    // A play-list entry as far as the track search cares.
    struct Eintrag {
        std::string url;
        bool geschuetzt = false; // copy-protected purchase
        bool fehler = false;     // its analysis failed
    };

    virtual ~SDJDirigentModell() = default;

    // --- Model state
    // A deck plays through the music application.
    virtual bool externBelegt() const = 0;
    // A performance by hand runs: vocal swap, stem effect, mix show or a beat loop.
    virtual bool handBetrieb() const = 0;
    virtual bool stemsBereit(int deck) const = 0;
    virtual bool zwischenspieleAn() const = 0;
    virtual bool wiederholen() const = 0;
    virtual void setzeKiDJ(bool an) = 0;
    virtual void setzeMeldung(const std::string& text) = 0;
    virtual void setzeCrossfader(double wert) = 0;
    // Where the crossfader stands: 0 only deck A … 1 only deck B.
    virtual double crossfaderStand() const = 0;
    virtual void setzeKanalLaut(int deck, double wert) = 0;
    // The display name of a track.
    virtual std::string name(const Titel& titel) const = 0;

    // --- Lists: the titles marked to play next, then the two queue sides
    // Removes and returns the first title marked to play next.
    virtual std::optional<std::string> vorgemerktNehmen() = 0;
    virtual std::vector<std::string> titel(int seite) const = 0;
    virtual std::optional<int> laeuftIndex(int seite) const = 0;
    // The mirrored list entry at that place, when there is one.
    virtual std::optional<Eintrag> eintrag(int seite, int index) const = 0;
    virtual void markiere(int seite, std::optional<int> index) = 0;

    // --- Loading; `danach` runs on the main thread after success or failure.
    virtual void laden(int deck, const std::string& url, std::optional<int> seite, std::optional<int> index,
                       Danach danach) = 0;
    virtual void ladeFuerMischer(const std::string& url, Danach danach) = 0;

    // --- Player pads, stems and knobs
    virtual void pads(const std::vector<SDJAktion>& aktionen) = 0;
    virtual void pad(const std::string& name, bool an) = 0;
    virtual void padRegler(const std::string& name, float wert) = 0;
    virtual void stemSetzen(int deck, int stem, float gain) = 0;
    // Knob "bass", "filter" or "hoehen": glide to `ziel`, or back to where it
    // stood before the move when none.
    virtual void reglerGriff(int deck, const std::string& regler, std::optional<double> ziel,
                             double sekunden) = 0;
    virtual void reglerGriffeBeenden() = 0;

    // --- Mixer
    virtual int fuehrend() const = 0;
    // No automatic transition in pre-roll or running.
    virtual bool ruhig() const = 0;
    virtual bool frei(int deck) const = 0;
    virtual std::int64_t uebergaenge() const = 0;
    // The mixer holds a prepared next title.
    virtual bool naechsterBereit() const = 0;
    virtual bool einblendungLaeuft() const = 0;
    virtual void setzeAutomixAn(bool an) = 0;
    // 0 crossfade, 1 bass swap, 2 filter.
    virtual void setzeAutomixArt(int art) = 0;
    virtual void setzeAutomixSchlaege(std::int64_t schlaege) = 0;
    virtual void uebergangGeplant(double startA, std::optional<double> startB) = 0;

    // --- Decks
    virtual bool geladen(int deck) const = 0;
    virtual bool spielt(int deck) const = 0;
    virtual bool zuEnde(int deck) const = 0;
    virtual double positionSekunden(int deck) const = 0;
    virtual double position(int deck) const = 0;    // frames
    virtual double cuePosition(int deck) const = 0; // frames
    virtual double bpmWirksam(int deck) const = 0;
    virtual Titel aktuellerTitel(int deck) const = 0;
    virtual void cue(int deck) = 0;
    virtual void abspielen(int deck) = 0;
    virtual void pause(int deck) = 0;
    virtual void entladen(int deck) = 0;
    virtual void synchronisiere(int deck, int mit, bool mitPhase) = 0;
    virtual void springe(int deck, double frames, bool aufSchlag) = 0;
    virtual void setzeTempoSofort(int deck, double tempo) = 0;
};
