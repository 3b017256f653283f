#pragma once

#include "main/djplayer/SDJLeistungsStand.h"
#include "main/djpult/SDJAufbauKlang.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SoundDJPlayer;
class SDJCueRing;
struct SEffektEinstellung;

// The operations of the DJ player and its performance layer that the DJ
// self-test drives beyond the model's own members, gathered in one place.
// Where the player does not offer an operation, the binding answers as a
// player that cannot do it would (a refusal text, nothing running), so the
// checks write their failure lines. Main thread.
namespace SDJSelbsttestAnbindung {

// The running vocal swap: the deck whose vocals sing, and the deck the swap
// itself started (none when it started none).
struct Gesang {
    int quelle = 0;
    std::optional<int> gestartet;
};
std::optional<Gesang> gesang(SoundDJPlayer& p);
// None when started, else the reason.
std::optional<std::string> gesangStarten(SoundDJPlayer& p, int von);
void gesangBeenden(SoundDJPlayer& p);

void aufnahmeStarten(SoundDJPlayer& p);
void aufnahmeStoppen(SoundDJPlayer& p);

// None when started, else the refusal.
std::optional<std::string> stemEffektStarten(SoundDJPlayer& p, SDJStemEffekt e, std::optional<int> deck);
void stemEffektUmschalten(SoundDJPlayer& p, SDJStemEffekt e, std::optional<int> deck);
std::optional<std::string> aufbauStarten(SoundDJPlayer& p, SDJAufbauArt art);
std::optional<std::string> mixShowStarten(SoundDJPlayer& p, SDJTechnik t);

// Marked spots and loops of a deck.
SDJStellenStand stellen(SoundDJPlayer& p, int deck);
void naechsteStelle(SoundDJPlayer& p, int deck, int richtung);
void schleifeUmschalten(SoundDJPlayer& p, int deck, int schlaege);

// The console's pad entries handed to the player.
void pultUebernehmen(SoundDJPlayer& p, const std::vector<SEffektEinstellung>& pads);

// Tracks played through the music application.
bool extern_(SoundDJPlayer& p, int deck);
void externFreigeben(SoundDJPlayer& p, int deck);
std::optional<std::string> musikAppFehler(SoundDJPlayer& p);
void musikAppLoslassen(SoundDJPlayer& p);

// The headphone choice: the remembered device, the main output, the devices.
std::optional<std::string> vorhoerWahl(const std::optional<std::string>& gemerkt,
                                       const std::optional<std::string>& haupt,
                                       const std::vector<std::pair<std::string, std::string>>& alle);

// A second output engine for pre-listening.
class Kopfhoerer {
public:
    virtual ~Kopfhoerer() = default;
    virtual bool starten(SDJCueRing& ring, const std::string& geraet, float laut) = 0;
    virtual bool laeuft() const = 0;
    virtual void stoppen() = 0;
};
std::unique_ptr<Kopfhoerer> kopfhoerer(SoundDJPlayer& p);

} // namespace SDJSelbsttestAnbindung
