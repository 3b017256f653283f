/*
 * Draws sound pictures in memory and checks them pixel by pixel. A KlangDaten state, either run
 * through a few frames by lebendig or set by hand, goes with a fixed time into KlangMaler::zeichne
 * for the bare style, or into male for the whole picture with background, reaction and corners.
 * The results are probed at computed points, mirrored, or compared with references that Qt paints
 * or a formula gives. The reaction values, the colour matrix, the fitting of an own image and its
 * turned drawing are also tested by direct calls. Time and data are handed in, so no test depends
 * on the clock.
 */
#include "main/klangbild/KlangMaler.h"
#include "main/klangbild/KlangDaten.h"
#include "main/panel/SZeichnung.h"
#include "tests/klangbild/KlangBildTestHilfe.h"

#include <gtest/gtest.h>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Serves as both the start time of the data and the drawing time in nurStil, so a fresh state is
// drawn with no time elapsed. Other moments are written as offsets from it.
constexpr double t0 = 800000000.0;

// The fill is needed because a new QImage has undefined contents, and the tests read any alpha
// above 0 as something drawn.
QImage leer(int w, int h) {
    QImage b(w, h, QImage::Format_ARGB32_Premultiplied);
    b.fill(Qt::transparent);
    return b;
}

// Draws one style on a clear ground, without background, reaction or cut corners, so that the
// alpha of a pixel tells what the style itself put there.
QImage nurStil(KlangStil s, const KlangDaten& d, int w = 400, int h = 250,
               KlangFarbe f = KlangFarbe::feuerEis) {
    QImage b = leer(w, h);
    QPainter p(&b);
    p.setRenderHint(QPainter::Antialiasing);
    KlangMaler::zeichne(p, QSizeF(w, h), t0, d, s, f);
    return b;
}

// The coordinates are cut to whole pixels: y = 228.5 reads row 228, which spans 228 to 229. A
// probe at a half therefore sits on a pixel's centre.
int alpha(const QImage& b, double x, double y) {
    return qAlpha(b.pixel(int(x), int(y)));
}

// A lively state: a few seconds of a beat-driven, tilted spectrum.
KlangDaten lebendig() {
    // The number source steps by 0.377 and wraps at 1 (0.377, 0.754, 0.131, …), so each run sees
    // the same sequence and pictures stay comparable.
    KlangDaten d(t0, [n = 0.0]() mutable { return std::fmod((n += 0.377), 1.0); });
    double t = t0;
    for (int i = 0; i < 90; ++i) {
        // Levels fall from the low to the high bands and sway with i. Every 20th frame, a third of
        // a second apart, adds a jump of 0.3; band 0 then starts at 0.85 + 0.3 = 1.15, so the
        // input also goes above 1.
        std::array<float, 16> s{};
        for (int k = 0; k < 16; ++k)
            s[k] = float(0.85 - 0.04 * k + 0.12 * std::sin(0.7 * k + 0.2 * i) + (i % 20 == 0 ? 0.3 : 0));
        // The time moves on before the call, so the last of the 90 frames lies at t0 + 1.5.
        // Whoever draws this state should use a moment from there on.
        d.aktualisieren(s, t += 1 / 60.0);
    }
    return d;
}

TEST(KlangMaler, JederStilAlsBild) {
    testApp();
    const KlangDaten d = lebendig();
    // One painter object serves all styles and colours in turn, so whatever it keeps between calls
    // has to survive each change of choice.
    KlangMaler maler;
    for (KlangStil s : KlangVokabular::stile) {
        for (KlangFarbe f : {KlangFarbe::feuerEis, KlangFarbe::neon}) {
            QImage bild(560, 320, QImage::Format_ARGB32_Premultiplied);
            // The last three values of the choice are the own image (none here), the darkening and
            // the corner radius in points.
            maler.male(bild, t0 + 1.5, d, KlangBildWahl{s, f, KlangReaktion::puls, {}, 0.4, 18});
            bewahre(bild,
                    QString("stil-%1-%2")
                        .arg(QString::fromUtf8(rohwert(s).data()), QString::fromUtf8(rohwert(f).data())));
            // The corners are cut round; the middle is covered.
            EXPECT_EQ(qAlpha(bild.pixel(0, 0)), 0) << rohwert(s);
            EXPECT_EQ(qAlpha(bild.pixel(280, 160)), 255) << rohwert(s);
        }
        // The style alone draws something, except the image-only style.
        const QImage allein = nurStil(s, d);
        // Only every second pixel in both directions is looked at, 25000 of 100000, so the limit
        // of 50 samples stands for roughly 200 covered pixels.
        int gedeckt = 0;
        for (int y = 0; y < allein.height(); y += 2)
            for (int x = 0; x < allein.width(); x += 2)
                gedeckt += qAlpha(allein.pixel(x, y)) > 0;
        if (s == KlangStil::nurBild)
            EXPECT_EQ(gedeckt, 0);
        else
            EXPECT_GT(gedeckt, 50) << rohwert(s);
    }
}

} // namespace

