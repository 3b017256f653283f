#include "main/klangbild/KlangRaster.h"
#include "main/klangbild/KlangDaten.h"
#include "main/klangbild/KlangMaler.h"
#include "tests/klangbild/KlangBildTestHilfe.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;
constexpr KlangRaster::Farbe weissVoll{1, 1, 1, 1};

struct Bild {
    int w, h;
    std::vector<std::uint32_t> px;
    Bild(int w_, int h_) : w(w_), h(h_), px(std::size_t(w_ * h_), 0) {}
    KlangRaster raster(double s = 1) { return KlangRaster(px.data(), w, h, w, s); }
    int alpha(int x, int y) const { return int(px[std::size_t(y * w + x)] >> 24); }
    // Covered area in pixels: the sum of the opacities.
    double flaeche() const {
        double a = 0;
        for (std::uint32_t p : px)
            a += (p >> 24) / 255.0;
        return a;
    }
};

// Each shape covers its geometric area (soft edges included), at scale 1 and
// at a device pixel ratio of 2.
TEST(KlangRaster, FormenDeckenIhreFlaeche) {
    struct Fall {
        const char* name;
        std::function<void(KlangRaster&)> malen;
        double flaeche; // in points²
        double toleranz;
    };
    const Fall faelle[] = {
        {"waagrechte Kapsel", [](KlangRaster& r) { r.kapsel(20, 30, 100, 30, 6, weissVoll); },
         80 * 6 + pi * 9, 0.02},
        {"schraege Kapsel", [](KlangRaster& r) { r.kapsel(20, 10, 110, 50, 2.2, weissVoll); },
         std::hypot(90, 40) * 2.2 + pi * 1.21, 0.03},
        {"Scheibe", [](KlangRaster& r) { r.kapsel(60, 30, 60, 30, 20, weissVoll); }, pi * 100, 0.02},
        {"Ring", [](KlangRaster& r) { r.ring(60, 30, 20, 4, weissVoll); }, 2 * pi * 20 * 4, 0.02},
        {"feiner Ring", [](KlangRaster& r) { r.ring(60, 30, 20, 0.5, weissVoll); }, 2 * pi * 20 * 0.5, 0.15},
    };
    for (double s : {1.0, 2.0}) {
        for (const Fall& f : faelle) {
            Bild b(int(130 * s), int(60 * s));
            KlangRaster r = b.raster(s);
            f.malen(r);
            EXPECT_NEAR(b.flaeche(), f.flaeche * s * s, f.flaeche * s * s * f.toleranz) << f.name << " " << s;
        }
    }
    Bild b(130, 60);
    KlangRaster r = b.raster();
    r.kapsel(20, 30, 100, 30, 6, weissVoll);
    EXPECT_EQ(b.alpha(60, 29), 255); // inside
    EXPECT_EQ(b.alpha(60, 34), 0);   // 4.5 from the axis
    EXPECT_EQ(b.alpha(105, 30), 0);  // beyond the cap
    EXPECT_EQ(b.alpha(101, 30), 255);
}

// Joins of a polyline are drawn once: a half-clear line keeps one opacity
// along its length, across the joins too.
TEST(KlangRaster, ZugZeichnetVerbindungenEinmal) {
    Bild b(200, 40);
    KlangRaster r = b.raster();
    const std::vector<KlangRaster::Punkt> pfad{{10, 20}, {60, 20}, {110, 20}, {160, 20}};
    r.zug(pfad, 5, KlangRaster::Farbe{0.5f, 0.5f, 0.5f, 0.5f});
    for (int x : {30, 60, 61, 110, 140})
        EXPECT_NEAR(b.alpha(x, 20), 128, 1) << x;
    EXPECT_EQ(b.alpha(100, 24), 0);
}

