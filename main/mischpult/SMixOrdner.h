#pragma once

#include <string>

// Where mix recordings go, for the app mixing desk and the DJ player alike:
// "Kalvero-Mitschnitte" in the user's music folder (the XDG music folder,
// else "Music" in the home folder). Any thread.
struct SMixOrdner {
    static std::string aufnahmen();
};