namespace {

// pixelColor gives the colour with the premultiplication undone, so a white cap at 0.85 opacity
// still reads about 255 per channel. QImage::pixel would give the stored, smaller value.
QColor farbeBei(const QImage& b, double x, double y) {
    return b.pixelColor(int(x), int(y));
}

TEST(KlangMaler, BalkenInDerStilleUndVoll) {
    testApp();
    const double w = 400, h = 250, yb = 0.92 * h; // baseline 230
    KlangDaten d(t0);
    const QImage still = nurStil(KlangStil::balken, d);
    // 40 bars and 39 gaps of 2 share 94 % of the width: bw = (376 − 78) / 40 = 7.45. x = 12 +
    // 3.725 is the middle of the first bar, away from its rounded corners.
    const double bw = (0.94 * w - 39 * 2) / 40, x = 0.03 * w + bw / 2;
    // Row 228 is the middle of the bar's rows 227 to 229. The gradient runs from opacity 1 to 0.5,
    // so about 0.75 · 255 = 191 is expected there.
    EXPECT_GT(alpha(still, x, yb - 1.5), 150);          // the 3-point bar, half clear at its foot
    EXPECT_EQ(alpha(still, x, yb - 8), 0);              // nothing above the cap
    EXPECT_GT(farbeBei(still, x, yb - 4.5).red(), 200); // the cap, 5 above the baseline
    EXPECT_GT(farbeBei(still, x, yb - 4.5).blue(), 200);

    // Values and peaks are set directly instead of through aktualisieren, so the expected heights
    // follow from the drawing alone: 0.8 · 250 = 200 points of bar above the baseline.
    d.werte.fill(1.f);
    d.spitzen.fill(1.f);
    const QImage voll = nurStil(KlangStil::balken, d);
    // The bar reaches 0.12·h = 30 from the top, its cap 25 … 27.5.
    EXPECT_GT(alpha(voll, x, 31), 200);
    // Row 28 lies in the gap between the cap's lower edge at 27.5 and the bar's top at 30. Row 27
    // would be half covered by the cap.
    EXPECT_EQ(alpha(voll, x, 28.2), 0);
    EXPECT_GT(alpha(voll, x, 25.5), 150);
    EXPECT_EQ(alpha(voll, x, 23), 0);
}

TEST(KlangMaler, SpiegelUndWelleInDerStille) {
    testApp();
    KlangDaten d(t0);
    const QImage spiegel = nurStil(KlangStil::spiegel, d);
    const double x = 0.03 * 400 + 2;
    // The bar spans 122 to 128. Row 122 here and row 127 in the next check are its outermost full
    // rows, so a shift by one pixel in either direction shows.
    EXPECT_GT(alpha(spiegel, x, 125 - 2.5), 150); // 6 points high about the middle
    EXPECT_GT(alpha(spiegel, x, 125 + 2.5), 150);
    EXPECT_EQ(alpha(spiegel, x, 125 - 5), 0);
    const QImage welle = nurStil(KlangStil::welle, d);
    EXPECT_GT(alpha(welle, 200, 125), 200); // a band 4 points thick
    EXPECT_EQ(alpha(welle, 200, 125 - 4), 0);
    EXPECT_EQ(alpha(welle, 200, 125 + 4), 0);
}

TEST(KlangMaler, PunkteLeuchtenNachDemBalken) {
    testApp();
    struct Fall {
        float wert;
        int an;
    };
    // The values around 0.05 pin down the rounding: 0.04 · 12 = 0.48 lights no dot, 0.05 · 12 =
    // 0.6 lights one. Cutting off would give 0 for both, rounding up 1 for both.
    const Fall faelle[] = {{0.5f, 6}, {0.04f, 0}, {0.05f, 1}, {1.0f, 12}, {0.0f, 0}};
    const double w = 400, h = 250, ch = 0.8 * h / 12, cw = 0.94 * w / 26;
    for (const auto& f : faelle) {
        KlangDaten d(t0);
        d.werte[0] = f.wert; // column 0 shows bar 0
        const QImage b = nurStil(KlangStil::punkte, d);
        int an = 0;
        for (int k = 0; k < 12; ++k) {
            // The probes climb from the bottom through the dot centres of the first column: x = 12
            // + 7.23, the lowest y = 225 − 8.33 = 216.67.
            const QColor c = farbeBei(b, 0.03 * w + 0.5 * cw, 0.9 * h - (k + 0.5) * ch);
            // Lit dots are opaque; the unlit ones a faint white.
            if (c.alpha() > 200)
                ++an;
            else
                EXPECT_LT(c.alpha(), 40);
        }
        EXPECT_EQ(an, f.an) << f.wert;
    }
}

// Counts the pixels whose four channel differences add up to more than 40; ten steps in each
// channel just pass. Both images must have the same size, as only a's size is used.
int unterschiede(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            // With premultiplication undone, nearly clear pixels weigh heavily: at alpha 1 a
            // stored red of 1 reads as 255. That is why soft edges can count as different and the
            // callers allow for some.
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            if (std::abs(p.alpha() - q.alpha()) + std::abs(p.red() - q.red()) +
                    std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) >
                40)
                ++n;
        }
    return n;
}

