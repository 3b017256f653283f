#pragma once

#include <filesystem>
#include <optional>
#include <string>

// A deck whose track the music player plays instead of the engine (a file
// the engine refuses as copy-protected). Times are the model's clock seconds.
struct SDJExtern {
    std::filesystem::path url;
    bool gestartet = false;     // the player was told to play the file
    std::string erwarteterName; // the track name the player reported once it played; empty until then
    double dauer = 0;           // seconds; the player's own length once it is known
    bool beendet = false;       // ran out, or the player moved on to another track
    double startZeit = -1e300;  // the last play request; the distant past
    int versuche = 0;           // play requests sent again (at most 2)
    std::optional<double> beendetUm;

    bool operator==(const SDJExtern&) const = default;
};
