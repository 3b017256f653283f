#pragma once

#include <optional>
#include <string>
#include <vector>

// Which output device is the DJ's headphones: the remembered one when it is
// there, else the first device (other than the main output) whose name
// sounds like headphones. A device that is also the main output never is.
// Pure, any thread.
struct SDJVorhoerWahl {
    struct Geraet {
        std::string uid;
        std::string name;
    };
    // Tried in this order against each device's lowercased name.
    static const std::vector<std::string>& woerter();
    static std::optional<std::string> geraet(const std::optional<std::string>& gemerkt,
                                             const std::optional<std::string>& haupt,
                                             const std::vector<Geraet>& alle);
    // ASCII and the Latin-1 letters (Ä, Ö, Ü …) in lower case; other bytes unchanged.
    static std::string klein(const std::string& text);
};
