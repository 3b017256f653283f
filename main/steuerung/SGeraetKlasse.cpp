/*
 * Sorts output devices into four sound classes and hands out the limits that go with each. One
 * constant table holds a row per class: the getters read it through a shared index lookup, and the
 * text conversion searches it. The classification starts from what the audio system reports about
 * the device and turns to words in its name only when that does not settle the matter.
 */
#include "main/steuerung/SGeraetKlasse.h"

#include "main/steuerung/SGeraet.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

struct Daten {
    SGeraetKlasse klasse;
    std::string_view raw;
    std::string_view name;
    std::array<float, 10> grenzen;
    float bass;
    bool ersatz;
};

// The rows stand in the order of the enumerators, since daten() uses the class value as the index.
// A class added or moved in the enum needs the same change here.
const std::array<Daten, 4> tabelle{{
    {SGeraetKlasse::kopfhoererKlein,
     "kopfhoererKlein",
     "Kleine Kopfhörer / In-Ears",
     {2, 4, 5, 6, 6, 6, 6, 6, 6, 6},
     3,
     false},
    {SGeraetKlasse::laptop, "laptop", "Laptop-Lautsprecher", {0, 0, 3, 5, 6, 6, 6, 6, 6, 6}, 0, true},
    {SGeraetKlasse::bildschirm,
     "bildschirm",
     "Bildschirm-Lautsprecher",
     {0, 0, 3, 5, 6, 6, 6, 6, 6, 6},
     0,
     true},
    {SGeraetKlasse::anlage, "anlage", "Anlage / große Kopfhörer", {6, 8, 8, 8, 8, 8, 8, 8, 8, 8}, 6, false},
}};

// There is no range check, so the value must be one of the four enumerators.
const Daten& daten(SGeraetKlasse k) {
    return tabelle[static_cast<std::size_t>(k)];
}

bool enthaeltEines(const std::string& n, std::initializer_list<std::string_view> woerter) {
    return std::any_of(woerter.begin(), woerter.end(),
                       [&](std::string_view w) { return n.find(w) != std::string::npos; });
}

} // namespace

std::string_view SGeraetKlassen::rawValue(SGeraetKlasse k) {
    return daten(k).raw;
}

std::optional<SGeraetKlasse> SGeraetKlassen::ausRawValue(std::string_view text) {
    for (const auto& d : tabelle)
        if (d.raw == text) return d.klasse;
    return std::nullopt;
}

std::string_view SGeraetKlassen::name(SGeraetKlasse k) {
    return daten(k).name;
}

const std::array<float, 10>& SGeraetKlassen::grenzen(SGeraetKlasse k) {
    return daten(k).grenzen;
}

float SGeraetKlassen::bassGrenze(SGeraetKlasse k) {
    return daten(k).bass;
}

bool SGeraetKlassen::ersatzBass(SGeraetKlasse k) {
    return daten(k).ersatz;
}

SGeraetKlasse SGeraetKlassen::von(const SGeraet* g) {
    if (!g) return SGeraetKlasse::anlage;
    // What the audio system says about the device's shape decides; an HDMI
    // output of a built-in card is still a screen.
    const std::string& b = g->bauform;
    if (g->art == "Bildschirm" || b == "tv") return SGeraetKlasse::bildschirm;
    if (b == "internal") return SGeraetKlasse::laptop;
    if (b == "headset" || b == "headphone" || b == "hands-free" || b == "handset")
        return SGeraetKlasse::kopfhoererKlein;
    if (b == "speaker" || b == "hifi" || b == "portable" || b == "car") return SGeraetKlasse::anlage;

    // Otherwise the names tell.
    std::string n = g->name;
    // The word lists below are in lower case, so the name must be too. The unsigned char parameter
    // matters: std::tolower is undefined for negative char values, which the bytes of an umlaut
    // can be.
    std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const bool kleinerHoerer =
        enthaeltEines(n, {"airpods", "buds", "beats", "powerbeats", "earpods", "in-ear", "wf-", "wh-"});
    const bool tragbar =
        enthaeltEines(n, {"speaker", "lautsprecher", "boom", "soundbar", "flip", "charge", "sonos", "party"});
    // A match in the first list wins over one in the second. A Bluetooth device named "Soundbar"
    // passes on from here, matches nothing further and ends as anlage.
    if (kleinerHoerer || (g->art == "Bluetooth" && !tragbar)) return SGeraetKlasse::kopfhoererKlein;
    if (enthaeltEines(n, {"macbook", "imac", "mac mini", "mac studio"}) ||
        (g->art == "Eingebaut" &&
         enthaeltEines(n, {"lautsprecher", "speaker", "built-in", "internal", "eingebaut"})))
        return SGeraetKlasse::laptop;
    if (enthaeltEines(n, {"display", "monitor", "hdmi", "tv"})) return SGeraetKlasse::bildschirm;
    return SGeraetKlasse::anlage;
}
