#pragma once

#include <optional>
#include <vector>

// The program's wrapping layout, as arithmetic: items at their ideal sizes,
// left to right from the top-left corner, a new line when the next item
// would pass the right edge and its line already holds one. `abstand` is the
// gap between neighbours and between lines alike. No state between passes;
// any thread.
struct FlowLayout {
    struct Groesse {
        double breite = 0, hoehe = 0;
        bool operator==(const Groesse&) const = default;
    };
    struct Punkt {
        double x = 0, y = 0;
        bool operator==(const Punkt&) const = default;
    };
    struct Rechteck {
        double x = 0, y = 0, breite = 0, hoehe = 0;
    };

    double abstand = 6;

    // Width to wrap at when the caller proposes none.
    static constexpr double offeneBreite = 500;

    // The size needed: the available width (not that of the widest line) by
    // the height of all lines. An open proposal counts as `offeneBreite`.
    Groesse sizeThatFits(std::optional<double> breite, const std::vector<Groesse>& teile) const;
    // The top-left corner of every item inside `rahmen`, in order.
    std::vector<Punkt> placeSubviews(const Rechteck& rahmen, const std::vector<Groesse>& teile) const;
};
