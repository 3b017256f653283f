#pragma once

#include <cstdint>

// The visualiser's per-row kernels over many pixels: the background (and
// bringing it up from a coarser grid), a run of a colour at varying coverage,
// a disc with a radial gradient, and the own image's colour matrix. Built
// twice, for the baseline instruction set and for AVX2; `kerne()` picks the
// one the processor runs. Plain C++, the caller's thread.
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
    // A picture worked out on a grid four times coarser, brought up to full
    // size bilinearly. `breit`: a grid row spread over n pixels, pixel x
    // between grid points x/4 and x/4 + 1 (at 1/8, 3/8, 5/8, 7/8), into
    // 16-bit components eight times their value; `grob` holds (n - 1)/4 + 2
    // points. `mische`: two such rows weighed (8 - g)/8 and g/8 into pixels.
    void (*breit)(const std::uint32_t* grob, std::uint16_t* aus, int n);
    void (*mische)(const std::uint16_t* a, const std::uint16_t* b, int g, std::uint32_t* zeile, int n);
    // Source over with the colour at each pixel's own coverage (0…255),
    // every component rounded as x·c/255.
    void (*decke)(std::uint32_t* zeile, const std::uint8_t* deck, int n, std::uint32_t farbe);
    void (*radial)(std::uint32_t* zeile, int x0, int x1, const Radial& r); // x1 included
    void (*matrix)(const std::uint32_t* ein, std::uint32_t* aus, int n, const Matrix& m);
};

const Kerne& kerne();

} // namespace KlangZeilen