// The gradient disc shows colour 0 inside r0 and colour 2 from r1 on, only
// inside its disc; the background is opaque everywhere.
TEST(KlangRaster, VerlaeufeUndGrund) {
    Bild b(100, 100);
    KlangRaster r = b.raster();
    const KlangRaster::Farbe rot{1, 0, 0, 1}, gruen{0, 1, 0, 1}, blau{0, 0, 1, 1};
    r.radial(50, 50, 5, 40, {rot, gruen, blau}, 50, 50, 45);
    EXPECT_EQ(b.px[50 * 100 + 50], 0xffff0000u);
    EXPECT_EQ(b.px[50 * 100 + 92], 0xff0000ffu);     // 42.5 from the centre
    EXPECT_EQ(b.px[2 * 100 + 2], 0u);                // outside the disc
    const std::uint32_t mitte = b.px[50 * 100 + 72]; // t = 0.5: green
    EXPECT_GT(int((mitte >> 8) & 0xff), 240);

    Bild g(64, 48);
    KlangRaster rg = g.raster();
    rg.grund(64, 48, {0.2f, 0.2f, 0.2f, 1}, {0.6f, 0.6f, 0.6f, 1},
             KlangRaster::Glanz{32, 48, 0, 10, {KlangRaster::Farbe{0.5f, 0, 0, 0.5f}, {}, {}}});
    for (std::uint32_t p : g.px)
        EXPECT_EQ(p >> 24, 255u);
    EXPECT_NEAR(int(g.px[0] & 0xff), 52, 2);                // the top left: the start colour
    EXPECT_NEAR(int(g.px[47 * 64 + 63] & 0xff), 151, 2);    // the bottom right: the end colour
    EXPECT_GT(int((g.px[47 * 64 + 32] >> 16) & 0xff), 120); // the glow's red at the bottom middle
}

