#pragma once

#include <optional>
#include <string>
#include <vector>

// The part of the other program's settings file ("Sources.plist") that the
// import takes over: its favourite programs with volume, mute, boost and
// output device. Pure.
struct SSoundSourceDatei {
    struct Eintrag {
        std::string pfad; // the program's file
        std::optional<double> lautstaerke;
        std::optional<bool> stumm;
        std::optional<double> verstaerkung;
        // The device's name as the file describes it (the text before the first ":").
        std::optional<std::string> geraet;
    };
    // Every favourite program entry, in file order; none when the content is
    // no property list, not a non-empty dictionary, or its "modelItems" is not
    // a list of dictionaries. Entries that do not fit are left out.
    static std::optional<std::vector<Eintrag>> lies(const std::string& inhalt);
    // The boost factor for "overdrive": at least 1, rounded half away from
    // zero and limited to 1…4; none below 1 or not a number.
    static std::optional<std::int64_t> verstaerkung(double overdrive);
};
