#include "main/klangbild/KlangRaster.h"

#include "main/klangbild/KlangRasterZeilen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <vector>

namespace {

using Farbe = KlangRaster::Farbe;

std::uint32_t packe(Farbe f) {
    const auto k = [](float x) { return std::uint32_t(std::lround(std::clamp(x, 0.0f, 1.0f) * 255)); };
    const std::uint32_t a = k(f.a);
    return (a << 24) | (std::min(k(f.r), a) << 16) | (std::min(k(f.g), a) << 8) | std::min(k(f.b), a);
}

// Source over with the colour at coverage `deck` (0…255).
[[gnu::always_inline]] inline void mische(std::uint32_t& d, std::uint32_t farbe, int deck) {
    const std::uint32_t s = deck >= 255 ? farbe : KlangRaster::mal(farbe, std::uint32_t(deck));
    const std::uint32_t a = s >> 24;
    d = a == 255 ? s : s + KlangRaster::mal(d, 255 - a);
}

// Source over with the colour at full coverage over a run (x1 included).
void fuelle(std::uint32_t* zeile, int x0, int x1, std::uint32_t farbe) {
    const std::uint32_t rest = 255 - (farbe >> 24);
    if (rest == 0) {
        std::fill(zeile + x0, zeile + x1 + 1, farbe);
        return;
    }
    // Four pixels at a time, the same arithmetic as `mal` lane by lane.
    using U = std::uint32_t __attribute__((vector_size(16)));
    const U m = U{} + 0xff00ffu, rund = U{} + 0x800080u, f = U{} + farbe, r = U{} + rest;
    int x = x0;
    for (; x + 3 <= x1; x += 4) {
        U d;
        __builtin_memcpy(&d, zeile + x, sizeof d);
        U t = (d & m) * r;
        t = ((t + ((t >> 8) & m) + rund) >> 8) & m;
        U h = ((d >> 8) & m) * r;
        h = (h + ((h >> 8) & m) + rund) & ~m;
        const U aus = f + (h | t);
        __builtin_memcpy(zeile + x, &aus, sizeof aus);
    }
    for (; x <= x1; ++x)
        zeile[x] = farbe + KlangRaster::mal(zeile[x], rest);
}

[[gnu::always_inline]] inline int deckung(double c) {
    return int(std::clamp(c, 0.0, 1.0) * 255 + 0.5);
}

// A pen narrower than a pixel covers no pixel fully: its coverage is capped at
// its width, so thin strokes keep their weight.
double hoechstens(double halb) {
    return std::min(1.0, 2 * halb);
}

// Pixels whose centre lies in [a, b], clipped to 0…n-1.
[[gnu::always_inline]] inline std::pair<int, int> spalten(double a, double b, int n) {
    return {std::max(0, int(std::ceil(a - 0.5))), std::min(n - 1, int(std::floor(b - 0.5)))};
}

// Extends [lo, hi] by the interval of x where |k·x + m| <= R.
struct Intervall {
    double lo = 1e300, hi = -1e300;
    void dazu(double a, double b) {
        lo = std::min(lo, a);
        hi = std::max(hi, b);
    }
};

// Where a·x + c lies in [u, v] on the x axis; the whole axis when a is 0 and c
// lies inside, nothing when outside.
[[gnu::always_inline]] inline Intervall zwischen(double a, double c, double u, double v) {
    Intervall i;
    if (std::abs(a) < 1e-12) {
        if (c >= u && c <= v) i.dazu(-1e300, 1e300);
        return i;
    }
    const double x1 = (u - c) / a, x2 = (v - c) / a;
    i.dazu(std::min(x1, x2), std::max(x1, x2));
    return i;
}

struct Strecke {
    double ax, ay, dx, dy, l2;
    // Distance of (x, y) to the segment.
    double abstand(double x, double y) const {
        const double px = x - ax, py = y - ay;
        const double t = l2 > 0 ? std::clamp((px * dx + py * dy) / l2, 0.0, 1.0) : 0.0;
        const double ex = px - t * dx, ey = py - t * dy;
        return std::sqrt(ex * ex + ey * ey);
    }
};

} // namespace

KlangRaster::KlangRaster(std::uint32_t* pixel, int breite, int hoehe, std::ptrdiff_t zeile, double s,
                         double dx, double dy)
    : px_(pixel), w_(breite), h_(hoehe), zeile_(zeile), s_(s), dx_(dx), dy_(dy) {}

