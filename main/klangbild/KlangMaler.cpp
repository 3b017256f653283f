/*
 * Paints one frame of the visualiser into an image. male() lays the background first, either a
 * glow or the user's picture moved and tinted with the music, then the chosen style over it, and
 * cuts the rounded corners last, once the painter has ended. Most styles draw through mitRaster(),
 * which hands them a raster over the target's own pixels when the painter's state allows it and
 * over a separate image otherwise. The scaled picture, its smaller copy and the corner mask are
 * kept between frames and rebuilt when their size or source changes, so one KlangMaler works best
 * when it serves one canvas.
 */
#include "main/klangbild/KlangMaler.h"

#include "main/klangbild/KlangDaten.h"
#include "main/klangbild/KlangRaster.h"
#include "main/klangbild/KlangRasterZeilen.h"
#include "main/panel/SZeichnung.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <numbers>
#include <optional>

namespace {

constexpr double pi = std::numbers::pi;

QColor farbe(KlangFarbe f, double x, double deckkraft = 1) {
    const KlangRGB c = palette(f, x);
    return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(std::clamp(deckkraft, 0.0, 1.0)));
}

// The same colour, premultiplied, for the own drawing.
KlangRaster::Farbe roh(KlangFarbe f, double x, double deckkraft = 1) {
    const KlangRGB c = palette(f, x);
    const float a = float(std::clamp(deckkraft, 0.0, 1.0));
    return {float(c.r) * a, float(c.g) * a, float(c.b) * a, a};
}

KlangRaster::Farbe rohWeiss(double deckkraft) {
    const float a = float(std::clamp(deckkraft, 0.0, 1.0));
    return {a, a, a, a};
}

// Clear: premultiplied, every clear colour is the same.
constexpr KlangRaster::Farbe rohKlar{};

