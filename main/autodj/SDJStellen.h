#pragma once

#include "main/djplayer/SDJLeistungsStand.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class SPlayerStems;
class SPlayerTitel;

// What the spot, loop and beat-jump moves use of the DJ player model and its
// engine. The program binds it to the model; tests give a small fake.
// Main thread only; decks are 0 (A) and 1 (B); positions are frames.
class SDJStellenModell {
public:
    using Titel = std::shared_ptr<SPlayerTitel>;
    virtual ~SDJStellenModell() = default;

    // --- Mixer and decks
    virtual bool ruhig() const = 0; // no automatic transition in pre-roll or running
    virtual bool cueStumm() const = 0;
    virtual Titel aktuellerTitel(int deck) const = 0;
    virtual bool geladen(int deck) const = 0;
    virtual bool spielt(int deck) const = 0;
    virtual std::shared_ptr<SPlayerStems> stemsAnsicht(int deck) const = 0;
    virtual void pause(int deck) = 0;
    virtual void springe(int deck, double frames, bool aufSchlag) = 0;
    virtual void springeSchlaege(int deck, double schlaege) = 0;
    virtual void deckSchleife(int deck, std::optional<double> schlaege) = 0;

    // --- Model state
    virtual bool extern_(int deck) const = 0;
    virtual bool stemsBereit(int deck) const = 0;
    virtual double crossfader() const = 0;
    virtual std::optional<int> vorhoerDeck() const = 0;
    virtual SDJStellenStand stellenStand(int deck) const = 0;
    virtual void setzeStellenStand(int deck, const SDJStellenStand& s) = 0;
    virtual SDJStellenStand& stellenMerker(int deck) = 0;
    virtual int schleife(int deck) const = 0;
    virtual void setzeSchleife(int deck, int schlaege) = 0;
    virtual double& cuePlatz() = 0;
    virtual void setzeMeldung(const std::string& text) = 0;
    virtual void gesangBeenden() = 0;
    // Ends a running vocal drop-in of the automatic DJ.
    virtual void showAbbrechen() = 0;
};

// Marked spots, 4- and 8-beat loops and 8-beat jumps of one DJ player: the
// quick moves that keep a deck on its beat grid. The spot finder runs only
// when a deck's key (track and stems state) changes.
class SDJStellen {
public:
    explicit SDJStellen(SDJStellenModell& m) : m_(m) {}

    // The key of a spot list: name·frames·mit|ohne.
    static std::string schluessel(const SPlayerTitel& t, bool mitStems);

    SDJStellenStand stellen(int d);
    // Spot positions as fractions of the track length, in list order.
    std::vector<double> stellenLagen(int d);
    void naechsteStelle(int d, int richtung);
    void schleifeUmschalten(int d, int schlaege);
    void schleifeLoesen(int d);
    void taktSprung(int d, double schlaege);

private:
    SDJStellenModell& m_;
};