template <class FarbeInZeile>
void KlangRaster::kapselMit(double ax, double ay, double bx, double by, double breite,
                            FarbeInZeile farbeInZeile) {
    if (breite <= 0) return;
    ax = ax * s_ + dx_, ay = ay * s_ + dy_, bx = bx * s_ + dx_, by = by * s_ + dy_;
    const double halb = breite * s_ / 2, R = halb + 0.5, oben = hoechstens(halb);
    const Strecke st{ax, ay, bx - ax, by - ay, (bx - ax) * (bx - ax) + (by - ay) * (by - ay)};
    const double l = std::sqrt(st.l2);
    // Within this distance of the segment the coverage is whole for certain
    // (a margin for the rounding of either distance formula below); worth a
    // run of its own only for wide shapes.
    const double innen = oben >= 1 && R - 1 >= 3 ? R - 1 - 1e-3 : 0;
    // The capsule is convex: a row of it is one interval, the hull of the two
    // end discs and the band between them; `q` is the capsule's radius.
    const auto reihe = [&](double q, double yc) __attribute__((always_inline)) {
        Intervall i;
        for (const auto& [cx, cy] : {std::pair{ax, ay}, std::pair{bx, by}}) {
            const double e = q * q - (yc - cy) * (yc - cy);
            if (e >= 0) i.dazu(cx - std::sqrt(e), cx + std::sqrt(e));
        }
        if (l > 0) {
            // Across: |(-dy·(x-ax) + dx·(yc-ay))/l| <= q; along: 0 <= d·(p-a) <= l².
            const Intervall k = zwischen(-st.dy / l, (st.dx * (yc - ay) + st.dy * ax) / l, -q, q);
            const Intervall g = zwischen(st.dx, st.dy * (yc - ay) - st.dx * ax, 0, st.l2);
            const double lo = std::max(k.lo, g.lo), hi = std::min(k.hi, g.hi);
            if (lo <= hi) i.dazu(lo, hi);
        }
        return i;
    };
    const int y0 = std::max(0, int(std::floor(std::min(ay, by) - R)));
    const int y1 = std::min(h_ - 1, int(std::ceil(std::max(ay, by) + R)));
    // An upright capsule (a bar) covers every row between its end discs'
    // centres alike: that row's coverage is worked out once and kept.
    const bool senkrecht = ax == bx && l > 0, waagrecht = ay == by && l > 0;
    const auto& kerne = KlangZeilen::kerne();
    constexpr int deckPlatz = 512;
    // How many of n pixels from `von` on the kernel goes through: rounded up
    // to whole groups of four where the row and the coverage array have room
    // (coverage 0 leaves a pixel as it is).
    const auto inVierern = [&](int von, int n) {
        const int rund = (n + 3) & ~3;
        return von + rund <= w_ && rund <= deckPlatz ? rund : n;
    };
    struct Mitte {
        bool da = false;
        int x0 = 0, x1 = -1; // the row's pixels
        int n = 0;           // how many to go through (inVierern)
        std::array<std::uint8_t, deckPlatz> deck{};
    } mitte;
    for (int y = y0; y <= y1; ++y) {
        const double yc = y + 0.5;
        const bool inMitte = senkrecht && yc >= std::min(ay, by) && yc <= std::max(ay, by);
        if (inMitte && mitte.da) {
            const std::uint32_t farbe = farbeInZeile(yc);
            if (farbe == 0) continue;
            kerne.decke(px_ + y * zeile_ + mitte.x0, mitte.deck.data(), mitte.n, farbe);
            continue;
        }
        if (senkrecht && !inMitte) {
            // By an upright segment's cap the row is a chord of its end disc
            // and the nearest point of every pixel is that end.
            const double ey = yc - (yc < std::min(ay, by) ? std::min(ay, by) : std::max(ay, by));
            if (std::abs(ey) > R) continue;
            const double halbe = std::sqrt(R * R - ey * ey);
            const auto [x0, x1] = spalten(ax - halbe, ax + halbe, w_);
            if (x0 > x1) continue;
            const std::uint32_t farbe = farbeInZeile(yc);
            if (farbe == 0) continue;
            std::uint32_t* zeile = px_ + y * zeile_;
            // Each pixel's coverage, then the row in one go (as the middle rows).
            const float ey2 = float(ey * ey), fax = float(ax), fR = float(R), foben = float(oben);
            std::array<std::uint8_t, deckPlatz> deck;
            for (int von = x0; von <= x1; von += deckPlatz) {
                const int n = std::min(x1 - von + 1, deckPlatz);
                for (int i = 0; i < n; ++i) {
                    const float ex = float(von + i) + 0.5f - fax;
                    const float c = std::min(fR - std::sqrt(ex * ex + ey2), foben);
                    deck[std::size_t(i)] = std::uint8_t(std::max(std::min(c, 1.0f), 0.0f) * 255 + 0.5f);
                }
                const int m = inVierern(von, n);
                std::fill(deck.begin() + n, deck.begin() + m, std::uint8_t(0));
                kerne.decke(zeile + von, deck.data(), m, farbe);
            }
            continue;
        }
        const Intervall i = reihe(R, yc);
        if (i.lo > i.hi) continue;
        auto [x0, x1] = spalten(i.lo, i.hi, w_);
        if (x0 > x1) continue;
        const std::uint32_t farbe = farbeInZeile(yc);
        if (farbe == 0) continue;
        std::uint32_t* zeile = px_ + y * zeile_;
        if (waagrecht) {
            // Beside a level segment every pixel of the row lies at the same
            // distance: one run of the colour at that coverage; only the
            // pixels by the caps are worked out one by one.
            const auto [m0, m1] = spalten(std::min(ax, bx), std::max(ax, bx), w_);
            const int d = deckung(std::min(R - std::abs(yc - ay), oben));
            if (m0 <= m1 && m0 >= x0 && m1 <= x1) {
                if (d > 0)
                    fuelle(zeile, m0, m1, d >= 255 ? farbe : KlangRaster::mal(farbe, std::uint32_t(d)));
                for (const auto& [von, bis] : {std::pair{x0, m0 - 1}, std::pair{m1 + 1, x1}})
                    for (int x = von; x <= bis; ++x) {
                        const int e = deckung(std::min(R - st.abstand(x + 0.5, yc), oben));
                        if (e > 0) mische(zeile[x], farbe, e);
                    }
                continue;
            }
        }
        // Where the whole run lies beside the segment (not by a cap), the
        // distance is the line's, which grows linearly along the row.
        const double px0 = x0 + 0.5 - ax, py = yc - ay;
        const double s0 = l > 0 ? (st.dx * px0 + st.dy * py) / st.l2 : -1;
        const double s1 = l > 0 ? s0 + st.dx * (x1 - x0) / st.l2 : -1;
        const bool daneben = std::min(s0, s1) >= 0 && std::max(s0, s1) <= 1;
        const float e0 = daneben ? float((st.dx * py - st.dy * px0) / l) : 0,
                    de = daneben ? float(-st.dy / l) : 0;
        const float fR = float(R), foben = float(oben);
        const bool merken = inMitte && daneben && x1 - x0 < deckPlatz;
        if (merken) mitte = {true, x0, x1, inVierern(x0, x1 - x0 + 1), {}};
        const auto rand = [&](int von, int bis) __attribute__((always_inline)) {
            if (daneben) {
                for (int x = von; x <= bis; ++x) {
                    const float c = std::min(fR - std::abs(e0 + de * float(x - x0)), foben);
                    const int d = c > 0 ? int(std::min(c, 1.0f) * 255 + 0.5f) : 0;
                    if (merken) mitte.deck[std::size_t(x - x0)] = std::uint8_t(d);
                    if (d > 0) mische(zeile[x], farbe, d);
                }
                return;
            }
            for (int x = von; x <= bis; ++x) {
                const int d = deckung(std::min(R - st.abstand(x + 0.5, yc), oben));
                if (d > 0) mische(zeile[x], farbe, d);
            }
        };
        // Pixels a little more than a pixel inside the edge are covered
        // fully: one run of the plain colour, the soft edges on either side.
        if (innen > 0) {
            const Intervall k = reihe(innen, yc);
            if (k.lo <= k.hi) {
                const auto [k0, k1] = spalten(k.lo, k.hi, w_);
                if (k0 <= k1 && k0 >= x0 && k1 <= x1) {
                    if (merken) std::fill_n(mitte.deck.begin() + (k0 - x0), k1 - k0 + 1, std::uint8_t(255));
                    rand(x0, k0 - 1);
                    fuelle(zeile, k0, k1, farbe);
                    rand(k1 + 1, x1);
                    continue;
                }
            }
        }
        rand(x0, x1);
    }
}

