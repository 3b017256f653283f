#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

// The ten equalizer bands of every equalizer in the program, and the named
// curves offered for them.
struct SEQVoreinstellung {
    static constexpr std::size_t anzahlBaender = 10;
    using Kurve = std::array<float, anzahlBaender>;

    struct Eintrag {
        std::string_view name;
        Kurve werte; // dB per band, in the order of baender()
    };

    // Centre frequencies in Hz, 31.25 … 16000, one octave apart.
    static const Kurve& baender();
    // The 24 named curves; the first, "Flach (Aus)", is flat.
    static const std::vector<Eintrag>& alle();
    static std::optional<Eintrag> finde(std::string_view name);
};