TEST(KlangMaler, KranzUndSonneSindBeiPhaseNullSpiegelgleich) {
    testApp();
    KlangDaten d(t0);
    // The values rise steadily from 0.2 to 0.9. With equal bars the figures could look symmetric
    // in both directions, and the checks against the wrong axis would have nothing to find.
    for (int i = 0; i < KlangDaten::n; ++i)
        d.werte[i] = float(0.2 + 0.7 * i / 39.0);
    const QImage kreis = nurStil(KlangStil::kreis, d, 400, 300);
    const QImage sonne = nurStil(KlangStil::sonne, d, 400, 300);
    // Left and right halves mirror for the wreath, top and bottom for the sun.
    // Edge pixels may differ by a trace of antialiasing.
    EXPECT_LT(unterschiede(kreis, kreis.mirrored(true, false)), 300);
    EXPECT_LT(unterschiede(sonne, sonne.mirrored(false, true)), 300);
    // And not the other way: the high bands sit at the top of the wreath.
    EXPECT_GT(unterschiede(kreis, kreis.mirrored(false, true)), 3000);
    EXPECT_GT(unterschiede(sonne, sonne.mirrored(true, false)), 3000);
}

TEST(KlangMaler, FunkenflugOhneTeileZeichnetNichts) {
    testApp();
    KlangDaten d(t0);
    // The bars are full, yet the style has no sparks to draw, because aktualisieren was never
    // called on this state. Loud bars alone must not leave a single pixel.
    d.werte.fill(1.f);
    const QImage b = nurStil(KlangStil::partikel, d);
    EXPECT_EQ(b, leer(400, 250));
}

TEST(KlangMaler, OrbZeigtRingeNurNachEinsaetzen) {
    testApp();
    KlangDaten d(t0);
    const QImage ohne = nurStil(KlangStil::orb, d, 400, 400);
    // At rest R = 0.15·m = 60; the glow ends at 1.9·R = 114.
    EXPECT_EQ(alpha(ohne, 200 + 150, 200), 0);
    // The list holds the start time of each ring, and the drawing works out radius and opacity
    // from its age. With m = 400 and R = 60 this one has radius 60 + 100 = 160.
    d.ringe.push_back(t0 - 0.8); // half its life: radius R + 0.25·m = 160
    const QImage mit = nurStil(KlangStil::orb, d, 400, 400);
    EXPECT_GT(alpha(mit, 200 + 160, 200), 60);
    // The entry stays in the list, so the drawing itself has to leave an expired ring invisible
    // rather than rely on its removal.
    d.ringe.back() = t0 - 1.6; // expired: opacity 0
    EXPECT_EQ(alpha(nurStil(KlangStil::orb, d, 400, 400), 200 + 160, 200), 0);
}

TEST(KlangMaler, ReaktionenNachTabelle) {
    KlangDaten d(t0);
    d.beat = 0.5f;
    d.bass = 0.4f;
    d.gesamt = 0.3f;
    const double t = 12.25;
    // The expected values are built from the stored floats, not from the literals: 0.3f is about
    // 1.2e-8 above 0.3, which the factor 140 turns into 1.7e-6, already beyond the tolerance of
    // 1e-6.
    const double beat = d.beat, bass = d.bass, gesamt = d.gesamt;
    using R = KlangMaler::Reaktion;
    const double r = 2.6 * beat * std::sin(17 * t), ox = 7 * beat * std::sin(29 * t),
                 oy = 5 * beat * std::cos(23 * t);
    const double b = 0.18 * gesamt + 0.3 * beat, q = 1 + 0.9 * gesamt,
                 u = std::fmod(140 * gesamt + 18 * t, 360.0);
    struct Fall {
        KlangReaktion k;
        R erwartet;
    };
    // Each row lists the complete result, so a reaction that also changes a value it should leave
    // at rest fails too. For example, puls gives 1.02 + 0.025 + 0.028 = 1.073 in the first place
    // and rest values elsewhere.
    const Fall faelle[] = {
        {KlangReaktion::puls, R{1.02 + 0.05 * beat + 0.07 * bass, 0, 0, 0, 0, 1, 0}},
        {KlangReaktion::leuchten, R{1, 0, 0, 0, b, q, 0}},
        {KlangReaktion::wackeln, R{1 + 0.03 * beat, r, ox, oy, 0, 1, 0}},
        {KlangReaktion::farbe, R{1, 0, 0, 0, 0, 1, u}},
        {KlangReaktion::kombi, R{1.02 + 0.08 * beat + 0.07 * bass, r, ox, oy, b, q, u}},
        {KlangReaktion::aus, R{}},
    };
    for (const auto& f : faelle) {
        const R e = KlangMaler::reaktion(f.k, t, d);
        SCOPED_TRACE(std::string(rohwert(f.k)));
        EXPECT_NEAR(e.s, f.erwartet.s, 1e-6);
        EXPECT_NEAR(e.r, f.erwartet.r, 1e-6);
        EXPECT_NEAR(e.ox, f.erwartet.ox, 1e-6);
        EXPECT_NEAR(e.oy, f.erwartet.oy, 1e-6);
        EXPECT_NEAR(e.b, f.erwartet.b, 1e-6);
        EXPECT_NEAR(e.q, f.erwartet.q, 1e-6);
        EXPECT_NEAR(e.u, f.erwartet.u, 1e-6);
    }
    // At rest the pulse still enlarges by 2 %.
    EXPECT_DOUBLE_EQ(KlangMaler::reaktion(KlangReaktion::puls, t, KlangDaten(t0)).s, 1.02);
}

