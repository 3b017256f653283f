#pragma once

#include <cstdint>

// The visualiser's per-row kernels over many pixels: the background, a
// disc with a radial gradient, and the own image's colour matrix. Built twice, for the baseline instruction set
// and for AVX2; `klangZeilen()` picks the one the processor runs. Plain C++,
// the caller's thread.
namespace KlangZeilen {

// Three evenly spread premultiplied colours, components 0…255 in the order
// a, r, g, b: colour 0 and the steps to colour 1 and on to colour 2.
struct Stufen {
    float c0[4], d1[4], d2[4];
};

// One row of the background: the linear gradient (t = (x - dx)·kx + ty, base
// colour b0 + bd·t) under the radial glow (t = (|x - gx, gdy| - r0)·inv, which
// ends at r1).
struct Grund {
    float kx, ty, dx;
    float b0[3], bd[3];
    float gx, gdy2, r0, inv, r1;
    Stufen glanz;
};

// One row of a disc (centre sx, row offset² sdy2, outer edge `rand`) filled
// with a radial gradient and laid over the pixels.
struct Radial {
    float gx, gdy2, r0, inv;
    float sx, sdy2, rand;
    Stufen farben;
};

// A colour matrix on premultiplied pixels in fixed point (1024 = 1): three
// rows of (r, g, b, a) weights; each result clamped to 0…a.
struct Matrix {
    int k[12];
};

struct Kerne {
    void (*grund)(std::uint32_t* zeile, int n, const Grund& g);
    void (*radial)(std::uint32_t* zeile, int x0, int x1, const Radial& r); // x1 included
    void (*matrix)(const std::uint32_t* ein, std::uint32_t* aus, int n, const Matrix& m);
};

const Kerne& kerne();

} // namespace KlangZeilen
