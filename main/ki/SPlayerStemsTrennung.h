#pragma once

#include "main/ki/SPlayerStems.h"

#include <cstdint>
#include <functional>
#include <memory>

class SKITrenner;

// Where stem 2 (the other instruments) comes from.
enum class SPlayerStemsRest {
    differenz, // the track minus drums, bass and vocals: the stems add up to the track
    modell,    // the model's own output
};

// Separates one whole decoded track (44.1 kHz, the model's rate) offline into
// four stems, streaming it block by block through the window separator.
//
// Threads: runs entirely on the caller's thread, callbacks included.
struct SPlayerStemsTrennung {
    static constexpr std::int64_t blockgroesse = 65536;
    static constexpr std::int64_t hopStandard = 171990;
    static constexpr std::int64_t rechtsStandard = 110250;

    // None for a track without frames or when `abbruch` asked to stop
    // (checked before every block and once after the last). Progress stays at
    // or below 0.98 until the end, then 1.0.
    static std::shared_ptr<SPlayerStems> trenne(const SStemTitel& titel, SKITrenner& kern, std::int64_t hop,
                                                std::int64_t rechts, std::int64_t quer, SPlayerStemsRest rest,
                                                const std::function<void(double)>& fortschritt = {},
                                                const std::function<bool()>& abbruch = {});
    // The same up to the float stems the separator delivered: the peaks that
    // set the 16-bit steps are known only at the end. No final 1.0.
    static std::unique_ptr<SPlayerStemsBau>
    trenneGleitkomma(const SStemTitel& titel, SKITrenner& kern, std::int64_t hop, std::int64_t rechts,
                     std::int64_t quer, SPlayerStemsRest rest,
                     const std::function<void(double)>& fortschritt = {},
                     const std::function<bool()>& abbruch = {});
};