TEST(KlangMaler, FarbMatrix) {
    EXPECT_TRUE(KlangMaler::neutral(KlangMaler::farbMatrix(0, 1, 0)));
    // A full turn leaves every colour where it was, so it must count as neutral just like no turn.
    EXPECT_TRUE(KlangMaler::neutral(KlangMaler::farbMatrix(0, 1, 360)));
    EXPECT_FALSE(KlangMaler::neutral(KlangMaler::farbMatrix(0.1, 1, 0)));
    struct Fall {
        double b, q, u;
        QColor ein, aus;
    };
    // The inputs are opaque, so the numbers can be followed by hand: 51 + 0.2 · 255 = 102, the
    // luminance of pure red is 0.2126 · 255 ≈ 54, and 200 + 127.5 is cut to 255.
    const Fall faelle[] = {
        {0.2, 1, 0, QColor(51, 51, 51), QColor(102, 102, 102)},    // brightness adds
        {0, 0, 0, QColor(255, 0, 0), QColor(54, 54, 54)},          // no saturation: the luminance
        {0, 1, 180, QColor(128, 128, 128), QColor(128, 128, 128)}, // grey keeps its hue turn
        {0.5, 1, 0, QColor(200, 200, 200), QColor(255, 255, 255)}, // clamped
    };
    for (const auto& f : faelle) {
        QImage ein(1, 1, QImage::Format_ARGB32_Premultiplied);
        ein.setPixelColor(0, 0, f.ein);
        // The target starts as a null image, so filtern has to give it its size and format.
        QImage aus;
        KlangMaler::filtern(ein, aus, KlangMaler::farbMatrix(f.b, f.q, f.u));
        const QColor c = aus.pixelColor(0, 0);
        EXPECT_NEAR(c.red(), f.aus.red(), 1) << f.b << " " << f.q << " " << f.u;
        EXPECT_NEAR(c.green(), f.aus.green(), 1);
        EXPECT_NEAR(c.blue(), f.aus.blue(), 1);
        EXPECT_EQ(c.alpha(), 255);
    }
    // A half-transparent pixel stays premultiplied: no channel above its alpha.
    QImage halb(1, 1, QImage::Format_ARGB32_Premultiplied);
    // setPixel stores the value as it is, already premultiplied. Brightness counts in proportion
    // to alpha, so the channels would reach 100 + 0.5 · 128 = 164 and have to be cut to 128.
    halb.setPixel(0, 0, qRgba(100, 100, 100, 128));
    QImage aus;
    KlangMaler::filtern(halb, aus, KlangMaler::farbMatrix(0.5, 1.5, 40));
    const QRgb p = aus.pixel(0, 0);
    EXPECT_EQ(qAlpha(p), 128);
    EXPECT_LE(qRed(p), 128);
    EXPECT_LE(qGreen(p), 128);
    EXPECT_LE(qBlue(p), 128);
}