// The background pixel by pixel as its formula, in the kernels' float order:
// a narrow glow (the row kernels: both halves of the mirror-symmetric glow,
// the part beyond the glow, odd widths, a glow centre off the pixel grid)
// exactly; a wide one, worked out on a coarser grid and brought up, no
// component more than a step off, four in five not at all.
TEST(KlangRaster, GrundWieSeineFormel) {
    struct Fall {
        int w, h;
        double s, gx, r1;
        int hoechstens; // steps off
    };
    const Fall faelle[] = {
        {640, 360, 1, 320, 300, 1},     // symmetric, the top rows beyond the glow
        {333, 200, 1, 166.5, 900, 1},   // odd width
        {301, 181, 1.5, 150.2, 200, 1}, // scaled, centre off the grid
        {200, 120, 1.5, 70.3, 60, 0},   // narrow: scaled, centre off the grid
        {333, 200, 1, 166.5, 80, 0},    // narrow: odd width, centre on a pixel centre
        {96, 64, 2, 24, 1e-12, 0},      // centre left of the middle, a glow of no width
        {1920, 1080, 1, 960, 1100, 1},
    };
    const KlangRaster::Farbe von{0.07f, 0.06f, 0.12f, 1}, bis{0.03f, 0.05f, 0.10f, 1};
    const KlangRaster::Verlauf glanz{KlangRaster::Farbe{0.3f, 0.1f, 0.05f, 0.4f},
                                     KlangRaster::Farbe{0.05f, 0.1f, 0.2f, 0.25f}, KlangRaster::Farbe{}};
    for (const Fall& f : faelle) {
        const int bw = int(std::ceil(f.w * f.s)), bh = int(std::ceil(f.h * f.s));
        Bild b(bw, bh);
        KlangRaster r = b.raster(f.s);
        const double r0 = 4;
        r.grund(f.w, f.h, von, bis, KlangRaster::Glanz{f.gx, double(f.h), r0, f.r1, glanz});
        // The same quantities as the kernels get them.
        const double ex = f.w * f.s, ey = f.h * f.s, l2 = ex * ex + ey * ey;
        const float kx = float(ex / l2), ky = float(ey / l2);
        const float gx = float(f.gx * f.s), gy = float(f.h * f.s);
        const float fr0 = float(r0 * f.s);
        const double dr = f.r1 * f.s - r0 * f.s;
        const float inv = dr > 1e-9 ? float(1 / dr) : 1e9f;
        float c0[4], d1[4], d2[4];
        const auto k = [](const KlangRaster::Farbe& c, int i) {
            return 255 * (i == 0 ? c.a : i == 1 ? c.r : i == 2 ? c.g : c.b);
        };
        for (int i = 0; i < 4; ++i) {
            c0[i] = k(glanz[0], i);
            d1[i] = k(glanz[1], i) - c0[i];
            d2[i] = k(glanz[2], i) - k(glanz[1], i);
        }
        const float b0[3] = {255 * von.r, 255 * von.g, 255 * von.b};
        const float bd[3] = {255 * (bis.r - von.r), 255 * (bis.g - von.g), 255 * (bis.b - von.b)};
        const auto klemme = [](float x) { return std::min(std::max(x, 0.0f), 1.0f); };
        int groesste = 0, daneben = 0;
        for (int y = 0; y < bh; ++y) {
            const float yc = float(y) + 0.5f, ty = yc * ky, gdy2 = (yc - gy) * (yc - gy);
            for (int x = 0; x < bw; ++x) {
                const float xc = float(x) + 0.5f;
                const float tl = klemme(xc * kx + ty);
                const float gdx = xc - gx;
                const float t = klemme((std::sqrt(gdx * gdx + gdy2) - fr0) * inv);
                const float u = klemme(2 * t), v = klemme(2 * t - 1);
                float kanal[4];
                for (int i = 0; i < 4; ++i)
                    kanal[i] = c0[i] + d1[i] * u + d2[i] * v;
                const float rest = 1 - kanal[0] * (1.0f / 255);
                const std::uint32_t ist = b.px[std::size_t(y * bw + x)];
                EXPECT_EQ(ist >> 24, 255u);
                for (int i = 0; i < 3; ++i) {
                    const int soll = int(kanal[i + 1] + (b0[i] + bd[i] * tl) * rest + 0.5f);
                    const int abweichung = std::abs(int((ist >> (16 - 8 * i)) & 0xff) - soll);
                    groesste = std::max(groesste, abweichung);
                    daneben += abweichung > 0;
                }
            }
        }
        EXPECT_LE(groesste, f.hoechstens) << f.w << "x" << f.h << " s " << f.s;
        EXPECT_LT(daneben, bw * bh * 3 / 5) << f.w << "x" << f.h << " s " << f.s;
    }
}