void KlangRaster::kapsel(double ax, double ay, double bx, double by, double breite, Farbe f) {
    const std::uint32_t farbe = packe(f);
    if (farbe == 0) return;
    kapselMit(ax, ay, bx, by, breite, [farbe](double) { return farbe; });
}

void KlangRaster::kapsel(double ax, double ay, double bx, double by, double breite, Farbe oben, Farbe unten,
                         double y0, double y1) {
    // Premultiplied, as the colour of a row; padded beyond both ends.
    const double a = y0 * s_ + dy_, b = y1 * s_ + dy_;
    const double k = b - a > 1e-12 ? 1 / (b - a) : 0;
    // Components 0…255 in the order b, g, r, a (as they lie in a pixel).
    using V = float __attribute__((vector_size(16)));
    using I = int __attribute__((vector_size(16)));
    const auto teile = [](Farbe f) {
        const float al = std::clamp(f.a, 0.0f, 1.0f);
        return V{std::min(f.b, al), std::min(f.g, al), std::min(f.r, al), al} * 255;
    };
    const V o = teile(oben), d = teile(unten) - o;
    const float fa = float(a), fk = float(k), fb = float(b);
    kapselMit(
        ax, ay, bx, by, breite, [&](double yc) __attribute__((always_inline)) {
            const float y = float(yc);
            const float t = fk > 0 ? std::min(std::max((y - fa) * fk, 0.0f), 1.0f) : float(y >= fb);
            const V c = o + d * t;
            const I k = __builtin_convertvector(c + 0.5f, I);
            // Premultiplied: no component above the opacity.
            const I al = I{} + k[3];
            const I z = k < al ? k : al;
            return std::uint32_t(z[0]) | std::uint32_t(z[1]) << 8 | std::uint32_t(z[2]) << 16 |
                   std::uint32_t(k[3]) << 24;
        });
}