// Every pixel of a wide image (rows not a multiple of the vector width, every
// opacity) comes out of the matrix as the fixed-point formula gives it.
TEST(KlangMaler, FarbMatrixJedesPixelNachFormel) {
    QImage ein(333, 7, QImage::Format_ARGB32_Premultiplied);
    // A fixed seed gives the same pixels on every run. The generator relies on unsigned arithmetic
    // wrapping at 32 bits.
    std::uint32_t x = 12345;
    for (int y = 0; y < ein.height(); ++y)
        for (int i = 0; i < ein.width(); ++i) {
            x = x * 1664525u + 1013904223u;
            // The top byte becomes alpha and the other three are scaled by it, so every pixel is
            // validly premultiplied: at a = 128 a raw 255 becomes 128.
            const int a = int(x >> 24);
            ein.setPixel(i, y,
                         qRgba(int((x >> 16) & 0xff) * a / 255, int((x >> 8) & 0xff) * a / 255,
                               int(x & 0xff) * a / 255, a));
        }
    for (const auto& [b, q, u] : {std::array{0.2, 1.6, 40.0}, {-0.3, 0.2, 200.0}, {0.0, 1.0, 90.0}}) {
        const KlangMaler::FarbMatrix m = KlangMaler::farbMatrix(b, q, u);
        // The matrix has three rows (red, green, blue) of four factors (red, green, blue, alpha).
        // Each factor is rounded to 1/1024 before use, so the check must round in the same way to
        // match exactly.
        int k[12];
        for (int i = 0; i < 12; ++i)
            k[i] = int(std::lround(m[std::size_t(i)] * 1024));
        QImage aus;
        KlangMaler::filtern(ein, aus, m);
        int falsch = 0;
        for (int y = 0; y < ein.height(); ++y)
            for (int i = 0; i < ein.width(); ++i) {
                const QRgb p = ein.pixel(i, y);
                const int c[4] = {qRed(p), qGreen(p), qBlue(p), qAlpha(p)};
                int soll[3];
                for (int z = 0; z < 3; ++z) {
                    // Half of 1024, so that the shift by 10 rounds to the nearest step instead of
                    // down.
                    int v = 512;
                    for (int j = 0; j < 4; ++j)
                        v += k[4 * z + j] * c[j];
                    // Cutting to the pixel's own alpha rather than to 255 keeps the result
                    // premultiplied. The lower bound catches negative sums, which a negative
                    // brightness brings about.
                    soll[z] = std::clamp(v >> 10, 0, c[3]);
                }
                // Wrong pixels are counted and checked once per setting, so a broken formula gives
                // one message rather than thousands.
                falsch += aus.pixel(i, y) != qRgba(soll[0], soll[1], soll[2], c[3]);
            }
        EXPECT_EQ(falsch, 0) << b << " " << q << " " << u;
    }
}

// Always draws the same moment, so two results differ only by painter, data or choice. The image
// is handed over unfilled: male must set every pixel itself, clear corners included.
QImage bildFuer(KlangMaler& m, const KlangDaten& d, const KlangBildWahl& w, int breite = 320,
                int hoehe = 180) {
    QImage b(breite, hoehe, QImage::Format_ARGB32_Premultiplied);
    m.male(b, t0 + 3.3, d, w);
    return b;
}

TEST(KlangMaler, OhneEigenesBildAendertDieReaktionNichts) {
    testApp();
    // The state has to be a lively one: at rest most reactions would have no strength, and equal
    // pictures would prove little.
    KlangDaten d = lebendig();
    KlangMaler m;
    const QImage puls =
        bildFuer(m, d, {KlangStil::nurBild, KlangFarbe::neon, KlangReaktion::puls, {}, 0.4, 0});
    for (KlangReaktion r : KlangVokabular::reaktionen)
        EXPECT_EQ(bildFuer(m, d, {KlangStil::nurBild, KlangFarbe::neon, r, {}, 0.4, 0}), puls) << rohwert(r);
    // The glow rises from the bottom: brighter there than at the top.
    EXPECT_GT(qGray(puls.pixel(160, 178)), qGray(puls.pixel(160, 2)));
}

TEST(KlangMaler, AbdunkelnLichtetSichBeimBeat) {
    testApp();
    // With 64×36 the image has the shape of the 320×180 target and fills it without black borders,
    // and its single colour survives the scaling. The probed grey thus depends on the darkening
    // alone.
    QImage eigen(64, 36, QImage::Format_ARGB32_Premultiplied);
    eigen.fill(QColor(200, 200, 200));
    KlangDaten d(t0);
    KlangMaler m;
    // Sets the beat in the shared state before drawing. With the reaction off, the beat can reach
    // the picture only through the darkening layer.
    const auto grau = [&](double abdunkeln, float beat) {
        d.beat = beat;
        return qGray(
            bildFuer(m, d,
                     {KlangStil::nurBild, KlangFarbe::feuerEis, KlangReaktion::aus, eigen, abdunkeln, 0})
                .pixel(160, 90));
    };
    // The black layer's opacity is the darkening minus 0.18 · beat, at least 0: 0.4 gives 200 ·
    // 0.6 = 120 at rest and 200 · 0.78 = 156 on a full beat, while 0.1 − 0.18 ends at 0.
    EXPECT_NEAR(grau(0.4, 0), 200 * 0.6, 2);
    EXPECT_NEAR(grau(0.4, 1), 200 * (1 - 0.22), 2); // lighter by 0.18 on a beat
    EXPECT_NEAR(grau(0.1, 1), 200, 1);              // clamped at 0: no black layer
    EXPECT_NEAR(grau(0.0, 0), 200, 1);
}