// Draws straight into the painter's image where it allows (premultiplied
// ARGB32, no clip, a plain scale, source over at full opacity); otherwise into
// a transparent image of the picture's size that the painter then draws.
template <class F> void mitRaster(QPainter& p, double w, double h, F zeichnen) {
    QPaintDevice* geraet = p.device();
    const QTransform m = p.deviceTransform();
    // Writing to the pixels bypasses the painter, so clip, opacity and composition mode have to be
    // neutral, and the scale has to be equal on both axes because the raster takes just one
    // factor. The device transform already includes the device pixel ratio, so the styles can go
    // on computing in points.
    if (geraet && geraet->devType() == QInternal::Image && !p.hasClipping() && p.opacity() == 1.0 &&
        p.compositionMode() == QPainter::CompositionMode_SourceOver && m.type() <= QTransform::TxScale &&
        m.m11() == m.m22() && m.m11() > 0) {
        auto* bild = static_cast<QImage*>(geraet);
        if (bild->format() == QImage::Format_ARGB32_Premultiplied) {
            KlangRaster r(reinterpret_cast<std::uint32_t*>(bild->bits()), bild->width(), bild->height(),
                          bild->bytesPerLine() / 4, m.m11(), m.dx(), m.dy());
            zeichnen(r);
            return;
        }
    }
    const double dpr = geraet ? geraet->devicePixelRatioF() : 1.0;
    // Rounded up so that a fractional size still covers its last pixel: 100.3 points at ratio 2
    // give 201 pixels. The ratio is set on the image after the drawing, and drawImage() then
    // brings it back to points.
    QImage neben(QSize(int(std::ceil(w * dpr)), int(std::ceil(h * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    if (neben.isNull()) return;
    neben.fill(Qt::transparent);
    KlangRaster r(reinterpret_cast<std::uint32_t*>(neben.bits()), neben.width(), neben.height(),
                  neben.bytesPerLine() / 4, dpr);
    zeichnen(r);
    neben.setDevicePixelRatio(dpr);
    p.drawImage(QPointF(0, 0), neben);
}

QPointF aufKreis(double cx, double cy, double r, double a) {
    return {cx + r * std::cos(a), cy + r * std::sin(a)};
}

int ganz(double x) {
    return static_cast<int>(x);
}

float wert(const KlangDaten& d, int i) {
    return d.werte[std::clamp(i, 0, KlangDaten::n - 1)];
}

// ---- the twelve styles --------------------------------------------------------

void balken(QPainter& p, double w, double h, const KlangDaten& d, KlangFarbe f) {
    const double g = std::max(0.004 * w, 2.0);
    // 40 bars and 39 gaps share 94 % of the width: w = 1000 gives g = 4 and bw = (940 − 156) / 40
    // = 19.6. The gap does not shrink below 2 points, so at a width of about 83 or less nothing is
    // left for the bars and the style draws nothing.
    const double bw = (0.94 * w - 39 * g) / 40;
    if (bw <= 0) return;
    const double x0 = 0.03 * w, yb = 0.92 * h, hm = 0.8 * h;
    mitRaster(p, w, h, [&](KlangRaster& r) {
        for (int i = 0; i < 40; ++i) {
            const double x = x0 + i * (bw + g);
            const double H = std::max(double(d.werte[i]) * hm, 3.0);
            const double y = yb - H;
            // Rounded fully (corner radius bw/2): a capsule along its longer
            // side, full colour at the top, half clear at the baseline.
            const KlangRaster::Farbe oben = roh(f, i / 39.0), unten = roh(f, i / 39.0, 0.5);
            if (H >= bw)
                r.kapsel(x + bw / 2, y + bw / 2, x + bw / 2, yb - bw / 2, bw, oben, unten, y, yb);
            else
                r.kapsel(x + H / 2, y + H / 2, x + bw - H / 2, y + H / 2, H, oben, unten, y, yb);
            // The cap, 2.5 high: its corners of radius 1 drawn as round ends.
            const double yk = yb - double(d.spitzen[i]) * hm - 5 + 1.25;
            r.kapsel(x + 1.25, yk, x + bw - 1.25, yk, 2.5, rohWeiss(0.85));
        }
    });
}

void spiegel(QPainter& p, double w, double h, const KlangDaten& d, KlangFarbe f) {
    const double g = std::max(0.004 * w, 2.0);
    const double bw = (0.94 * w - 39 * g) / 40;
    if (bw <= 0) return;
    const double x0 = 0.03 * w, cy = h / 2;
    mitRaster(p, w, h, [&](KlangRaster& r) {
        for (int i = 0; i < 40; ++i) {
            const double x = x0 + i * (bw + g);
            const double e = std::max(double(d.werte[i]) * 0.42 * h, 3.0);
            // A bar rounded fully at both ends: a capsule along its longer side.
            const KlangRaster::Farbe c = roh(f, std::min(i / 39.0, 1.0), 0.9);
            if (2 * e >= bw)
                r.kapsel(x + bw / 2, cy - e + bw / 2, x + bw / 2, cy + e - bw / 2, bw, c);
            else
                r.kapsel(x + e, cy, x + bw - e, cy, 2 * e, c);
        }
    });
}

void welle(QPainter& p, double w, double h, const KlangDaten& d, KlangFarbe f) {
    const double A = 0.42 * h, cy = h / 2;
    std::array<KlangRaster::Punkt, 40> oben;
    for (int i = 0; i < 40; ++i)
        oben[std::size_t(i)] = {i * w / 39, cy - (d.werte[std::size_t(i)] * A + 2)};
    mitRaster(p, w, h, [&](KlangRaster& r) {
        r.band(oben, cy, w, {roh(f, 0), roh(f, 0.5), roh(f, 1)}, 1.5, rohWeiss(0.55));
    });
}

void linie(QPainter& p, double w, double h, const KlangDaten& d, KlangFarbe f) {
    const double cy = h / 2;
    const KlangRaster::Verlauf verlauf{roh(f, 0), roh(f, 0.5), roh(f, 1)};
    mitRaster(p, w, h, [&](KlangRaster& r) {
        for (int L = 0; L < 3; ++L) {
            std::array<KlangRaster::Punkt, 121> pfad;
            for (int k = 0; k <= 120; ++k) {
                const double fr = k / 120.0;
                // The level is picked in steps, not interpolated: k = 60 reads bar 19. The cosine
                // factor below lies between 0 and 1 and pinches the strand in places, while the
                // sine runs along with the phase; L shifts both, so the three strands separate.
                // The 3 points in amp keep them moving slightly in silence.
                const double val = wert(d, std::min(ganz(39 * fr), 39));
                const double amp = val * 0.4 * h + 3;
                const double y =
                    cy + (0.5 * std::cos(4 * fr + L) + 0.5) * std::sin(18 * fr + 3 * d.phase + 0.9 * L) * amp;
                pfad[std::size_t(k)] = {fr * w, y};
            }
            r.zug(pfad, 3.2 - L, w, verlauf);
            if (L == 0) r.zug(pfad, 7, rohWeiss(0.25));
        }
    });
}

void kranz(QPainter& p, double w, double h, const KlangDaten& d, KlangFarbe f) {
    const double cx = w / 2, cy = h / 2, m = std::min(w, h);
    const double r0 = (0.2 + 0.05 * d.bass) * m;
    const double lw = std::max(0.007 * w, 2.0);
    mitRaster(p, w, h, [&](KlangRaster& r) {
        for (int i = 0; i < 72; ++i) {
            // u runs from 0 to just under 2 over the circle and s folds it at 1, which mirrors the
            // bars left and right: rays 18 and 54 both give s = 0.5 and bar 19. Before the phase
            // turns the wreath, ray 36 shows bar 0 at the bottom and ray 0 shows bar 39 at the
            // top.
            const double u = i / 36.0, s = std::abs(u - 1);
            const double val = wert(d, std::min(ganz(39 * s), 39));
            const double laenge = val * 0.28 * m + 3;
            const double a = u * pi - pi / 2 + 0.12 * d.phase;
            const QPointF von = aufKreis(cx, cy, r0, a), bis = aufKreis(cx, cy, r0 + laenge, a);
            r.kapsel(von.x(), von.y(), bis.x(), bis.y(), lw, roh(f, s));
        }
        r.ring(cx, cy, r0 - 2, 2, rohWeiss(0.25 + 0.5 * d.beat));
    });
}

void orb(QPainter& p, double w, double h, double t, const KlangDaten& d, KlangFarbe f) {
    const double cx = w / 2, cy = h / 2, m = std::min(w, h);
    const double R = (0.15 + 0.16 * d.bass + 0.05 * d.beat) * m;
    mitRaster(p, w, h, [&](KlangRaster& r) {
        for (double einsatz : d.ringe) {
            // A ring lives 1.6 s, the same span after which KlangDaten drops it, so it has faded
            // out when it disappears; t has to come from the clock that stamped the onsets.
            // Halfway, at 0.8 s, the ring is 0.25 · m outside the orb, 2 points wide and at
            // opacity 0.35.
            const double g = std::clamp((t - einsatz) / 1.6, 0.0, 1.0);
            r.ring(cx, cy, R + 0.5 * m * g, 0.5 + 3 * (1 - g), roh(f, 0.7, 0.7 * (1 - g)));
        }
        if (R <= 0) return;
        r.radial(cx, cy, 0.3 * R, 1.9 * R, {roh(f, 0.15, 0.5), roh(f, 0.85, 0.18), rohKlar}, cx, cy, 1.9 * R);
        const double lx = cx - 0.3 * R, ly = cy - 0.3 * R;
        r.radial(lx, ly, 1, 1.2 * R, {rohWeiss(0.95), roh(f, 0.2), roh(f, 0.8)}, cx, cy, R);
    });
}

void ringe(QPainter& p, double w, double h, const KlangDaten& d, KlangFarbe f) {
    const double cx = w / 2, cy = h / 2, m = std::min(w, h);
    mitRaster(p, w, h, [&](KlangRaster& raster) {
        for (int k = 0; k < 7; ++k) {
            const double val = wert(d, std::min(5 * k, 39));
            // The swell of at most 0.05 · m stays below the spacing of 0.065 · m, so a loud ring's
            // centre line does not reach its quiet outer neighbour.
            const double r = (0.1 + 0.065 * k) * m + 0.05 * m * val;
            raster.ring(cx, cy, r, 2 + 9 * val, roh(f, std::min(k / 6.0, 1.0), 0.35 + 0.65 * val));
        }
    });
}

void punkte(QPainter& p, double w, double h, const KlangDaten& d, KlangFarbe f) {
    const double ch = 0.8 * h / 12, cw = 0.94 * w / 26;
    const double dr = 0.36 * std::min(ch, cw);
    const double x0 = 0.03 * w, yb = 0.9 * h;
    const KlangRaster::Farbe aus = rohWeiss(0.07);
    mitRaster(p, w, h, [&](KlangRaster& r) {
        for (int j = 0; j < 26; ++j) {
            // 26 columns over 40 bars by integer division: columns 0, 1 and 2 read bars 0, 1 and
            // 3, and column 25 reads bar 38, so some bars are not shown.
            const double val = d.werte[40 * j / 26];
            const int an = ganz(12 * val + 0.5);
            const double x = x0 + (j + 0.5) * cw;
            for (int k = 0; k < 12; ++k) {
                const double y = yb - (k + 0.5) * ch;
                r.kapsel(x, y, x, y, 2 * dr, k < an ? roh(f, std::min(k / 12.0, 1.0)) : aus);
            }
        }
    });
}

void partikel(QPainter& p, double w, double h, const KlangDaten& d, KlangFarbe f) {
    p.setPen(Qt::NoPen);
    for (const Teil& s : d.teile) {
        const double q = std::clamp(double(s.t), 0.0, 1.0);
        // A spark shrinks to 40 % of its radius while it fades: leben 0.5 gives the factor 0.7.
        const double rho = s.groesse * (0.6 * s.leben + 0.4);
        p.setBrush(farbe(f, q, std::max(double(s.leben), 0.0)));
        p.drawEllipse(QRectF(s.x * w - rho, s.y * h - rho, 2 * rho, 2 * rho));
    }
}

void sonne(QPainter& p, double w, double h, const KlangDaten& d, KlangFarbe f) {
    const double cx = w / 2, cy = h / 2, m = std::min(w, h);
    const double R = (0.14 + 0.05 * d.bass) * m;
    mitRaster(p, w, h, [&](KlangRaster& r) {
        for (int i = 0; i < 90; ++i) {
            // Folded as in kranz(), here with 90 rays: without the phase bar 0 points left and bar
            // 39 right. The disc is drawn after the rays, over their round inner ends.
            const double u = i / 45.0, s = std::abs(u - 1);
            const double val = wert(d, std::min(ganz(39 * s), 39));
            const double laenge = 0.34 * m * val + 0.03 * m;
            const double a = u * pi + 0.25 * d.phase;
            const QPointF von = aufKreis(cx, cy, R, a), bis = aufKreis(cx, cy, R + laenge, a);
            r.kapsel(von.x(), von.y(), bis.x(), bis.y(), 0.012 * m, roh(f, s, 0.85));
        }
        if (R <= 0) return;
        r.radial(cx, cy, 1, R, {rohWeiss(1), roh(f, 0.1), roh(f, 0.3, 0.7)}, cx, cy, R);
    });
}

void kaleidoskop(QPainter& p, double w, double h, const KlangDaten& d, KlangFarbe f) {
    const double cx = w / 2, cy = h / 2, m = std::min(w, h);
    mitRaster(p, w, h, [&](KlangRaster& r) {
        for (int k = 0; k < 6; ++k) {
            const double b = 2 * pi * k / 6;
            for (int j = 0; j < 20; ++j) {
                const double val = d.werte[2 * j];
                const double r1 = 0.05 * m + 0.012 * m * j;
                const double r2 = r1 + 0.4 * m * val + 2;
                // Six arms of 20 rays, each ray leaning 0.05 further than the last and reading
                // every second bar. Drawing a ray at a and again at −a mirrors the figure about
                // the horizontal axis, so with a growing phase the two sets turn against each
                // other.
                const double a = b + 0.05 * j + 0.2 * d.phase;
                const KlangRaster::Farbe c = roh(f, std::min(j / 19.0, 1.0), 0.75);
                for (double sigma : {1.0, -1.0}) {
                    const QPointF von = aufKreis(cx, cy, r1, sigma * a),
                                  bis = aufKreis(cx, cy, r2, sigma * a);
                    r.kapsel(von.x(), von.y(), bis.x(), bis.y(), 2.2, c);
                }
            }
        }
    });
}

} // namespace

// ---- frame ----------------------------------------------------------------------

void KlangMaler::male(QImage& ziel, double t, const KlangDaten& d, const KlangBildWahl& w) {
    if (!w.bild.isNull()) ziel.fill(Qt::transparent); // the gradient covers every pixel itself
    const double dpr = ziel.devicePixelRatio();
    const QSizeF g(ziel.width() / dpr, ziel.height() / dpr);
    if (g.isEmpty()) return;
    QPainter p(&ziel);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (w.bild.isNull())
        verlauf(p, g, d, w.farbe);
    else
        bildHintergrund(p, g, t, d, w);
    p.save();
    zeichne(p, g, t, d, w.stil, w.farbe);
    p.restore();
    // Ended before the corners are cut, because eckenAbziehen() writes to the pixels directly.
    p.end();
    if (w.abgerundet > 0) eckenAbziehen(ziel, w.abgerundet);
}

void KlangMaler::eckenAbziehen(QImage& ziel, double radius) {
    // Round the corners: take away what lies outside, with soft edges. What
    // stays of each pixel depends only on the size, so the corners are cut
    // once by Qt and kept as runs of pixels.
    const double dpr = ziel.devicePixelRatio();
    if (ecken_.pixel != ziel.size() || ecken_.dpr != dpr || ecken_.radius != radius) {
        ecken_ = {ziel.size(), dpr, radius, {}, {}};
        QImage maske(ziel.size(), QImage::Format_ARGB32_Premultiplied);
        maske.fill(Qt::white);
        maske.setDevicePixelRatio(dpr);
        const QSizeF g(ziel.width() / dpr, ziel.height() / dpr);
        QPainterPath aussen;
        // With the odd-even rule the rectangle and the rounded shape inside it cancel out, leaving
        // just the area between them to be filled. Destination-out then removes that area from the
        // white mask, so a mask pixel's alpha is the share of the picture that stays there.
        aussen.addRect(QRectF(QPointF(0, 0), g));
        aussen.addPath(sKontinuierlich(QRectF(QPointF(0, 0), g), radius));
        aussen.setFillRule(Qt::OddEvenFill);
        QPainter p(&maske);
        p.setRenderHint(QPainter::Antialiasing);
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        p.fillPath(aussen, Qt::black);
        p.end();
        for (int y = 0; y < maske.height(); ++y) {
            const auto* zeile = reinterpret_cast<const quint32*>(maske.constScanLine(y));
            for (int x = 0; x < maske.width();) {
                if (zeile[x] >> 24 == 255) {
                    ++x;
                    continue;
                }
                // A run is a stretch of pixels in one row that are not fully kept, and ab is where
                // its shares start in rest. Alphas 0, 0, 120, 255 at the start of row 0 give the
                // run y 0, x 0, n 3 with the shares 0, 0, 120.
                Ecken::Lauf l{y, x, 0, ecken_.rest.size()};
                for (; x < maske.width() && zeile[x] >> 24 != 255; ++x, ++l.n)
                    ecken_.rest.push_back(std::uint8_t(zeile[x] >> 24));
                ecken_.laeufe.push_back(l);
            }
        }
    }
    // Fully kept pixels are in no run, so the work per frame grows with the corners and not with
    // the picture. The pixels are accessed as 32-bit words, so the target needs a 32-bit format.
    for (const Ecken::Lauf& l : ecken_.laeufe) {
        auto* px = reinterpret_cast<quint32*>(ziel.scanLine(l.y)) + l.x;
        const std::uint8_t* rest = ecken_.rest.data() + l.ab;
        for (int i = 0; i < l.n; ++i)
            px[i] = KlangRaster::mal(px[i], rest[i]);
    }
}

void KlangMaler::verlauf(QPainter& p, QSizeF g, const KlangDaten& d, KlangFarbe f) {
    const double w = g.width(), h = g.height();
    // The glow's outer radius follows the longer side: 800 × 450 with bass 0.5 gives 0.6 · 800 =
    // 480 points. The lower limit of 4 keeps it from falling below the inner radius on a tiny
    // canvas.
    const double ende = std::max((0.45 + 0.3 * d.bass) * std::max(w, h), 4.0);
    mitRaster(p, w, h, [&](KlangRaster& r) {
        // The glow swells with the bass from the bottom middle.
        const KlangRaster::Glanz glanz{
            w / 2,
            h,
            4,
            ende,
            {roh(f, 0.1, 0.18 + 0.35 * d.bass), roh(f, 0.9, 0.08 + 0.1 * d.gesamt), rohKlar}};
        r.grund(w, h, {0.07f, 0.06f, 0.12f, 1}, {0.03f, 0.05f, 0.10f, 1}, glanz);
    });
}

QRectF KlangMaler::eingepasst(QSizeF bild, QSizeF feld) {
    if (bild.isEmpty() || feld.isEmpty()) return {};
    // The smaller factor shows the whole picture, centred: 1600 × 900 in 400 × 400 gives k = 0.25,
    // a size of 400 × 225 and 87.5 points free above and below.
    const double k = std::min(feld.width() / bild.width(), feld.height() / bild.height());
    const QSizeF s = bild * k;
    return {(feld.width() - s.width()) / 2, (feld.height() - s.height()) / 2, s.width(), s.height()};
}

KlangMaler::Reaktion KlangMaler::reaktion(KlangReaktion k, double t, const KlangDaten& d) {
    const double beat = d.beat, bass = d.bass, gesamt = d.gesamt;
    Reaktion r;
    const auto wackeln = [&] {
        // All three movements are scaled by the beat, so the picture comes to rest between hits; a
        // full beat gives up to 2.6 degrees of turn and 7 and 5 points of shift. The waves run at
        // different speeds, so turn and shift do not swing in step.
        r.r = 2.6 * beat * std::sin(17 * t);
        r.ox = 7 * beat * std::sin(29 * t);
        r.oy = 5 * beat * std::cos(23 * t);
    };
    const auto leuchten = [&] {
        r.b = 0.18 * gesamt + 0.3 * beat;
        r.q = 1 + 0.9 * gesamt;
    };
    // At a steady level the hue goes round once in 20 seconds; a level of 1 pushes it 140 degrees
    // ahead.
    const auto farbton = [&] { r.u = std::fmod(140 * gesamt + 18 * t, 360.0); };
    switch (k) {
    case KlangReaktion::puls:
        r.s = 1.02 + 0.05 * beat + 0.07 * bass;
        break;
    case KlangReaktion::leuchten:
        leuchten();
        break;
    case KlangReaktion::wackeln:
        r.s = 1 + 0.03 * beat;
        wackeln();
        break;
    case KlangReaktion::farbe:
        farbton();
        break;
    case KlangReaktion::kombi:
        r.s = 1.02 + 0.08 * beat + 0.07 * bass;
        wackeln();
        leuchten();
        farbton();
        break;
    case KlangReaktion::aus:
        break;
    }
    return r;
}

KlangMaler::FarbMatrix KlangMaler::farbMatrix(double b, double q, double uGrad) {
    // The result is three rows of four: three factors per output channel and an offset. In the
    // product H · S the saturation acts first and the hue rotation on its result. The rows of both
    // matrices sum to 1, so greys stay grey and the offset comes out as b.
    const double a = uGrad * pi / 180, c = std::cos(a), s = std::sin(a);
    const double H[9] = {
        0.213 + c * 0.787 - s * 0.213, 0.715 - c * 0.715 - s * 0.715, 0.072 - c * 0.072 + s * 0.928,
        0.213 - c * 0.213 + s * 0.143, 0.715 + c * 0.285 + s * 0.140, 0.072 - c * 0.072 - s * 0.283,
        0.213 - c * 0.213 - s * 0.787, 0.715 - c * 0.715 + s * 0.715, 0.072 + c * 0.928 + s * 0.072};
    const double S[9] = {0.213 + 0.787 * q, 0.715 - 0.715 * q, 0.072 - 0.072 * q,
                         0.213 - 0.213 * q, 0.715 + 0.285 * q, 0.072 - 0.072 * q,
                         0.213 - 0.213 * q, 0.715 - 0.715 * q, 0.072 + 0.928 * q};
    FarbMatrix m{};
    for (int i = 0; i < 3; ++i) {
        double summe = 0;
        for (int j = 0; j < 3; ++j) {
            double v = 0;
            for (int k = 0; k < 3; ++k)
                v += H[3 * i + k] * S[3 * k + j];
            m[4 * i + j] = v;
            summe += v;
        }
        m[4 * i + 3] = summe * b; // the brightness comes first, so it passes through both
    }
    return m;
}

bool KlangMaler::neutral(const FarbMatrix& m) {
    // The fourth column, the offset, has to be 0 as well. The tolerance is far below one of 255
    // colour steps, so leaving out the filter does not show, and bildHintergrund() saves a pass
    // over the picture whenever the reaction leaves the colours alone.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            if (std::abs(m[4 * i + j] - (i == j ? 1.0 : 0.0)) > 1e-4) return false;
    return true;
}

namespace {

// Premultiplied pixel times a / 256, both channel pairs at once.
inline quint32 mal(quint32 x, quint32 a) {
    // Each channel has eight empty bits above it, enough for 255 · 256 = 65280, so the two
    // products in a word do not run into each other. The weight goes to 256, not 255, so that full
    // weight returns the pixel unchanged; 200 at weight 128 gives 100.
    const quint32 rb = ((x & 0x00ff00ff) * a >> 8) & 0x00ff00ff;
    const quint32 ag = ((x >> 8) & 0x00ff00ff) * a & 0xff00ff00;
    return rb | ag;
}

// Bilinear mix of four pixels, weights fx, fy in 0…256.
inline quint32 mische(quint32 a, quint32 b, quint32 c, quint32 d, quint32 fx, quint32 fy) {
    // The weights of a pair add up to 256 and the products are rounded down, so the sums stay at
    // 255 or less and no carry reaches the next channel.
    const quint32 oben = mal(a, 256 - fx) + mal(b, fx);
    const quint32 unten = mal(c, 256 - fx) + mal(d, fx);
    return mal(oben, 256 - fy) + mal(unten, fy);
}

#ifdef __SSE2__
// The same with 16-bit lanes: both columns vertically at once, then across.
inline quint32 mischeSse(const quint32* oben, const quint32* unten, quint32 fx, quint32 fy) {
    const __m128i null = _mm_setzero_si128();
    // Loads two neighbouring pixels from each row, so the caller has to make sure that the right
    // and the lower neighbour exist. Products reach 255 · 256 and need the full unsigned 16 bits,
    // hence the logical shifts.
    const __m128i o = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(oben)), null);
    const __m128i u = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(unten)), null);
    __m128i v = _mm_add_epi16(_mm_mullo_epi16(o, _mm_set1_epi16(short(256 - fy))),
                              _mm_mullo_epi16(u, _mm_set1_epi16(short(fy))));
    v = _mm_srli_epi16(v, 8);
    const short l = short(256 - fx), r = short(fx);
    v = _mm_mullo_epi16(v, _mm_set_epi16(r, r, r, r, l, l, l, l));
    v = _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_si128(v, 8)), 8);
    return quint32(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
}

