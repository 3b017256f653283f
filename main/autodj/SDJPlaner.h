#pragma once

#include "main/autodj/SDJUebergang.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The arithmetic of the transition planner, independent of its random source.
// Pure; main thread in practice.
struct SDJPlanerRechnung {
    // A uniform draw from [0, 1).
    using Ziehung = std::function<double()>;

    // Bar at which the outro starts: after the last loud bar, searching back
    // at most to the middle of the track.
    static std::int64_t ausklangTakt(const SDJTitelInfo& t);
    // First bar loud enough to enter with.
    static std::int64_t einstiegTakt(const SDJTitelInfo& t);
    // A time snapped to a bar line of the track's grid, never before its anchor.
    static double taktGrenze(const SDJTitelInfo& t, double sek, bool abrunden);
    // The start of the 8-bar phrase that holds the time.
    static double phrasenGrenze(const SDJTitelInfo& t, double sek);
    // Relative tempo difference, allowing double or half tempo.
    static double abweichung(double x, double y);

    static std::pair<SDJStil, std::string> waehleStil(const SDJTitelInfo& a, const SDJTitelInfo& b,
                                                      const std::vector<SDJStil>& bisher,
                                                      std::optional<SDJStil> erzwungen, double eifer,
                                                      const Ziehung& ziehe);
    static SDJUebergang plane(const SDJTitelInfo& a, const SDJTitelInfo& b,
                              const std::vector<SDJStil>& bisher, std::optional<SDJStil> erzwungen,
                              double eifer, const Ziehung& ziehe);
};

// Decides style, mix point, entry, length and pad actions of one transition.
// Generic over its random source R (anything with next() → 64 bits).
template <class R> class SDJPlaner : public SDJPlanerRechnung {
public:
    explicit SDJPlaner(R z) : zufall(std::move(z)) {}

    R zufall;
    std::optional<SDJStil> erzwungen; // the self-test forces a style
    double eifer = 0.5;               // 0…1: livelier styles, earlier mix points

    std::pair<SDJStil, std::string> waehleStil(const SDJTitelInfo& a, const SDJTitelInfo& b,
                                               const std::vector<SDJStil>& bisher) {
        return SDJPlanerRechnung::waehleStil(a, b, bisher, erzwungen, eifer, ziehung());
    }
    SDJUebergang plane(const SDJTitelInfo& a, const SDJTitelInfo& b,
                       const std::vector<SDJStil>& bisher = {}) {
        return SDJPlanerRechnung::plane(a, b, bisher, erzwungen, eifer, ziehung());
    }

private:
    Ziehung ziehung() {
        return [this] { return einheitsWert(zufall); };
    }
};
