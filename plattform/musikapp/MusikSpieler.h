#pragma once

#include <optional>
#include <string>

// How one call to the music player ended.
struct MusikAntwort {
    enum class Art {
        gut,
        fehlt,      // no player can be reached at all
        verweigert, // the bus or the player refused the call
        verbindung, // the player went away between choosing it and the call
        fehler,     // any other error; `meldung` may say what
    };
    Art art = Art::gut;
    std::string meldung;                 // the player's or the bus's error text, possibly empty
    std::optional<std::string> ergebnis; // the reply as text; none for calls without one

    bool gut() const { return art == Art::gut; }
    static MusikAntwort mit(std::string wert) { return {Art::gut, {}, std::move(wert)}; }
    static MusikAntwort fehlerArt(Art a, std::string text = {}) { return {a, std::move(text), std::nullopt}; }
};

// The desktop's music player, remote-controlled one call at a time. Every
// call blocks until the player answered (or a bound passed), so callers run
// them on a worker thread of their own, never on the main thread. Calls come
// from one thread at a time.
class MusikSpieler {
public:
    virtual ~MusikSpieler() = default;

    // The player is running (its bus name has an owner).
    virtual bool laeuft() = 0;
    // The player's own sound volume 0…100, as decimal digits.
    virtual MusikAntwort lautstaerke() = 0;
    // Sets the volume (0…100), then opens and plays the file; starts the
    // player when it is not running.
    virtual MusikAntwort oeffnen(const std::string& pfad, int lautstaerke) = 0;
    virtual MusikAntwort pause() = 0;
    virtual MusikAntwort spielen() = 0;
    // Sets the play position in seconds (not below 0).
    virtual MusikAntwort springe(double sekunden) = 0;
    virtual MusikAntwort setzeLautstaerke(int lautstaerke) = 0;
    // Ends the player.
    virtual MusikAntwort beenden() = 0;
    // The player state as one text "state|position|duration|name|artist":
    // state "playing" or "paused" with seconds in decimals, or
    // "gestoppt|0|0||" while it is stopped.
    virtual MusikAntwort stand() = 0;
};
