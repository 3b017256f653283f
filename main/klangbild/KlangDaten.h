#pragma once

#include <array>
#include <functional>
#include <span>
#include <vector>

// One rising spark of the visualiser.
struct Teil {
    float x = 0;       // fraction of the canvas width, 0 left
    float y = 0;       // fraction of the canvas height, 0 top; born just below the bottom
    float vx = 0;      // widths per second
    float vy = 0;      // heights per second, negative rises
    float leben = 0;   // 1 at birth, falls to 0
    float groesse = 0; // base radius in points
    float t = 0;       // palette position 0…1; also picks the bar that lifts it
};

// The per-frame analysis state of one visualiser canvas: smoothed bars with
// falling peaks, three band groups, a beat envelope with onset detection, a
// running phase, beat rings and sparks. Every rate is per second and applied
// with the measured time step, so the picture moves alike at any frame rate.
// Plain C++, used on the main thread by the canvas that owns it; a step never
// allocates (particles and rings have their room reserved up front).
class KlangDaten {
public:
    static constexpr int n = 40;
    static constexpr std::size_t maxTeile = 240;
    static constexpr std::size_t maxRinge = 6;

    // Times are seconds since 1 January 2001, 00:00 UTC (the frame's date).
    // `zufall` gives uniform numbers in [0, 1]; the default draws from the
    // system's random source.
    explicit KlangDaten(double jetzt = jetztSekunden(), std::function<double()> zufall = {});

    // One step with the 16-band overall spectrum (levels 0…1, band 0 lowest)
    // and the frame's time. Missing bands count as 0.
    void aktualisieren(std::span<const float> spektrum, double jetzt);

    std::array<float, n> werte{};
    std::array<float, n> spitzen{};
    float bass = 0, mitten = 0, hoehen = 0, gesamt = 0;
    float beat = 0;
    double phase = 0;
    std::vector<Teil> teile;   // oldest first, at most maxTeile
    std::vector<double> ringe; // onset times, oldest first, at most maxRinge

    // The current time in the unit above.
    static double jetztSekunden();

private:
    float langsam_ = 0;
    double letzte_;
    std::function<double()> zufall_;
};
