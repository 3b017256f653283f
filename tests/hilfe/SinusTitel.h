#pragma once

// A deck title holding a 440 Hz sine of the given peak on both channels.

#include "main/player/SPlayerTitel.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

namespace testhilfe {

inline std::shared_ptr<SPlayerTitel> sinusTitel(double sekunden, float pegel) {
    std::vector<float> l(std::size_t(sekunden * 44100));
    for (std::size_t i = 0; i < l.size(); ++i)
        l[i] = pegel * float(std::sin(2 * std::numbers::pi * 440.0 * double(i) / 44100.0));
    return std::make_shared<SPlayerTitel>(l, std::nullopt);
}

} // namespace testhilfe
