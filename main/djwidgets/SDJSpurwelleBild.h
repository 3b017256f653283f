#pragma once

#include "main/djplayer/SDJSpurwelle.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

class QPainter;
class QSizeF;

// Drawing of the per-stem waveform. Main thread.
struct SDJSpurwelleBild {
    // Half-open range of value indices a column covers; none = no data there.
    using Abschnitt = std::function<std::optional<std::pair<std::int64_t, std::int64_t>>(int x)>;
    // The four stems, one column per point, stacked outward from the centre
    // line (bass, drums, other, vocals) and mirrored about it; `blass` tells
    // which columns are drawn pale; a tick on top where the vocals sing.
    static void zeichne(const SDJSpurwelle& w, QPainter& p, const QSizeF& groesse, double verstaerkung,
                        const std::function<bool(int x)>& blass, const Abschnitt& abschnitt);
};