void KlangRaster::ring(double cx, double cy, double r, double breite, Farbe f) {
    const std::uint32_t farbe = packe(f);
    if (farbe == 0 || breite <= 0) return;
    cx = cx * s_ + dx_, cy = cy * s_ + dy_, r *= s_;
    const double halb = breite * s_ / 2, oben = hoechstens(halb);
    const double ra = r + halb + 0.5, ri = r - halb - 0.5;
    const int y0 = std::max(0, int(std::floor(cy - ra))), y1 = std::min(h_ - 1, int(std::ceil(cy + ra)));
    for (int y = y0; y <= y1; ++y) {
        const double yc = y + 0.5, dy = yc - cy;
        if (std::abs(dy) > ra) continue;
        const double xa = std::sqrt(ra * ra - dy * dy);
        const double xi = ri > std::abs(dy) ? std::sqrt(ri * ri - dy * dy) : -1;
        std::uint32_t* zeile = px_ + y * zeile_;
        const auto strecke = [&](double a, double b) {
            const auto [x0, x1] = spalten(a, b, w_);
            for (int x = x0; x <= x1; ++x) {
                const double dx = x + 0.5 - cx;
                const int d =
                    deckung(std::min(halb + 0.5 - std::abs(std::sqrt(dx * dx + dy * dy) - r), oben));
                if (d > 0) mische(zeile[x], farbe, d);
            }
        };
        if (xi < 0) {
            strecke(cx - xa, cx + xa);
        } else {
            strecke(cx - xa, cx - xi);
            strecke(cx + xi, cx + xa);
        }
    }
}

namespace {

// The gradient's three colours as 0…255 premultiplied components: colour 0 and
// the steps to colour 1 and on to colour 2, in the order a, r, g, b.
KlangZeilen::Stufen stufen(const KlangRaster::Verlauf& v) {
    const auto k = [](const Farbe& f, int i) {
        return 255 * (i == 0 ? f.a : i == 1 ? f.r : i == 2 ? f.g : f.b);
    };
    KlangZeilen::Stufen s{};
    for (int i = 0; i < 4; ++i) {
        s.c0[i] = k(v[0], i);
        s.d1[i] = k(v[1], i) - s.c0[i];
        s.d2[i] = k(v[2], i) - k(v[1], i);
    }
    return s;
}

std::uint32_t packeKomponenten(float a, float r, float g, float b) {
    const auto k = [](float x) { return std::uint32_t(std::clamp(x, 0.0f, 255.0f) + 0.5f); };
    return (k(a) << 24) | (k(r) << 16) | (k(g) << 8) | k(b);
}

} // namespace

