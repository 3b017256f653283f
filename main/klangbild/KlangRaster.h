#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The visualiser's own antialiased drawing into premultiplied ARGB32 pixels,
// for the shapes Qt's raster engine makes slow at full HD: round-capped lines
// (wide pens go through the stroker and a path fill each), circle strokes,
// discs with a concentric radial gradient, one polyline with a horizontal
// gradient, and the diagonal background. Coverage comes from the distance of
// the pixel centre to the shape (one pixel of soft edge), which looks the same
// as Qt's area coverage. Coordinates are in points; `s`, `dx`, `dy` map them to
// pixels. Plain C++, the thread that owns the pixels.
class KlangRaster {
public:
    // A premultiplied colour, components 0…1.
    struct Farbe {
        float r = 0, g = 0, b = 0, a = 0;
    };
    // Three colours spread evenly over 0…1, interpolated premultiplied.
    using Verlauf = std::array<Farbe, 3>;

    // Every component of a premultiplied pixel times a/255 (0…255), rounded.
    [[gnu::always_inline]] static std::uint32_t mal(std::uint32_t x, std::uint32_t a) {
        std::uint32_t t = (x & 0xff00ff) * a;
        t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
        x = ((x >> 8) & 0xff00ff) * a;
        x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
        return x | t;
    }

    KlangRaster(std::uint32_t* pixel, int breite, int hoehe, std::ptrdiff_t zeile, double s = 1,
                double dx = 0, double dy = 0);

    // A straight line with round caps; a = b gives a disc.
    void kapsel(double ax, double ay, double bx, double by, double breite, Farbe f);
    // The same filled with the vertical gradient from `oben` at y0 to `unten`
    // at y1, which keeps its end colours beyond them.
    void kapsel(double ax, double ay, double bx, double by, double breite, Farbe oben, Farbe unten, double y0,
                double y1);
    // A circle drawn with a pen of `breite`, centred on the radius.
    void ring(double cx, double cy, double r, double breite, Farbe f);
    // The disc (sx, sy, sr) filled with the gradient around (gx, gy): colour 0
    // up to radius r0, colour 2 from r1 on.
    void radial(double gx, double gy, double r0, double r1, const Verlauf& v, double sx, double sy,
                double sr);
    // Every pixel, opaque: the gradient from `von` at the top left to `bis` at
    // (w, h), under a concentric radial gradient around (x, y) from r0 to r1
    // that keeps its end colours beyond them.
    struct Glanz {
        double x = 0, y = 0, r0 = 0, r1 = 0;
        Verlauf verlauf;
    };
    void grund(double w, double h, Farbe von, Farbe bis, const Glanz& glanz);
    // An open polyline with round joins, coloured by the gradient across
    // 0…w. The points go left to right, `x` rising.
    struct Punkt {
        double x = 0, y = 0;
    };
    void zug(std::span<const Punkt> punkte, double breite, double w, const Verlauf& v);
    void zug(std::span<const Punkt> punkte, double breite, Farbe f);

    // The band between the curve through `oben` and its mirror about `cy`,
    // filled with the gradient across 0…w and outlined by a pen of `strich`
    // (the two ends closed by vertical lines). Between neighbouring points
    // the curve is the cubic with both control points at the middle x, level
    // with each end. The points go left to right, `x` rising.
    void band(std::span<const Punkt> oben, double cy, double w, const Verlauf& fuellung, double strich,
              Farbe strichFarbe);

private:
    template <class FarbeInZeile>
    void kapselMit(double ax, double ay, double bx, double by, double breite, FarbeInZeile farbeInZeile);
    template <class FarbeBei> void zugMit(std::span<const Punkt> punkte, double breite, FarbeBei farbeBei);

    std::uint32_t* px_;
    int w_, h_;
    std::ptrdiff_t zeile_;
    double s_, dx_, dy_;
};
