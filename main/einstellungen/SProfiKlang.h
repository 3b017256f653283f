#pragma once

#include "main/einstellungen/SEQVoreinstellung.h"
#include "main/einstellungen/SEffektArt.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

struct SEinstellung;

// A ready-made sound: equalizer curve, shelves, at most one effect and a
// turbo factor. The texts are German; views pass them through T.
struct SProfiKlang {
    std::string_view gruppe;
    std::string_view name; // unique; also the preset's id and the eqName it writes
    std::string_view text;
    SEQVoreinstellung::Kurve eq;
    float bass = 0.0f;
    float hoehen = 0.0f;
    std::vector<std::pair<SEffektArt, std::array<float, 4>>> effekte;
    std::int64_t turbo = 1;

    std::string_view id() const { return name; }

    // The five group names in display order.
    static const std::array<std::string_view, 5>& gruppen();
    // The 28 presets, grouped in the order of gruppen().
    static const std::vector<SProfiKlang>& alle();

    // Writes the preset into a setting: equalizer on with this curve and name,
    // shelves, a new effect list (fresh entries), turbo, limiter on. Volume,
    // mute, output and balance stay.
    void anwenden(SEinstellung& auf) const;
};