void KlangRaster::radial(double gx, double gy, double r0, double r1, const Verlauf& v, double sx, double sy,
                         double sr) {
    if (sr <= 0) return;
    gx = gx * s_ + dx_, gy = gy * s_ + dy_, r0 *= s_, r1 *= s_;
    sx = sx * s_ + dx_, sy = sy * s_ + dy_, sr *= s_;
    const KlangZeilen::Stufen st = stufen(v);
    // t = (distance - r0) / (r1 - r0); a gradient of no width jumps at r0.
    const float inv = r1 - r0 > 1e-9 ? float(1 / (r1 - r0)) : 1e9f;
    const double ra = sr + 0.5;
    const int y0 = std::max(0, int(std::floor(sy - ra))), y1 = std::min(h_ - 1, int(std::ceil(sy + ra)));
    const auto& kerne = KlangZeilen::kerne();
    for (int y = y0; y <= y1; ++y) {
        const double yc = y + 0.5, dy = yc - sy;
        if (std::abs(dy) > ra) continue;
        const double xa = std::sqrt(ra * ra - dy * dy);
        const auto [x0, x1] = spalten(sx - xa, sx + xa, w_);
        if (x0 > x1) continue;
        const KlangZeilen::Radial zeile{
            float(gx), float((yc - gy) * (yc - gy)), float(r0), inv, float(sx), float(dy * dy), float(ra),
            st};
        kerne.radial(px_ + y * zeile_, x0, x1, zeile);
    }
}

void KlangRaster::grund(double w, double h, Farbe von, Farbe bis, const Glanz& glanz) {
    // Linear: t = ((p - start)·(end - start)) / |end - start|², start at the
    // origin. The glow's colour at its t is laid over it.
    const double ex = w * s_, ey = h * s_, l2 = ex * ex + ey * ey;
    if (l2 <= 0 || w_ <= 0 || h_ <= 0) return;
    const double r0 = glanz.r0 * s_, r1 = glanz.r1 * s_;
    // A wide glow changes slowly from pixel to pixel: it is worked out on a
    // grid of every fourth pixel and brought up bilinearly, within a step of
    // the exact colour; a narrow one, pixel by pixel. The kernel's pixel
    // centre j + 0.5 stands for k·(j + 0.5) - o in pixels.
    const bool grob = r1 - r0 >= 128;
    const float k = grob ? 4 : 1, o = grob ? 2 : 0;
    const float kx = float(ex / l2), ky = float(ey / l2);
    const float gy = float(glanz.y * s_ + dy_);
    KlangZeilen::Grund z{k * kx,
                         0,
                         (float(dx_) + o) / k,
                         {255 * von.r, 255 * von.g, 255 * von.b},
                         {255 * (bis.r - von.r), 255 * (bis.g - von.g), 255 * (bis.b - von.b)},
                         (float(glanz.x * s_ + dx_) + o) / k,
                         0,
                         float(r0) / k,
                         k * (r1 - r0 > 1e-9 ? float(1 / (r1 - r0)) : 1e9f),
                         float(std::max(r1, r0)) / k,
                         stufen(glanz.verlauf)};
    const auto& kerne = KlangZeilen::kerne();
    // Row i of the kernel's pixels, n of them.
    const auto zeile = [&](int i, std::uint32_t* aus, int n) {
        const float y = k * (float(i) + 0.5f) - o;
        z.ty = (y - float(dy_)) * ky;
        z.gdy2 = (y - gy) * (y - gy) / (k * k);
        kerne.grund(aus, n, z);
    };
    if (!grob) {
        for (int y = 0; y < h_; ++y)
            zeile(y, px_ + y * zeile_, w_);
        return;
    }
    const int nx = ((w_ - 1) >> 2) + 2;
    std::vector<std::uint32_t> gitter(static_cast<std::size_t>(nx));
    std::vector<std::uint16_t> breit(8 * static_cast<std::size_t>(w_));
    std::uint16_t *oben = breit.data(), *unten = oben + 4 * std::size_t(w_);
    // Grid row i, spread over the width.
    const auto gitterZeile = [&](int i, std::uint16_t* aus) {
        zeile(i, gitter.data(), nx);
        kerne.breit(gitter.data(), aus, w_);
    };
    gitterZeile(0, oben);
    gitterZeile(1, unten);
    for (int y = 0; y < h_; ++y) {
        if (y > 0 && (y & 3) == 0) {
            std::swap(oben, unten);
            gitterZeile((y >> 2) + 1, unten);
        }
        kerne.mische(oben, unten, 2 * (y & 3) + 1, px_ + y * zeile_, w_);
    }
}

