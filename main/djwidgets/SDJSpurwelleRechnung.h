#pragma once

#include "main/djplayer/SDJSpurwelle.h"
#include "main/ki/SPlayerStems.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// What is computed on the per-stem waveform record that the DJ model keeps
// per deck: the bytes from the separated stems, where the vocals sing and
// where vocal phrases begin. Pure; any thread.
struct SDJSpurwelleRechnung {
    static constexpr double proSekunde = 44100.0 / SDJSpurwelle::schritt; // 86.1328125
    // A vocal byte above this sings.
    static constexpr std::uint8_t gesangSchwelle = 18;

    struct Farbe {
        float r, g, b;
    };
    // Stem colours (drums, bass, other, vocals), sRGB at full opacity.
    static const std::array<Farbe, 4>& farben();

    // (stem 0…3, channel 0 left / 1 right) → that channel's samples, valid
    // for `frames` samples. No row counts as silence.
    using Zeiger = std::function<SStemZeile(int stem, int kanal)>;
    // One peak byte per 512 frames and stem, read from every fourth frame.
    static SDJSpurwelle berechne(std::int64_t kennung, std::int64_t frames, const Zeiger& zeiger);

    // A record not holding exactly four lists holds no data.
    static bool gueltig(const SDJSpurwelle& w);
    static bool singt(const SDJSpurwelle& w, std::int64_t i);
    // Start times in seconds of the vocal phrases, ascending.
    static std::vector<double> gesangsAnfaenge(const SDJSpurwelle& w);
};
