#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One process with audio streams, as the audio system reports it.
struct SProzess {
    std::uint32_t objekt = 0; // what a route is given
    std::int32_t pid = 0;     // 0 when unknown
    std::string bundle;       // the program id the audio system reports; empty when none
    bool spielt = false;
    bool nimmtAuf = false;
    std::vector<std::uint32_t> ausgabeGeraete; // ids of the devices it is heard on
    std::string eigenesZiel{};                 // UID of the device it chose itself; empty: the default
    bool anrufRolle = false;                   // one of its streams says it carries a call

    bool operator==(const SProzess&) const = default;
};

// One program made of its audio processes. `id` is the key of its stored setting.
struct SProgramm {
    std::string id;
    std::string name;
    std::vector<SProzess> prozesse;
    std::optional<std::string> pfad;       // desktop entry or binary, for programs that do not run
    std::optional<std::string> demoSymbol; // symbol name given by the showcase mode

    bool operator==(const SProgramm&) const = default;

    bool spielt() const {
        return std::any_of(prozesse.begin(), prozesse.end(), [](const SProzess& p) { return p.spielt; });
    }
    bool laeuft() const { return !prozesse.empty(); }
    // The device the program chose itself, when all its processes that chose
    // one agree; empty otherwise.
    std::string eigenesZiel() const {
        std::string z;
        for (const auto& p : prozesse) {
            if (p.eigenesZiel.empty()) continue;
            if (!z.empty() && z != p.eigenesZiel) return {};
            z = p.eigenesZiel;
        }
        return z;
    }
    bool nimmtAuf() const {
        return std::any_of(prozesse.begin(), prozesse.end(), [](const SProzess& p) { return p.nimmtAuf; });
    }
    // Every device any process plays on, ascending, without repeats.
    std::vector<std::uint32_t> ausgabeGeraete() const {
        std::vector<std::uint32_t> v;
        for (const auto& p : prozesse)
            v.insert(v.end(), p.ausgabeGeraete.begin(), p.ausgabeGeraete.end());
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
        return v;
    }
};