TEST(KlangMaler, HohesBildImBreitenFensterStehtGanzZwischenSchwarzenRaendern) {
    testApp();
    QImage hoch(90, 160, QImage::Format_ARGB32_Premultiplied);
    hoch.fill(QColor(250, 250, 250));
    // The height decides the size: 180 / 160 = 1.125, so the width is 90 · 1.125 = 101.25, with
    // 109.375 left over on each side.
    const QRectF r = KlangMaler::eingepasst(hoch.size(), QSizeF(320, 180));
    EXPECT_EQ(r, QRectF((320 - 101.25) / 2, 0, 101.25, 180));
    KlangDaten d(t0);
    KlangMaler m;
    for (KlangReaktion k : {KlangReaktion::aus, KlangReaktion::puls}) {
        const QImage b = bildFuer(m, d, {KlangStil::nurBild, KlangFarbe::feuerEis, k, hoch, 0, 0});
        bewahre(b, QString("hohes-bild-%1").arg(QString::fromUtf8(rohwert(k).data())));
        EXPECT_EQ(b.pixelColor(5, 90), QColor(Qt::black));
        EXPECT_GT(qGray(b.pixel(160, 90)), 240);
        // Under the pulse the image is 2 % larger at rest: 103.3 wide instead of 101.25.
        const double halb = (k == KlangReaktion::puls ? 1.02 : 1.0) * 101.25 / 2;
        // The probes lie on either side of the right edge. Unscaled it is at 210.6, giving pixels
        // 209 and 212; under the pulse it is at 211.6, giving 210 and 213. Both stay clear of the
        // smoothed edge itself.
        EXPECT_GT(qGray(b.pixel(int(160 + halb - 1.5), 90)), 200) << rohwert(k);
        EXPECT_LT(qGray(b.pixel(int(160 + halb + 1.5), 90)), 30) << rohwert(k);
    }
}

TEST(KlangMaler, EckenNurMitRadiusRund) {
    testApp();
    KlangDaten d(t0);
    KlangMaler m;
    const QImage eckig =
        bildFuer(m, d, {KlangStil::balken, KlangFarbe::weiss, KlangReaktion::puls, {}, 0.4, 0});
    const QImage rund =
        bildFuer(m, d, {KlangStil::balken, KlangFarbe::weiss, KlangReaktion::puls, {}, 0.4, 18});
    for (QPoint p : {QPoint(0, 0), QPoint(319, 0), QPoint(0, 179), QPoint(319, 179)}) {
        EXPECT_EQ(qAlpha(eckig.pixel(p)), 255);
        EXPECT_EQ(qAlpha(rund.pixel(p)), 0);
    }
    // The middle of the top edge must stay opaque, so the rounding takes away only the corners and
    // does not thin the straight sides.
    EXPECT_EQ(qAlpha(rund.pixel(160, 0)), 255);
}

// Per component of premultiplied pixels: the mean difference and how many
// pixels differ by more than `weit` in any component.
struct Abstand {
    double mittel = 0;
    int weit = 0;
};
// Works on the stored premultiplied bytes, so nearly clear pixels weigh little here, unlike in
// unterschiede. Both images need 32-bit pixels and the same size. The parameter weit is the limit
// in steps, the field of that name the count beyond it.
Abstand abstand(const QImage& a, const QImage& b, int weit) {
    Abstand r;
    double summe = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const quint32*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const quint32*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            int groesste = 0;
            for (int k = 0; k < 32; k += 8) {
                const int d = std::abs(int((p[x] >> k) & 0xff) - int((q[x] >> k) & 0xff));
                summe += d;
                groesste = std::max(groesste, d);
            }
            r.weit += groesste > weit;
        }
    }
    r.mittel = summe / (4.0 * a.width() * a.height());
    return r;
}

// The bars as Qt fills them: rounded rectangles (continuous corners) with a
// vertical gradient, the caps with corners of radius 1.
QImage balkenMitQt(const KlangDaten& d, int w, int h, KlangFarbe f) {
    QImage b = leer(w, h);
    QPainter p(&b);
    p.setRenderHint(QPainter::Antialiasing);
    // The gap grows with the width but never falls below 2 points: 560 gives 2.24 and 1920 gives
    // 7.68. The geometry must stay equal to that of the balken style, or the comparison fails at
    // every bar edge.
    const double g = std::max(0.004 * w, 2.0), bw = (0.94 * w - 39 * g) / 40;
    const double x0 = 0.03 * w, yb = 0.92 * h, hm = 0.8 * h;
    for (int i = 0; i < 40; ++i) {
        const double x = x0 + i * (bw + g), H = std::max(double(d.werte[std::size_t(i)]) * hm, 3.0),
                     y = yb - H;
        const KlangRGB c = palette(f, i / 39.0);
        // The gradient spans the bar's own height, so short and tall bars alike go from full
        // opacity at the top to half at the baseline.
        QLinearGradient v(QPointF(x, y), QPointF(x, yb));
        v.setColorAt(0, QColor::fromRgbF(float(c.r), float(c.g), float(c.b), 1));
        v.setColorAt(1, QColor::fromRgbF(float(c.r), float(c.g), float(c.b), 0.5f));
        p.fillPath(sKontinuierlich(QRectF(x, y, bw, H), bw / 2), v);
        p.fillPath(sKontinuierlich(QRectF(x, yb - double(d.spitzen[std::size_t(i)]) * hm - 5, bw, 2.5), 1),
                   QColor::fromRgbF(1, 1, 1, 0.85f));
    }
    return b;
}