#endif

// Source over: s + d · (1 − αs).
inline quint32 ueber(quint32 s, quint32 d) {
    const quint32 rest = 255 - (s >> 24);
    if (rest == 0) return s;
    // Adding the top bit stretches 0…255 to 0…256: a fully clear source has rest 255, so weight
    // 256, and leaves the target as it is.
    return s + mal(d, rest + (rest >> 7));
}

#if defined(__x86_64__)
// Mixes as a + (b − a) · f / 128 with f in 0…127: 100 and 200 at 64 give (12800 + 6400) / 128 =
// 150. Seven-bit weights keep the sum at 255 · 128 at most, inside a 16-bit lane.
__attribute__((target("avx2"))) inline __m256i quer(__m256i a, __m256i b, __m256i f) {
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_slli_epi16(a, 7), _mm256_mullo_epi16(_mm256_sub_epi16(b, a), f)), 7);
}

// Four pixels at a time with AVX2, loading the 2×2 blocks one by one (no
// gathers), while all four lie fully inside. Returns how many it drew.
__attribute__((target("avx2"))) int viererAvx2(const quint32* q, qsizetype zeile, int W, int H, qint64 u,
                                               qint64 v, qint64 du, qint64 dv, quint32* z, int n) {
    int x = 0;
    for (; x + 3 < n; x += 4, u += 4 * du, v += 4 * dv, z += 4) {
        // Fixed-point source positions of four neighbouring target pixels, 16 bits after the
        // point. They are cut to 32 bits, which works because transformiert() comes here with
        // limited sizes and steps.
        const __m128i U = _mm_set_epi32(int(u + 3 * du), int(u + 2 * du), int(u + du), int(u));
        const __m128i V = _mm_set_epi32(int(v + 3 * dv), int(v + 2 * dv), int(v + dv), int(v));
        const __m128i ix = _mm_srai_epi32(U, 16), iy = _mm_srai_epi32(V, 16);
        const __m128i m1 = _mm_set1_epi32(-1);
        const __m128i innen =
            _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(ix, m1), _mm_cmpgt_epi32(_mm_set1_epi32(W - 1), ix)),
                          _mm_and_si128(_mm_cmpgt_epi32(iy, m1), _mm_cmpgt_epi32(_mm_set1_epi32(H - 1), iy)));
        // ix and iy have to be at least 0 and below W − 1 and H − 1, so that the right and lower
        // neighbours exist. One pixel outside ends the loop, and the caller goes on from there
        // with its single-pixel path.
        if (_mm_movemask_epi8(innen) != 0xffff) break;
        const __m128i idx = _mm_add_epi32(_mm_mullo_epi32(iy, _mm_set1_epi32(int(zeile))), ix);
        const quint32* p0 = q + _mm_cvtsi128_si32(idx);
        const quint32* p1 = q + _mm_extract_epi32(idx, 1);
        const quint32* p2 = q + _mm_extract_epi32(idx, 2);
        const quint32* p3 = q + _mm_extract_epi32(idx, 3);
        const auto lade = [](const quint32* p) {
            return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        };
        // Lane 0 holds pixels 0 and 1, lane 1 pixels 2 and 3.
        const __m256i o =
            _mm256_set_m128i(_mm_unpacklo_epi64(lade(p2), lade(p3)), _mm_unpacklo_epi64(lade(p0), lade(p1)));
        const __m256i un = _mm256_set_m128i(_mm_unpacklo_epi64(lade(p2 + zeile), lade(p3 + zeile)),
                                            _mm_unpacklo_epi64(lade(p0 + zeile), lade(p1 + zeile)));
        const __m256i null = _mm256_setzero_si256();
        const __m128i sieben = _mm_set1_epi32(0x7f);
        // The top seven bits of the fraction become the weight: half a pixel, 0x8000, gives 64.
        // Both 128-bit lanes get all four weights because the byte shuffle cannot reach across
        // lanes.
        const __m256i fy = _mm256_broadcastsi128_si256(_mm_and_si128(_mm_srli_epi32(V, 9), sieben));
        const __m256i fx = _mm256_broadcastsi128_si256(_mm_and_si128(_mm_srli_epi32(U, 9), sieben));
        // Spread each pixel's weight over its 16-bit lanes.
        const __m256i fyA =
            _mm256_shuffle_epi8(fy, _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 8, 9, 8,
                                                     9, 8, 9, 8, 9, 8, 9, 8, 9, 8, 9, 8, 9));
        const __m256i fyB =
            _mm256_shuffle_epi8(fy, _mm256_setr_epi8(4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 12, 13,
                                                     12, 13, 12, 13, 12, 13, 12, 13, 12, 13, 12, 13, 12, 13));
        const __m256i fxAB =
            _mm256_shuffle_epi8(fx, _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5, 8, 9, 8,
                                                     9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13));
        const __m256i a =
            quer(_mm256_unpacklo_epi8(o, null), _mm256_unpacklo_epi8(un, null), fyA); // pixels 0, 2
        const __m256i b =
            quer(_mm256_unpackhi_epi8(o, null), _mm256_unpackhi_epi8(un, null), fyB); // pixels 1, 3
        const __m256i r = quer(_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b), fxAB);
        // Packing works per lane and leaves pixels 0, 1 in the first and 2, 3 in the third 64-bit
        // part; 0x08 moves both to the bottom.
        const __m256i pack = _mm256_permute4x64_epi64(_mm256_packus_epi16(r, r), 0x08);
        const __m128i s = _mm256_castsi256_si128(pack);
        // Source over; an opaque source simply replaces.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(s, 24), _mm_set1_epi32(255))) == 0xffff) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(z), s);
        } else {
            alignas(16) quint32 t[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(t), s);
            for (int i = 0; i < 4; ++i)
                if (t[i]) z[i] = ueber(t[i], z[i]);
        }
    }
    return x;
}
#endif

} // namespace

