#pragma once

#include <array>
#include <optional>
#include <string_view>

struct SGeraet;

// The sound class of an output device: how far its equalizer and bass may be
// raised by the master chain, and whether it needs a bass substitute.
enum class SGeraetKlasse { kopfhoererKlein, laptop, bildschirm, anlage };

namespace SGeraetKlassen {

std::string_view rawValue(SGeraetKlasse k);
std::optional<SGeraetKlasse> ausRawValue(std::string_view text);
std::string_view name(SGeraetKlasse k);
const std::array<float, 10>& grenzen(SGeraetKlasse k);
float bassGrenze(SGeraetKlasse k);
bool ersatzBass(SGeraetKlasse k);

// The class of a device by its form factor and kind as the audio system tells
// them, else by its name; no device is `anlage`.
SGeraetKlasse von(const SGeraet* geraet);

} // namespace SGeraetKlassen
