#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// The kind of an effect entry. The order is the stored order of allCases;
// the raw value (JSON form) is the case name.
enum class SEffektArt : std::uint8_t {
    kompressor,
    maximierer,
    bassPlus,
    breite,
    verzerrer,
    echo,
    hall,
    roboter,
    bitcrusher,
    chorus,
    tonhoehe,
    telefon,
    audioUnit,
    autopegel,
    raumklang,
    klarheit,
    dialog,
    deesser,
    rauschtor,
    phaser,
    flanger,
    tremolo,
    autopan,
    mono,
    waerme,
    filter,
    schleife,
    karaoke,
    nurStimme,
    beatPause,
    nurSchlagzeug,
    filterFahrt,
    tempoDehner,
    beatRoll,
    taktGate,
    echoOut,
    stimmenHall,
    vinylBremse,
    rueckwaerts,
    bassWeg,
};

// Constant facts per kind. The texts are German; views pass them through T.
struct SEffektArten {
    static constexpr std::size_t anzahl = 40;

    static const std::array<SEffektArt, anzahl>& allCases();
    static std::string_view rawValue(SEffektArt art);
    // Exact, case-sensitive match of the raw value; none otherwise.
    static std::optional<SEffektArt> ausRawValue(std::string_view text);

    static std::string_view name(SEffektArt art);
    static std::string_view kurzname(SEffektArt art);
    static std::string_view symbol(SEffektArt art);
    // Labels of the four parameter sliders; an unused slider shows a dash.
    static std::array<std::string_view, 4> regler(SEffektArt art);
    // Parameters of a new entry, normalised to 0…1.
    static std::array<float, 4> standard(SEffektArt art);

    // New entries of these kinds start switched off, and a setting holding
    // one is never neutral: they act on a trigger, not on being switched on.
    static bool startetAus(SEffektArt art);
};
