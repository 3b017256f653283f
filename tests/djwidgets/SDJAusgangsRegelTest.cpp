#include "main/djwidgets/SDJAusgangsRegel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {
using O = std::optional<std::string>;
const std::vector<SDJGeraet> vier{
    {"P", "Lenas In-Ear"},
    {"J", "Jabra Evolve"},
    {"B", "Bose SoundLink Box"},
    {"H", "BlackHole 2ch"},
};
} // namespace

TEST(SDJAusgangsRegel, AlleWeichtDemDJAus) {
    struct Fall {
        std::string dj;
        O alleFest, standard;
        std::vector<SDJGeraet> geraete;
        O erwartet;
    };
    const std::vector<Fall> faelle{
        // The main output does not lie on the DJ's device: nothing moves.
        {"P", {}, "J", vier, {}},
        // It follows the default, which is the DJ's device: the loudspeaker wins.
        {"P", {}, "P", vier, "B"},
        // Fixed elsewhere: stays.
        {"P", "B", "P", vier, {}},
        // No loudspeaker name left: the first usable device; BlackHole never.
        {"B", "B", "P", vier, "P"},
        // Neither set: nothing to decide.
        {"P", {}, {}, vier, {}},
        // Only the DJ's device and a loop-back device: both outputs share one.
        {"P", {}, "P", {{"P", "In-Ear"}, {"H", "BlackHole 2ch"}}, {}},
        // Two loudspeaker names: the device order decides, not the word order.
        {"P", {}, "P", {{"P", "In-Ear"}, {"S", "Sonos Move"}, {"L", "Lautsprecher"}}, "S"},
        {"P", {}, "P", {{"P", "In-Ear"}, {"L", "Lautsprecher"}, {"S", "Sonos Move"}}, "L"},
        // "Externe Kopfhörer" counts as a loudspeaker name, also in capitals.
        {"P", {}, "P", {{"P", "In-Ear"}, {"Q", "USB"}, {"E", "EXTERNE KOPFHÖRER"}}, "E"},
        // Virtual in any case: skipped.
        {"P", {}, "P", {{"P", "In-Ear"}, {"T", "Microsoft TEAMS Audio"}, {"Q", "USB"}}, "Q"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(SDJAusgangsRegel::alle(f.dj, f.alleFest, f.standard, f.geraete), f.erwartet)
            << f.dj << " " << f.alleFest.value_or("-") << " " << f.standard.value_or("-");
}

TEST(SDJAusgangsRegel, NamenSindVirtuell) {
    struct Fall {
        const char* name;
        bool virtuell;
    };
    for (const Fall f : {Fall{"BlackHole 2ch", true},
                         {"Microsoft Teams Audio", true},
                         {"MEETING Room", true},
                         {"Copilot Speaker", true},
                         {"Loopback Audio", true},
                         {"Soundflower (2ch)", true},
                         {"Test-Lautsprecher", false},
                         {"Kopfhörer", false},
                         {"", false}})
        EXPECT_EQ(SDJAusgangsRegel::virtuell(f.name), f.virtuell) << f.name;
}

TEST(SDJAusgangsRegel, UmlauteInJederSchreibweise) {
    // Precomposed, capital and decomposed (o + combining diaeresis) alike.
    for (const char* name : {"Externe Kopfhörer", "EXTERNE KOPFHÖRER", "Externe Kopfho\xCC\x88rer"})
        EXPECT_TRUE(SDJAusgangsRegel::haelt(name, "externe kopfh\xC3\xB6rer")) << name;
    EXPECT_FALSE(SDJAusgangsRegel::haelt("Externe Kopfhorer", "externe kopfh\xC3\xB6rer"));
}
