#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One output device the DJ pickers offer: its unique id and display name.
struct SDJGeraet {
    std::string uid;
    std::string name;
    bool operator==(const SDJGeraet&) const = default;
};

// The device-name rules of the two DJ outputs: which devices are loop-back
// or meeting devices (never offered), and where the main output goes when
// the DJ takes its device for the headphones. Plain C++, any thread.
struct SDJAusgangsRegel {
    static constexpr std::array<std::string_view, 6> virtuelleNamen{"blackhole", "teams",    "copilot",
                                                                    "meeting",   "loopback", "soundflower"};
    static constexpr std::array<std::string_view, 6> lautsprecherNamen{
        "lautsprecher", "speaker", "bose", "sonos", "box", "externe kopfh\xC3\xB6rer"};

    // The device the main output must move to, or none = leave it.
    static std::optional<std::string> alle(const std::string& dj, const std::optional<std::string>& alleFest,
                                           const std::optional<std::string>& standard,
                                           const std::vector<SDJGeraet>& geraete);
    // The name holds one of the virtual words.
    static bool virtuell(std::string_view name);

    // The name, lower-cased, contains `wort` (given in lower case). Capital
    // umlauts and umlauts written as base letter plus combining mark count
    // like their single lower-case letter.
    static bool haelt(std::string_view name, std::string_view wort);
};