void KlangMaler::transformiert(QImage& ziel, const QImage& quelle, const QTransform& m, QRect grenze) {
    bool umkehrbar = false;
    const QTransform inv = m.inverted(&umkehrbar);
    const int W = quelle.width(), H = quelle.height();
    grenze &= ziel.rect();
    if (!umkehrbar || W < 1 || H < 1 || grenze.isEmpty()) return;
    // Source sample position (pixel centres) of target pixel (x, y): u = a·x + c·y + e.
    const double a = inv.m11(), b = inv.m12(), c = inv.m21(), d = inv.m22();
    // The half pixels go from the target pixel's corner to its centre and, in the source, from the
    // centre back to the index; for the identity they cancel and u = x.
    const double e = 0.5 * (a + c) + inv.dx() - 0.5, f = 0.5 * (b + d) + inv.dy() - 0.5;
    constexpr double eins = 65536;
    const auto* q = reinterpret_cast<const quint32*>(quelle.constBits());
    const qsizetype zeile = quelle.bytesPerLine() / 4;
    const auto punkt = [&](int x, int y) -> quint32 {
        // Outside the source everything is clear, which lets border pixels mix towards
        // transparency and gives turned edges a soft outline.
        return x < 0 || y < 0 || x >= W || y >= H ? 0u : q[y * zeile + x];
    };
    // The target columns of one row where a coordinate u0 + du·x lies in (−1, n).
    const auto spanne = [](double u0, double du, int n, double& von, double& bis) {
        if (std::abs(du) < 1e-12) {
            // The coordinate is constant along the row, so the row lies in or out as a whole; 1
            // and 0 form an empty span that the second call can only narrow further.
            if (u0 <= -1 || u0 >= n) von = 1, bis = 0;
            return;
        }
        // The range starts at −1 because a sample less than one pixel outside still mixes with the
        // border: u0 = −5, du = 0.5, n = 100 gives the columns 8 to 210. Columns beyond the span
        // would stay clear and are not visited.
        double x1 = (-1 - u0) / du, x2 = (n - u0) / du;
        if (x1 > x2) std::swap(x1, x2);
        von = std::max(von, x1);
        bis = std::min(bis, x2);
    };
    // Steps in 16.16 fixed point. Rounding is off by at most half a unit per step, about 0.012
    // pixels after 1600 columns, and each row starts afresh from the doubles below.
    const qint64 du = std::llround(a * eins), dv = std::llround(b * eins);
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    // The four-pixel step keeps u, v in 32 bits.
    const bool vierer =
        avx2 && std::abs(du) < (1 << 20) && std::abs(dv) < (1 << 20) && std::max(W, H) < (1 << 14);
#endif
    for (int y = grenze.top(); y <= grenze.bottom(); ++y) {
        const double u0 = c * y + e, v0 = d * y + f;
        double von = grenze.left(), bis = grenze.right() + 1;
        spanne(u0, a, W, von, bis);
        spanne(v0, b, H, von, bis);
        const int x0 = std::max(grenze.left(), int(std::ceil(von)));
        const int x1 = std::min(grenze.right() + 1, int(std::ceil(bis)));
        if (x0 >= x1) continue;
        auto* z = reinterpret_cast<quint32*>(ziel.scanLine(y));
        qint64 u = std::llround((u0 + a * x0) * eins), v = std::llround((v0 + b * x0) * eins);
        for (int x = x0; x < x1; ++x, u += du, v += dv) {
#if defined(__x86_64__)
            // Tried again before each single pixel while four or more remain: at the source's edge
            // the call returns 0 and one pixel is drawn below, and once inside it takes the row in
            // fours. x, u and v have to move on together, otherwise the rest of the row would be
            // sampled from the wrong place.
            if (vierer && x + 3 < x1) {
                const int n = viererAvx2(q, zeile, W, H, u, v, du, dv, z + x, x1 - x);
                x += n, u += n * du, v += n * dv;
                if (x >= x1) break;
            }
#endif
            // The shift rounds down for negative values too: −0.25 gives ix = −1 and fx = 192, so
            // three quarters of the weight falls on column 0.
            const int ix = int(u >> 16), iy = int(v >> 16);
            const quint32 fx = quint32((u >> 8) & 0xff), fy = quint32((v >> 8) & 0xff);
            quint32 s;
            if (ix >= 0 && iy >= 0 && ix < W - 1 && iy < H - 1) {
                const quint32* p0 = q + iy * zeile + ix;
#ifdef __SSE2__
                s = mischeSse(p0, p0 + zeile, fx, fy);
#else
                s = mische(p0[0], p0[1], p0[zeile], p0[zeile + 1], fx, fy);
#endif
            } else {
                s = mische(punkt(ix, iy), punkt(ix + 1, iy), punkt(ix, iy + 1), punkt(ix + 1, iy + 1), fx,
                           fy);
            }
            if (s) z[x] = ueber(s, z[x]);
        }
    }
}