template <class FarbeBei>
void KlangRaster::zugMit(std::span<const Punkt> punkte, double breite, FarbeBei farbeBei) {
    const std::size_t n = punkte.size();
    if (n < 2 || breite <= 0) return;
    const double halb = breite * s_ / 2, R = halb + 0.5, oben = hoechstens(halb);
    // Each pixel takes the coverage of its nearest segment, so the joins are
    // not drawn twice.
    auto geraet = [&](std::size_t i) { return Punkt{punkte[i].x * s_ + dx_, punkte[i].y * s_ + dy_}; };
    const auto [x0, x1] = spalten(geraet(0).x - R, geraet(n - 1).x + R, w_);
    std::size_t erste = 0;
    for (int x = x0; x <= x1; ++x) {
        const double xc = x + 0.5;
        while (erste + 2 < n && geraet(erste + 1).x < xc - R)
            ++erste;
        Strecke nah[8];
        int anzahl = 0;
        double ylo = 1e300, yhi = -1e300;
        for (std::size_t i = erste; i + 1 < n && anzahl < 8; ++i) {
            const Punkt a = geraet(i), b = geraet(i + 1);
            if (a.x > xc + R) break;
            if (b.x < xc - R) continue;
            nah[anzahl++] = Strecke{a.x, a.y, b.x - a.x, b.y - a.y,
                                    (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y)};
            // The segment's height over the column's reach, widened by R below.
            const double dx = b.x - a.x;
            if (dx > 1e-12) {
                const auto hoehe = [&](double xx) {
                    return a.y + (b.y - a.y) * std::clamp((xx - a.x) / dx, 0.0, 1.0);
                };
                const double h1 = hoehe(xc - R), h2 = hoehe(xc + R);
                ylo = std::min({ylo, h1, h2});
                yhi = std::max({yhi, h1, h2});
            } else {
                ylo = std::min({ylo, a.y, b.y});
                yhi = std::max({yhi, a.y, b.y});
            }
        }
        if (anzahl == 0) continue;
        const auto [y0, y1] = spalten(ylo - R, yhi + R, h_);
        const std::uint32_t farbe = farbeBei(xc);
        for (int y = y0; y <= y1; ++y) {
            double d = 1e300;
            for (int k = 0; k < anzahl; ++k)
                d = std::min(d, nah[k].abstand(xc, y + 0.5));
            const int c = deckung(std::min(R - d, oben));
            if (c > 0) mische(px_[y * zeile_ + x], farbe, c);
        }
    }
}

void KlangRaster::zug(std::span<const Punkt> punkte, double breite, double w, const Verlauf& v) {
    const KlangZeilen::Stufen st = stufen(v);
    const double k = w > 0 ? 1 / (w * s_) : 0;
    zugMit(punkte, breite, [&](double xc) {
        const float t = float(std::clamp((xc - dx_) * k, 0.0, 1.0));
        const float u = std::min(2 * t, 1.0f), w2 = std::max(2 * t - 1, 0.0f);
        float c[4];
        for (int i = 0; i < 4; ++i)
            c[i] = st.c0[i] + st.d1[i] * u + st.d2[i] * w2;
        return packeKomponenten(c[0], std::min(c[1], c[0]), std::min(c[2], c[0]), std::min(c[3], c[0]));
    });
}

void KlangRaster::zug(std::span<const Punkt> punkte, double breite, Farbe f) {
    const std::uint32_t farbe = packe(f);
    if (farbe == 0) return;
    zugMit(punkte, breite, [farbe](double) { return farbe; });
}