// Round-capped lines and discs (wide ones are filled inside in runs) cover
// each pixel by its distance to the segment, over a background of every
// opacity: opaque and see-through colours, partly outside the picture.
TEST(KlangRaster, KapselDecktNachAbstand) {
    struct Fall {
        double ax, ay, bx, by, breite, s;
        KlangRaster::Farbe f;
    };
    const KlangRaster::Farbe halb{0.4f, 0.2f, 0.1f, 0.5f}, fast{0.07f, 0.07f, 0.07f, 0.07f};
    const Fall faelle[] = {
        {60.3, 40.7, 60.3, 40.7, 50, 1, weissVoll},   // a wide disc
        {60.3, 40.7, 60.3, 40.7, 50.5, 1, fast},      // the dots' dim colour
        {5.2, 3.1, 5.2, 3.1, 30, 1, halb},            // cut by the corner
        {20.5, 10.25, 140.7, 70.1, 12, 1, halb},      // slanted
        {30, 20, 30, 75, 9, 1, weissVoll},            // upright
        {50.5, 10.2, 50.5, 80, 14, 1, halb},          // upright and wide: its middle rows alike
        {10.2, 70.6, 120.7, 70.6, 2.5, 1, weissVoll}, // level and thin (a bar's cap)
        {15, 40.3, 150, 40.3, 20, 2, halb},           // level, scaled
        {15, 60, 150, 60.5, 20, 2, halb},             // nearly level, scaled
        {100, 10, 60, 70, 2.2, 1, KlangRaster::Farbe{0.6f, 0.3f, 0.1f, 0.75f}}, // thin
    };
    for (const Fall& f : faelle) {
        const int w = int(160 * f.s), h = int(90 * f.s);
        Bild b(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint32_t a = std::uint32_t((x * 7 + y * 3) % 256);
                b.px[std::size_t(y * w + x)] = (a << 24) | ((a / 2) << 16) | ((a / 3) << 8) | (a / 4);
            }
        const std::vector<std::uint32_t> vorher = b.px;
        KlangRaster r = b.raster(f.s);
        r.kapsel(f.ax, f.ay, f.bx, f.by, f.breite, f.f);
        const double ax = f.ax * f.s, ay = f.ay * f.s, bx = f.bx * f.s, by = f.by * f.s;
        const double R = f.breite * f.s / 2 + 0.5;
        const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
        const auto kanal = [](float c) { return int(std::lround(c * 255)); };
        const int fa = kanal(f.f.a), fr = kanal(f.f.r), fg = kanal(f.f.g), fb = kanal(f.f.b);
        int groesste = 0, innen = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double px = x + 0.5 - ax, py = y + 0.5 - ay;
                const double t = l2 > 0 ? std::clamp((px * dx + py * dy) / l2, 0.0, 1.0) : 0.0;
                const double abstand = std::hypot(px - t * dx, py - t * dy);
                const double c = std::clamp(R - abstand, 0.0, 1.0);
                innen += c == 1.0;
                const std::uint32_t alt = vorher[std::size_t(y * w + x)];
                const double rest = 1 - c * fa / 255.0;
                const int soll[4] = {
                    int(std::lround(c * fa + (alt >> 24) * rest)),
                    int(std::lround(c * fr + ((alt >> 16) & 0xff) * rest)),
                    int(std::lround(c * fg + ((alt >> 8) & 0xff) * rest)),
                    int(std::lround(c * fb + (alt & 0xff) * rest)),
                };
                const std::uint32_t ist = b.px[std::size_t(y * w + x)];
                for (int i = 0; i < 4; ++i)
                    groesste = std::max(groesste, std::abs(int((ist >> (24 - 8 * i)) & 0xff) - soll[i]));
            }
        // Integer blending rounds twice: one step at most.
        EXPECT_LE(groesste, 1) << f.ax << " " << f.ay << " " << f.breite;
        EXPECT_GT(innen, 0);
    }
}

// A painter the own drawing cannot write through (clipped here) gets the
// same picture by way of an image of its own.
TEST(KlangRaster, MalerUeberUmwegGleich) {
    testApp();
    KlangDaten d(800000000.0);
    for (int i = 0; i < KlangDaten::n; ++i)
        d.werte[std::size_t(i)] = float(0.3 + 0.6 * i / 39.0);
    for (KlangStil s : {KlangStil::kaleidoskop, KlangStil::sonne, KlangStil::orb, KlangStil::linie}) {
        QImage direkt(320, 200, QImage::Format_ARGB32_Premultiplied), umweg = direkt;
        direkt.fill(Qt::transparent);
        umweg.fill(Qt::transparent);
        {
            QPainter p(&direkt);
            KlangMaler::zeichne(p, QSizeF(320, 200), 800000000.0, d, s, KlangFarbe::neon);
        }
        {
            QPainter p(&umweg);
            p.setClipRect(QRect(0, 0, 320, 200));
            KlangMaler::zeichne(p, QSizeF(320, 200), 800000000.0, d, s, KlangFarbe::neon);
        }
        EXPECT_EQ(direkt, umweg) << rohwert(s);
    }
}

} // namespace
