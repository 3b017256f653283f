#include "main/klangbild/KlangRaster.h"
#include "main/klangbild/KlangDaten.h"
#include "main/klangbild/KlangMaler.h"
#include "tests/klangbild/KlangBildTestHilfe.h"

#include <gtest/gtest.h>

#include <QPainter>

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
