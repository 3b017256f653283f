#pragma once

#include "plattform/audio/AudioSystem.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class SimAudioSystem;

// The showcase mode's invented content: six devices and ten programs (three of
// them playing), used in place of the real audio system for screenshots and
// demonstrations. Plain data in the audio layer's records, so the controller,
// the views and the simulated audio system all read the same tables.
// Main thread; the lists are built once, on first use, and never change.
namespace SDemoInhalt {

// The system colours the program icons are painted with.
enum class Farbe { blau, tuerkis, pink, rot, gruen, mint, lila, indigo, orange, gelb, grau, dunkelgrau };

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
// sRGB of a system colour (the platform palette's light appearance).
Rgb rgb(Farbe farbe);

// One program of the showcase: identifier, German name, symbol name, the
// icon's two gradient colours and whether it plays.
struct Vorlage {
    std::string_view id;
    std::string_view name;
    std::string_view symbol;
    Farbe farbe1;
    Farbe farbe2;
    bool spielt;
};

inline constexpr std::string_view standardAusgang = "demo-lautsprecher";
inline constexpr std::string_view systemTon = "demo-lautsprecher";
inline constexpr std::string_view standardEingang = "demo-headset";

// Showcase mode is on exactly when the value is the one-character text "1".
bool anFuer(const char* wert);
// KALVERO_DEMO read on first use; the value holds for the life of the process.
bool an();

// The six devices, names translated when the list is first built; kind
// words stay German.
const std::vector<AudioGeraet>& geraete();
// The ten program templates, in their fixed order.
const std::array<Vorlage, 10>& vorlagen();
// One process per template i: object 800000 + i, pid 70000 + i, the
// template's id as program id, its translated name, its playing flag.
const std::vector<AudioProzess>& prozesse();
// Index of a program id among the templates, or -1.
int index(std::string_view id);

// Puts the showcase devices (with their defaults) and processes into a
// simulated audio system. The playing programs play their music loop when
// `quellen` holds loops (program i plays loop i mod count at the showcase
// music's gain for i, from the music's offset for i), else a quiet sine.
// Returns the simulated system's process objects in template order.
std::vector<std::uint32_t> fuelle(SimAudioSystem& sim,
                                  const std::vector<std::shared_ptr<const std::vector<float>>>& quellen = {});

} // namespace SDemoInhalt
