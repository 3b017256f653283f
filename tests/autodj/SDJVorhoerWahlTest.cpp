/*
 * Checks how an output device is picked for the DJ's headphones, and the lower-casing that makes
 * name matching ignore case. A remembered device is considered first, then words in the device
 * names, and the main output is ruled out on both paths. An empty result means that no device fits
 * and the user has to choose.
 */
#include "main/autodj/SDJVorhoerWahl.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

TEST(SDJVorhoerWahl, GeraeteWahl) {
    using G = SDJVorhoerWahl::Geraet;
    const std::vector<G> drei{
        {"eingebaut", "Built-in Output"}, {"airpods", "AirPods Pro"}, {"usb", "USB Interface"}};
    struct Fall {
        const char* was;
        std::optional<std::string> gemerkt, haupt;
        std::vector<G> alle;
        std::optional<std::string> erwartet;
    } faelle[] = {
        {"nothing remembered: the headphone word wins", std::nullopt, "eingebaut", drei, "airpods"},
        {"remembered and there", "usb", "eingebaut", drei, "usb"},
        {"remembered is the main output", "eingebaut", "eingebaut", drei, std::nullopt},
        {"remembered but gone: the words decide", "weg", "eingebaut", drei, "airpods"},
        {"the main output is never the headphones", std::nullopt, "airpods", drei, std::nullopt},
        {"no main output: every device counts", std::nullopt, std::nullopt, drei, "airpods"},
        {"case does not matter", std::nullopt, "a", {{"a", "Lautsprecher"}, {"h", "MY HEADSET"}}, "h"},
        {"umlaut in capitals", std::nullopt, "a", {{"a", "Lautsprecher"}, {"k", "USB-KOPFHÖRER"}}, "k"},
        {"without the umlaut it is no headphone word",
         std::nullopt,
         "a",
         {{"a", "Lautsprecher"}, {"k", "Kopfhoerer"}},
         std::nullopt},
        {"first candidate in list order",
         std::nullopt,
         "a",
         {{"a", "Lautsprecher"}, {"b", "Beats Flex"}, {"h", "Headphones"}},
         "b"},
        {"word order does not outrank list order",
         std::nullopt,
         "a",
         {{"a", "Lautsprecher"}, {"i", "iPods"}, {"p", "AirPods"}},
         "i"},
        {"empty list", "usb", "eingebaut", {}, std::nullopt},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(SDJVorhoerWahl::geraet(f.gemerkt, f.haupt, f.alle), f.erwartet) << f.was;
}

TEST(SDJVorhoerWahl, KleinschreibungLatin1) {
    struct Fall {
        const char* ein;
        const char* aus;
    } faelle[] = {
        {"ÄÖÜ ABC", "äöü abc"}, {"KOPFHÖRER", "kopfhörer"}, {"×ß€", "×ß€"}, {"", ""}, {"Ärger", "ärger"}};
    for (const auto& f : faelle)
        EXPECT_EQ(SDJVorhoerWahl::klein(f.ein), f.aus) << f.ein;
}