void KlangRaster::band(std::span<const Punkt> oben, double cy, double w, const Verlauf& fuellung,
                       double strich, Farbe strichFarbe) {
    const std::size_t n = oben.size();
    if (n < 2) return;
    const std::uint32_t stift = packe(strichFarbe);
    const double halb = strich * s_ / 2, R = halb + 0.5, hoch = hoechstens(halb);
    const KlangZeilen::Stufen st = stufen(fuellung);
    const double k = w > 0 ? 1 / (w * s_) : 0;
    const double links = oben[0].x * s_ + dx_, rechts = oben[n - 1].x * s_ + dx_, mitte = cy * s_ + dy_;
    const auto [x0, x1] = spalten(links - R, rechts + R, w_);
    std::size_t i = 0;
    for (int x = x0; x <= x1; ++x) {
        const double xc = x + 0.5;
        // The curve's height and slope at this column (clamped to its ends).
        const double xp = std::clamp((xc - dx_) / s_, oben[0].x, oben[n - 1].x);
        while (i + 2 < n && oben[i + 1].x < xp)
            ++i;
        const Punkt a = oben[i], b = oben[i + 1];
        const double dx = b.x - a.x, dy = b.y - a.y;
        double y = a.y, steigung = 0;
        if (dx > 1e-12) {
            // x(t) = a.x + dx·(1.5t - 1.5t² + t³), y(t) = a.y + dy·(3t² - 2t³).
            const double ziel = (xp - a.x) / dx;
            double t = ziel;
            for (int schritt = 0; schritt < 4; ++schritt) {
                const double f = 1.5 * t - 1.5 * t * t + t * t * t - ziel;
                t = std::clamp(t - f / (1.5 - 3 * t + 3 * t * t), 0.0, 1.0);
            }
            y = a.y + dy * (3 * t * t - 2 * t * t * t);
            steigung = dy * 6 * t * (1 - t) / (dx * (1.5 - 3 * t + 3 * t * t));
        }
        // Signed distances to the two edges, the curve taken as straight over
        // a pixel; the band's half-height in pixels.
        const double yo = y * s_ + dy_, halbHoehe = std::abs(mitte - yo);
        const double kehr = 1 / std::sqrt(1 + steigung * steigung);
        const double ende = std::min(xc - links, rechts - xc); // > 0 inside
        const auto [y0, y1] = spalten(mitte - halbHoehe - R - 1, mitte + halbHoehe + R + 1, h_);
        const float t = float(std::clamp((xc - dx_) * k, 0.0, 1.0));
        const float u = std::min(2 * t, 1.0f), v = std::max(2 * t - 1, 0.0f);
        float c[4];
        for (int j = 0; j < 4; ++j)
            c[j] = st.c0[j] + st.d1[j] * u + st.d2[j] * v;
        const std::uint32_t farbe = packeKomponenten(c[0], c[1], c[2], c[3]);
        const auto rand = [&](int von, int bis) __attribute__((always_inline)) {
            for (int yy = von; yy <= bis; ++yy) {
                const double innen = (halbHoehe - std::abs(yy + 0.5 - mitte)) * kehr; // > 0 inside
                std::uint32_t& ziel = px_[yy * zeile_ + x];
                const int f = deckung(std::min(innen, ende) + 0.5);
                if (f > 0) mische(ziel, farbe, f);
                double s = R - std::abs(innen);
                if (innen > -R) s = std::max(s, R - std::abs(ende)); // the closing lines at both ends
                const int d = deckung(std::min(s, hoch));
                if (d > 0 && stift) mische(ziel, stift, d);
            }
        };
        // Well inside the band and away from its ends the fill covers fully
        // and the outline not at all: the plain colour, row after row.
        const double tief = std::max(R, 0.5) + 1e-6;
        const double weite = halbHoehe - (tief + 1e-6) / kehr;
        if (ende >= tief && weite > 0) {
            const int i0 = std::max(y0, int(std::ceil(mitte - weite - 0.5)));
            const int i1 = std::min(y1, int(std::floor(mitte + weite - 0.5)));
            if (i0 <= i1) {
                rand(y0, i0 - 1);
                const std::uint32_t rest = 255 - (farbe >> 24);
                for (int yy = i0; yy <= i1; ++yy) {
                    std::uint32_t& ziel = px_[yy * zeile_ + x];
                    ziel = rest == 0 ? farbe : farbe + KlangRaster::mal(ziel, rest);
                }
                rand(i1 + 1, y1);
                continue;
            }
        }
        rand(y0, y1);
    }
}