// The own drawing of the bars looks like Qt's: on average well within a
// step, and only along the soft edges (distance against area coverage, the
// caps' corners) a few pixels more than 32 steps off; in both sizes, lively
// and at rest.
TEST(KlangMaler, BalkenWieQtsVerlauf) {
    testApp();
    const KlangDaten lebhaft = lebendig(), still(t0);
    for (const KlangDaten* d : {&lebhaft, &still})
        for (const QSize g : {QSize(560, 320), QSize(1920, 1080)}) {
            const QImage eigen = nurStil(KlangStil::balken, *d, g.width(), g.height(), KlangFarbe::neon);
            const QImage qt = balkenMitQt(*d, g.width(), g.height(), KlangFarbe::neon);
            const Abstand a = abstand(eigen, qt, 32);
            EXPECT_LT(a.mittel, 0.25) << g.width();
            EXPECT_LT(a.weit, 20) << g.width();
        }
}

// The rounded corners take away what Qt's fill of the outside takes away.
TEST(KlangMaler, EckenWieQtsAbzug) {
    testApp();
    const KlangDaten d = lebendig();
    // At a ratio of 1.5 the image has 840×480 pixels but is still drawn as 560×320 points, so the
    // radius of 18 points covers 27 pixels.
    for (const double dpr : {1.0, 1.5}) {
        KlangMaler m;
        QImage eckig(int(560 * dpr), int(320 * dpr), QImage::Format_ARGB32_Premultiplied), rund = eckig;
        eckig.setDevicePixelRatio(dpr);
        rund.setDevicePixelRatio(dpr);
        m.male(eckig, t0 + 3.3, d,
               {KlangStil::spiegel, KlangFarbe::feuerEis, KlangReaktion::puls, {}, 0.4, 0});
        for (int i = 0; i < 2; ++i) // the second frame with the corners kept
            m.male(rund, t0 + 3.3, d,
                   {KlangStil::spiegel, KlangFarbe::feuerEis, KlangReaktion::puls, {}, 0.4, 18});
        QImage qt = eckig;
        {
            // The block ends the painter before qt is read.
            QPainter p(&qt);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath aussen;
            aussen.addRect(QRectF(0, 0, 560, 320));
            aussen.addPath(sKontinuierlich(QRectF(0, 0, 560, 320), 18));
            // With the odd-even rule the area covered by both the rectangle and the rounded shape
            // counts as outside, so only the four corner pieces are filled, and DestinationOut
            // erases them by the fill's coverage.
            aussen.setFillRule(Qt::OddEvenFill);
            p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            p.fillPath(aussen, Qt::black);
        }
        const Abstand a = abstand(rund, qt, 1);
        EXPECT_EQ(a.weit, 0) << dpr;
        EXPECT_EQ(qAlpha(rund.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(rund.pixel(rund.width() / 2, 0)), 255);
    }
}

TEST(KlangMaler, ReaktionenMitEigenemBildAlsBilder) {
    testApp();
    QImage eigen(320, 180, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&eigen);
        QLinearGradient g(0, 0, 320, 180);
        g.setColorAt(0, QColor(230, 60, 40));
        g.setColorAt(1, QColor(40, 90, 230));
        p.fillRect(eigen.rect(), g);
        // Sharp edges, so that a small zoom shows.
        for (int y = 0; y < 180; y += 20)
            for (int x = (y / 20) % 2 * 20; x < 320; x += 40)
                p.fillRect(x, y, 20, 20, QColor(20, 20, 20));
    }
    KlangDaten d = lebendig();
    // A full beat gives the beat-driven reactions enough strength to stand out clearly from the
    // still picture.
    d.beat = 1;
    KlangMaler m;
    const QImage ruhig =
        bildFuer(m, d, {KlangStil::nurBild, KlangFarbe::feuerEis, KlangReaktion::aus, eigen, 0.4, 12});
    for (KlangReaktion k : KlangVokabular::reaktionen) {
        const QImage b = bildFuer(m, d, {KlangStil::nurBild, KlangFarbe::feuerEis, k, eigen, 0.4, 12});
        bewahre(b, QString("reaktion-%1").arg(QString::fromUtf8(rohwert(k).data())));
        // With the reaction off the picture is the reference itself, so no difference can be asked
        // for.
        if (k != KlangReaktion::aus) {
            EXPECT_GT(unterschiede(b, ruhig), 500) << rohwert(k);
        }
    }
}

} // namespace

