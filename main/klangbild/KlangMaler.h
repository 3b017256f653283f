#pragma once

#include "main/klangbild/KlangVokabular.h"

#include <QImage>
#include <QRect>
#include <QSizeF>
#include <QTransform>

#include <array>
#include <cstdint>
#include <vector>

class KlangDaten;
class QPainter;

// What one visualiser picture shows.
struct KlangBildWahl {
    KlangStil stil = KlangStil::balken;
    KlangFarbe farbe = KlangFarbe::feuerEis;
    KlangReaktion reaktion = KlangReaktion::puls;
    QImage bild;            // the own background image; null: the gradient
    double abdunkeln = 0.4; // black over the own image, 0…1
    double abgerundet = 0;  // corner radius of the picture
};

// Draws visualiser frames: the background (the own image moved by the beat
// reaction, or a dark gradient with a glow that swells with the bass), the
// style over it, and the rounded corners. Keeps the image scaled to the
// picture and its colour-filtered copy between frames. Main thread.
class KlangMaler {
public:
    // One frame into `ziel` (its device pixel ratio sets points to pixels);
    // everything outside the rounded rectangle stays transparent. `t` is the
    // frame time in seconds since 1 January 2001 UTC.
    void male(QImage& ziel, double t, const KlangDaten& d, const KlangBildWahl& w);

    // The pieces, in points on a painter whose origin is the picture's top left.
    static void verlauf(QPainter& p, QSizeF g, const KlangDaten& d, KlangFarbe f);
    void bildHintergrund(QPainter& p, QSizeF g, double t, const KlangDaten& d, const KlangBildWahl& w);
    static void zeichne(QPainter& p, QSizeF g, double t, const KlangDaten& d, KlangStil s, KlangFarbe f);

    // How the own image moves and changes colour for a reaction: scale, turn
    // (degrees), offset (points), brightness, saturation, hue turn (degrees).
    struct Reaktion {
        double s = 1, r = 0, ox = 0, oy = 0, b = 0, q = 1, u = 0;
    };
    static Reaktion reaktion(KlangReaktion k, double t, const KlangDaten& d);
    // The image scaled to fit into the field keeping its aspect, centred.
    static QRectF eingepasst(QSizeF bild, QSizeF feld);
    // Brightness, then saturation, then hue as one colour matrix: three rows
    // of (r, g, b, offset) on components 0…1.
    using FarbMatrix = std::array<double, 12>;
    static FarbMatrix farbMatrix(double b, double q, double uGrad);
    static bool neutral(const FarbMatrix& m);
    // Applies the matrix to a premultiplied ARGB32 image of the same size.
    static void filtern(const QImage& quelle, QImage& ziel, const FarbMatrix& m);
    // Draws `quelle` into `ziel` (both premultiplied ARGB32) through `m`, which
    // maps source pixels to target pixels: bilinear, source over, only inside
    // `grenze` (target pixels).
    static void transformiert(QImage& ziel, const QImage& quelle, const QTransform& m, QRect grenze);

private:
    void eckenAbziehen(QImage& ziel, double radius);

    // What stays of the pixels at the rounded corners, per size.
    struct Ecken {
        QSize pixel;
        double dpr = 0, radius = 0;
        struct Lauf {
            int y = 0, x = 0, n = 0;
            std::size_t ab = 0; // the first of its values in `rest`
        };
        std::vector<Lauf> laeufe;
        std::vector<std::uint8_t> rest; // opacity kept, 0…255
    };
    Ecken ecken_;
    QImage angepasst_; // the own image at the picture's pixel size
    qint64 angepasstVon_ = 0;
    QSize angepasstGroesse_;
    QImage gefiltert_;
    QImage verkleinert_; // the scaled image, smaller, for the colour filter of large pictures
    qint64 verkleinertVon_ = 0;
    static constexpr qint64 hoechstensGefiltert = 320 * 1000;
};