void KlangMaler::filtern(const QImage& quelle, QImage& ziel, const FarbMatrix& m) {
    if (ziel.size() != quelle.size() || ziel.format() != QImage::Format_ARGB32_Premultiplied)
        ziel = QImage(quelle.size(), QImage::Format_ARGB32_Premultiplied);
    ziel.setDevicePixelRatio(quelle.devicePixelRatio());
    // Premultiplied: the offset is weighted by the pixel's opacity.
    KlangZeilen::Matrix k;
    // Factors go to the row kernels as integers in units of 1/1024: 0.5 becomes 512.
    for (int i = 0; i < 12; ++i)
        k.k[i] = static_cast<int>(std::lround(m[i] * 1024));
    const auto& kerne = KlangZeilen::kerne();
    for (int y = 0; y < quelle.height(); ++y)
        kerne.matrix(reinterpret_cast<const quint32*>(quelle.constScanLine(y)),
                     reinterpret_cast<quint32*>(ziel.scanLine(y)), quelle.width(), k);
}

void KlangMaler::bildHintergrund(QPainter& p, QSizeF g, double t, const KlangDaten& d,
                                 const KlangBildWahl& w) {
    const QRectF feld(QPointF(0, 0), g);
    // Whether the painter allows drawing straight into its image.
    QPaintDevice* geraet = p.device();
    // Decided before the clip below is set, since hasClipping() would be true from then on.
    // grenze, the field in device pixels, takes over the clip's part for the own loop, which
    // writes past the painter.
    const bool eigenerWeg = geraet && geraet->devType() == QInternal::Image && !p.hasClipping() &&
                            p.opacity() == 1.0 &&
                            p.compositionMode() == QPainter::CompositionMode_SourceOver &&
                            p.deviceTransform().type() <= QTransform::TxScale &&
                            static_cast<QImage*>(geraet)->format() == QImage::Format_ARGB32_Premultiplied;
    const QRect grenze = eigenerWeg ? p.deviceTransform().mapRect(feld).toAlignedRect() : QRect();
    p.save();
    p.setClipRect(feld);
    p.fillRect(feld, Qt::black);

    // The image scaled once to the pixels it covers at rest.
    const QRectF R = eingepasst(w.bild.size(), g);
    const double dpr = p.device()->devicePixelRatioF();
    const QSize pixel(std::max(1, int(std::lround(R.width() * dpr))),
                      std::max(1, int(std::lround(R.height() * dpr))));
    // The key changes when the image's pixels do, so the scaling is repeated for a new picture or
    // a new size. Zoom and turn are applied later through the transform and do not touch this
    // copy.
    if (angepasstVon_ != w.bild.cacheKey() || angepasstGroesse_ != pixel) {
        angepasst_ = w.bild.scaled(pixel, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        angepasstVon_ = w.bild.cacheKey();
        angepasstGroesse_ = pixel;
    }

    const Reaktion r = reaktion(w.reaktion, t, d);
    const FarbMatrix m = farbMatrix(r.b, r.q, r.u);
    const QImage* zeigen = &angepasst_;
    if (!neutral(m)) {
        // The colour filter runs on every frame: a large picture is filtered
        // on a smaller copy, which the drawing scales up (under a darkening
        // layer the softness does not show).
        const QImage* quelle = &angepasst_;
        const qint64 flaeche = qint64(angepasst_.width()) * angepasst_.height();
        if (flaeche > hoechstensGefiltert) {
            // The root spreads the reduction over both sides: four times the allowed area gives k
            // = 0.5, half the width and half the height. The copy is kept until its size or its
            // source changes, so just the filter runs per frame.
            const double k = std::sqrt(double(hoechstensGefiltert) / double(flaeche));
            const QSize klein(std::max(1, int(angepasst_.width() * k)),
                              std::max(1, int(angepasst_.height() * k)));
            if (verkleinert_.size() != klein || verkleinertVon_ != angepasst_.cacheKey()) {
                verkleinert_ = angepasst_.scaled(klein, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                verkleinertVon_ = angepasst_.cacheKey();
            }
            quelle = &verkleinert_;
        }
        filtern(*quelle, gefiltert_, m);
        zeigen = &gefiltert_;
    }
    const QPointF mitte = feld.center();
    p.save();
    // The calls act on the picture from the last to the first: its centre moves to the origin, is
    // scaled and turned there, and then goes back with the shake added. Without the two shifts it
    // would turn about the top-left corner.
    p.translate(mitte + QPointF(r.ox, r.oy));
    p.rotate(r.r);
    p.scale(r.s, r.s);
    p.translate(-mitte);
    // A turned image at its own pixel size goes through the own bilinear
    // loop: Qt's AVX2 transform path fetches with gather instructions, which
    // are very slow on some CPUs (AMD). A smaller filtered copy being scaled
    // up is fast enough in Qt.
    const QTransform m2 = QTransform::fromTranslate(R.x(), R.y())
                              .scale(R.width() / zeigen->width(), R.height() / zeigen->height()) *
                          p.deviceTransform();
    // m2 first stretches the image's own pixels to R and then applies the painter's transform,
    // motion included. A pure zoom stays below TxRotate and goes to Qt, as does a smaller filtered
    // copy, whose size differs from pixel.
    if (eigenerWeg && m2.type() >= QTransform::TxRotate && zeigen->size() == pixel &&
        zeigen->format() == QImage::Format_ARGB32_Premultiplied)
        transformiert(*static_cast<QImage*>(p.device()), *zeigen, m2, grenze);
    else
        p.drawImage(R, *zeigen);
    p.restore();
    // A beat lightens the layer: abdunkeln 0.5 drops to 0.32 at beat 1. It is filled after the
    // inner restore(), so it covers the whole field and does not move with the picture.
    const double dunkel = std::max(w.abdunkeln - 0.18 * d.beat, 0.0);
    if (dunkel > 0) p.fillRect(feld, QColor::fromRgbF(0, 0, 0, float(std::min(dunkel, 1.0))));
    p.restore();
}

void KlangMaler::zeichne(QPainter& p, QSizeF g, double t, const KlangDaten& d, KlangStil s, KlangFarbe f) {
    const double w = g.width(), h = g.height();
    switch (s) {
    case KlangStil::balken:
        balken(p, w, h, d, f);
        break;
    case KlangStil::spiegel:
        spiegel(p, w, h, d, f);
        break;
    case KlangStil::welle:
        welle(p, w, h, d, f);
        break;
    case KlangStil::linie:
        linie(p, w, h, d, f);
        break;
    case KlangStil::kreis:
        kranz(p, w, h, d, f);
        break;
    case KlangStil::orb:
        // The one style that needs the frame's time, to get the age of its rings.
        orb(p, w, h, t, d, f);
        break;
    case KlangStil::ringe:
        ringe(p, w, h, d, f);
        break;
    case KlangStil::punkte:
        punkte(p, w, h, d, f);
        break;
    case KlangStil::partikel:
        partikel(p, w, h, d, f);
        break;
    case KlangStil::sonne:
        sonne(p, w, h, d, f);
        break;
    case KlangStil::kaleidoskop:
        kaleidoskop(p, w, h, d, f);
        break;
    // Nothing is added: the background male() has painted is the whole picture.
    case KlangStil::nurBild:
        break;
    }
}