// The own bilinear drawing of a turned image looks like Qt's smooth drawing:
// on average within one step per channel, and nowhere far off except along
// the image's outer edge, where the two smooth differently.
TEST(KlangMaler, TransformiertWieQt) {
    struct Fall {
        int w, h;       // target
        int qw, qh;     // source
        double grad, s; // turn, scale
        QPointF mitte;  // where the source centre lands
        bool halbklar;  // half-transparent underneath instead of black
    };
    const Fall faelle[] = {
        {320, 200, 300, 190, 2.3, 1.03, {163.4, 97.2}, false},
        {320, 200, 300, 190, -1.7, 1.0, {158.9, 101.6}, true},
        {257, 311, 240, 300, 25, 0.9, {128, 150}, false},
        {640, 360, 560, 360, -0.4, 1.06, {321.3, 178.7}, false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(std::to_string(f.w) + "x" + std::to_string(f.h) + " " + std::to_string(f.grad));
        // A source with gradients, hard stripes and a soft alpha corner.
        QImage quelle(f.qw, f.qh, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < f.qh; ++y)
            for (int x = 0; x < f.qw; ++x) {
                // The corner is see-through, and the channels below are scaled by its alpha to
                // stay premultiplied: 230 · 120 / 255 = 108.
                const int a = x < 20 && y < 20 ? 120 : 255;
                const int r = (x * 255 / f.qw) * a / 255, g = ((x / 7 + y / 5) % 2 ? 230 : 30) * a / 255,
                          b = (y * 255 / f.qh) * a / 255;
                quelle.setPixel(x, y, qRgba(r, g, b, a));
            }
        QImage grund(f.w, f.h, QImage::Format_ARGB32_Premultiplied);
        grund.fill(f.halbklar ? QColor(0, 0, 80, 128) : QColor(Qt::black));
        QTransform m;
        // Qt applies the last call first: the source centre moves to the origin, is scaled and
        // turned there, and then lands on mitte. In the first case the source point (150, 95) ends
        // at (163.4, 97.2).
        m.translate(f.mitte.x(), f.mitte.y());
        m.rotate(f.grad);
        m.scale(f.s, f.s);
        m.translate(-f.qw / 2.0, -f.qh / 2.0);
        // The margins differ on purpose of the check: 3 pixels left, 4 right, 2 above and 2 below,
        // so swapped or shifted clip edges would show.
        const QRect grenze(3, 2, f.w - 7, f.h - 4);

        QImage qt = grund;
        {
            QPainter p(&qt);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.setClipRect(grenze);
            p.setTransform(m);
            p.drawImage(QPointF(0, 0), quelle);
        }
        QImage eigen = grund;
        KlangMaler::transformiert(eigen, quelle, m, grenze);
        if (const char* ordner = std::getenv("KLANGBILD_BILDER")) {
            qt.save(QString("%1/transformiert-qt-%2.png").arg(ordner).arg(f.w));
            eigen.save(QString("%1/transformiert-eigen-%2.png").arg(ordner).arg(f.w));
        }

        // Leads from a target pixel's centre back into the source, which tells for each pixel
        // whether it lies inside the image, outside it or on its edge.
        const QTransform zurueck = m.inverted();
        double summe = 0;
        int weit = 0, innen = 0, geaendert = 0, hoechst = 0;
        for (int y = 0; y < f.h; ++y)
            for (int x = 0; x < f.w; ++x) {
                const QRgb a = qt.pixel(x, y), b = eigen.pixel(x, y);
                const int d[4] = {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))};
                for (int k : d)
                    summe += k;
                if (b != grund.pixel(x, y)) ++geaendert;
                // Outside the clip nothing is drawn.
                if (!grenze.contains(x, y)) {
                    EXPECT_EQ(b, grund.pixel(x, y)) << x << "," << y;
                    continue;
                }
                const QPointF q = zurueck.map(QPointF(x + 0.5, y + 0.5));
                // Distance to the nearest source edge, negative outside: x = 1 at mid-height gives
                // 1, x = −4 gives −4.
                const double rand = std::min(std::min(q.x(), f.qw - q.x()), std::min(q.y(), f.qh - q.y()));
                // The band of 2.5 source pixels on both sides of the edge is left out of the peak
                // and outlier checks, but it has already gone into the mean.
                if (std::abs(rand) < 2.5) continue; // the outer edge
                if (rand > 0) ++innen;
                hoechst = std::max(hoechst, *std::max_element(d, d + 4));
                if (*std::max_element(d, d + 4) > 8) ++weit;
            }
        EXPECT_LE(summe / (4.0 * f.w * f.h), 1.0);
        // Qt weighs with coarser fractions, which on the stripes' steps of
        // 200 alone makes several levels: a few pixels there may differ more.
        EXPECT_LE(hoechst, 16);
        // One pixel in a thousand may be more than 8 steps off: 64 for a target of 320×200.
        EXPECT_LE(weit, f.w * f.h / 1000) << hoechst;
        EXPECT_GT(innen, f.w * f.h / 4); // the image really lands in the picture
        // Pixels that differ from the ground show that transformiert really drew, while innen
        // above follows from the geometry alone.
        EXPECT_GT(geaendert, f.w * f.h / 4);
    }
}
