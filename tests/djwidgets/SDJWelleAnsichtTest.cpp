#include "main/djwidgets/SDJFarbe.h"
#include "main/djwidgets/SDJWelle.h"
#include "main/djwidgets/SDJWelleZoom.h"
#include "main/djwidgets/SDJWellenLegende.h"
#include "tests/djwidgets/DJWidgetsTestHilfe.h"
#include "tests/hilfe/FokusHilfe.h"
#include "tests/hilfe/MalZaehler.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <array>
#include <cmath>
#include <vector>

using namespace djtest;

namespace {

// A per-stem record whose four stems follow a slow swell, vocals in the
// second half only.
SDJSpurwelle spuren(std::int64_t n) {
    std::vector<std::vector<std::uint8_t>> w(4, std::vector<std::uint8_t>(std::size_t(n)));
    for (std::int64_t i = 0; i < n; ++i) {
        const double s = 0.5 + 0.5 * std::sin(i * 0.05);
        w[0][std::size_t(i)] = std::uint8_t(60 + 100 * s);
        w[1][std::size_t(i)] = std::uint8_t(80 * s);
        w[2][std::size_t(i)] = std::uint8_t(50);
        w[3][std::size_t(i)] = i > n / 2 ? std::uint8_t(90 * s) : 0;
    }
    return SDJSpurwelle{1, w};
}

std::vector<float> welle(int n, float a) {
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[std::size_t(i)] = a * float(0.3 + 0.7 * std::fabs(std::sin(i * 0.21)));
    return v;
}

std::vector<float> minus(std::vector<float> v) {
    for (auto& x : v)
        x = -x;
    return v;
}

} // namespace

TEST(SDJWelle, SprungZiel) {
    struct Fall {
        double x, seitwaerts;
        std::vector<double> stellen;
        double ziel;
    };
    const double W = 200;
    for (const Fall& f : {Fall{100, 0, {}, 0.5}, Fall{-20, 0, {}, 0}, Fall{260, 0, {}, 1},
                          // 10.9 points from a spot: onto the spot; 11 points: the click itself.
                          Fall{100, 0, {0.5 + 10.9 / W}, 0.5 + 10.9 / W}, Fall{100, 0, {0.5 + 11 / W}, 0.5},
                          // Equally near: the first in the list.
                          Fall{100, 0, {0.5 + 5 / W, 0.5 - 5 / W}, 0.5 + 5 / W},
                          Fall{100, 0, {0.5 - 5 / W, 0.5 + 5 / W}, 0.5 - 5 / W},
                          // Once the drag has moved 2 points sideways the raw position follows.
                          Fall{100, 2, {0.5 + 3 / W}, 0.5}, Fall{100, -1.9, {0.5 + 3 / W}, 0.5 + 3 / W}})
        EXPECT_DOUBLE_EQ(SDJWelle::sprungZiel(f.x, W, f.seitwaerts, f.stellen), f.ziel) << f.x;
}

TEST(SDJWelle, KlickUndZugMeldenDieStelle) {
    std::vector<double> gesprungen;
    SDJWelle w({.welleMin = minus(welle(400, 0.8f)),
                .welleMax = welle(400, 0.8f),
                .position = 0.3,
                .stellen = {0.25},
                .springen = [&](double f) { gesprungen.push_back(f); }});
    w.resize(200, 26);
    // A click 8 points from the spot lands on it.
    klick(w, QPointF(58, 13));
    ASSERT_EQ(gesprungen.size(), 1u);
    EXPECT_DOUBLE_EQ(gesprungen[0], 0.25);
    // Pressing reports at once, every move reports, releasing reports nothing.
    druecken(w, QPointF(100, 13));
    ziehen(w, QPointF(150, 13));
    loslassen(w, QPointF(150, 13));
    EXPECT_EQ(gesprungen, (std::vector<double>{0.25, 0.5, 0.75}));
}

// With the focus the keys jump as on a Qt slider, from the play head, and
// the strip shows the ring.
TEST(SDJWelle, TastenSpringen) {
    std::vector<double> gesprungen;
    SDJWelle w({.welleMin = minus(welle(400, 0.8f)),
                .welleMax = welle(400, 0.8f),
                .position = 0.3,
                .springen = [&](double f) { gesprungen.push_back(f); }});
    w.resize(200, 26);
    ASSERT_TRUE(testhilfe::zeigeAktiv(w));
    EXPECT_TRUE(w.focusPolicy() & Qt::TabFocus);
    for (Qt::Key k : {Qt::Key_Right, Qt::Key_Left, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home,
                      Qt::Key_End, Qt::Key_A})
        QTest::keyClick(&w, k);
    ASSERT_EQ(gesprungen.size(), 6u);
    const double erwartet[] = {0.31, 0.29, 0.4, 0.2, 0, 1};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(gesprungen[i], erwartet[i], 1e-9) << i;
    w.clearFocus();
    const QImage ohne = w.grab().toImage();
    w.setFocus(Qt::TabFocusReason);
    EXPECT_NE(w.grab().toImage(), ohne);
}

TEST(SDJWelle, Bilder) {
    const QColor orange(255, 159, 10);
    {
        // Plain waveform: pale before the play head, strong after it.
        SDJWelle w({.welleMin = minus(welle(300, 0.9f)),
                    .welleMax = welle(300, 0.9f),
                    .position = 0.4,
                    .schlagBruchteile = {0.1, 0.2, 0.3, 0.6, 0.9},
                    .mischpunkt = 0.8,
                    .stellen = {0.15, 0.7}});
        w.resize(300, 40);
        const QImage bild = rendere(w, "welle-einfach");
        const QColor gespielt = mittel(bild, QRect(20, 18, 60, 4));
        const QColor voraus = mittel(bild, QRect(180, 18, 40, 4));
        EXPECT_GT(voraus.red(), gespielt.red() + 60);
        // The play head is white at 40 % of the width.
        EXPECT_GT(bild.pixelColor(120, 30).lightness(), 220);
        // Spot badges carry their numbers on yellow.
        const QColor badge = bild.pixelColor(int(0.7 * 300) + 1, 6);
        EXPECT_GT(badge.red(), 200);
        EXPECT_GT(badge.green(), 180);
    }
    {
        // Out-of-range positions put the head at the edges; empty lists still draw the rest.
        SDJWelle w({.welleMin = {}, .welleMax = welle(10, 1), .position = 1.7, .mischpunkt = 0.5});
        w.resize(200, 26);
        const QImage bild = rendere(w, "welle-leer");
        EXPECT_GT(hellste(bild, {199, 13}), 150);
        // No waveform without a minimum list; the dashed mix point is green.
        const QColor streifen = bild.pixelColor(60, 13);
        EXPECT_EQ(gemalteIn(bild, QRect(20, 3, 60, 20), streifen), 0);
        int gruen = 0;
        for (int y = 0; y < 26; ++y)
            gruen += bild.pixelColor(100, y).green() > 100;
        EXPECT_GT(gruen, 8);
        EXPECT_LT(gruen, 24);
    }
    {
        // Per-stem picture: coloured bands, the played part pale.
        SDJWelle w({.welleMin = {}, .welleMax = {}, .position = 0.5, .spur = spuren(2000)});
        w.resize(300, 40);
        const QImage bild = rendere(w, "welle-spuren");
        EXPECT_GT(gemalteIn(bild, QRect(160, 2, 140, 36)), 2000);
        EXPECT_GT(mittel(bild, QRect(200, 10, 60, 20)).lightness(),
                  mittel(bild, QRect(40, 10, 60, 20)).lightness());
        // Vocal ticks along the top in the second half only.
        const QColor streifen = bild.pixelColor(100, 39);
        EXPECT_GT(gemalteIn(bild, QRect(160, 0, 140, 3), streifen), 50);
        EXPECT_EQ(gemalteIn(bild, QRect(10, 0, 130, 3), streifen), 0);
    }
}

// A play head that moves a fraction of a pixel is not drawn again until the
// move can be seen: half a pixel, or the pale part a column longer. What is
// shown is then the strip drawn afresh at the position it shows.
TEST(SDJWelle, KopfMaltErstWennErSichtbarRueckt) {
    for (const bool mitSpur : {false, true}) {
        SDJWelle::Werte v{.welleMin = minus(welle(300, 0.9f)), .welleMax = welle(300, 0.9f), .position = 0.5};
        if (mitSpur) v.spur = spuren(2000);
        SDJWelle w(v);
        w.resize(400, 40);
        w.show();
        QApplication::processEvents();
        testhilfe::MalZaehler z(w);
        // Positions in pixels of the 400 wide strip, one after the other
        // from 200.0, and whether the strip is drawn again: the pale part ends
        // at the head's column, per stem at the next one, so both a whole
        // column and the step past it count.
        struct Fall {
            double x;
            bool malt;
        };
        const Fall faelle[] = {
            {200.1, true},   // past the column's start
            {200.3, false},  // 0.2 on
            {200.55, false}, // 0.45 on
            {200.62, true},  // 0.52 on
            {200.9, false},  // 0.28 on
            {199.0, true},   // back
            {201.0, true},   // onto another column
            {201.2, true},   // past its start
            {201.3, false},  // 0.1 on: shown at 201.2
        };
        double gezeigt = 200.0;
        for (const Fall& f : faelle) {
            v.position = f.x / 400;
            z.nullen();
            w.folge({v.position, {}, {}});
            QApplication::processEvents();
            if (f.malt) gezeigt = f.x;
            EXPECT_EQ(z.anzahl() > 0, f.malt) << (mitSpur ? "stems " : "plain ") << f.x;
            EXPECT_EQ(w.werte().position, v.position);
        }
        // The strip shows the head where it was last drawn, as a strip made there.
        SDJWelle frisch(v);
        frisch.resize(400, 40);
        SDJWelle::Werte da = v;
        da.position = gezeigt / 400;
        frisch.setze(da);
        EXPECT_TRUE(rendere(w, "welle-kopf-gezeigt") == rendere(frisch, "welle-kopf-frisch"))
            << (mitSpur ? "stems" : "plain");
    }
}

TEST(SDJWelleZoom, SlotsUndSchlaege) {
    // 12 s in 600 points: 50 points per second; the left edge is position − 6 s.
    struct Slot {
        int i;
        double position;
        std::int64_t k;
    };
    for (const Slot s : {Slot{300, 10, std::int64_t(10 * 86.1328125)},
                         {0, 6, 0},
                         {0, 5.999, 0}, // just before 0 rounds toward zero: slot 0
                         {0, 5.9, -8},
                         {599, 6, std::int64_t(599 / 50.0 * 86.1328125)}})
        EXPECT_EQ(SDJWelleZoom::slot(s.i, 600, s.position, 12), s.k) << s.i << " " << s.position;

    // Beats 0.5 s apart from an anchor at 1 s, window 0…4 s: beats 0…6 at 1, 1.5, … 4 s.
    const auto b = SDJWelleZoom::schlaege(400, 2, 4, 1, 0.5);
    ASSERT_EQ(b.size(), 7u);
    for (std::size_t i = 0; i < b.size(); ++i) {
        EXPECT_EQ(b[i].nummer, std::int64_t(i));
        EXPECT_DOUBLE_EQ(b[i].x, 100 + 50 * double(i));
        EXPECT_EQ(b[i].takt, i % 4 == 0);
    }
    // No grid at 0.05 s or less; never beats before the anchor.
    EXPECT_TRUE(SDJWelleZoom::schlaege(400, 2, 4, 1, 0.05).empty());
    EXPECT_TRUE(SDJWelleZoom::schlaege(400, 2, 4, 1, 0).empty());
    for (const auto& s : SDJWelleZoom::schlaege(400, 0, 12, 3, 0.5))
        EXPECT_GE(s.x, 0.5 * 400 / 12 * 6 + 0);
}

TEST(SDJWelleZoom, ZiehenMeldetSekunden) {
    double summe = 0;
    int einzelne = 0, enden = 0;
    SDJWelleZoom::Werte werte;
    werte.position = 30;
    werte.verschieben = [&](double d) {
        summe += d;
        ++einzelne;
    };
    werte.verschiebenEnde = [&] { ++enden; };
    SDJWelleZoom z(werte);
    z.resize(300, 34);
    // 300 points to the left in steps of 10: the first change only records.
    druecken(z, {290, 17});
    for (int x = 280; x >= -10; x -= 10)
        ziehen(z, {double(x), 17});
    loslassen(z, {-10, 17});
    EXPECT_NEAR(summe, 6.0 - 10 * 12 / 600.0, 1e-9);
    EXPECT_EQ(einzelne, 29);
    EXPECT_EQ(enden, 1);

    // Without `verschieben` a drag only reports its end; a mere click reports nothing.
    SDJWelleZoom::Werte ohne;
    ohne.verschiebenEnde = [&] { ++enden; };
    SDJWelleZoom z2(ohne);
    z2.resize(300, 34);
    druecken(z2, {100, 17});
    ziehen(z2, {140, 17});
    loslassen(z2, {140, 17});
    EXPECT_EQ(enden, 2);
    klick(z2, {100, 17});
    EXPECT_EQ(enden, 2);

    // A wider window scrubs further for the same movement.
    double weit = 0;
    SDJWelleZoom::Werte w48;
    w48.fenster = 48;
    w48.verschieben = [&](double d) { weit += d; };
    SDJWelleZoom z3(w48);
    z3.resize(300, 34);
    druecken(z3, {100, 17});
    ziehen(z3, {101, 17});
    ziehen(z3, {161, 17});
    loslassen(z3, {161, 17});
    EXPECT_NEAR(weit, -60 * 48 / 600.0, 1e-9);
}

// With the focus Left and Right scrub a 24th of the window, each a scrub
// of its own, + and − zoom; the close-up shows the ring.
TEST(SDJWelleZoom, TastenSchiebenUndZoomen) {
    std::vector<double> geschoben, zooms;
    int enden = 0;
    SDJWelleZoom::Werte werte;
    werte.position = 30;
    werte.verschieben = [&](double d) { geschoben.push_back(d); };
    werte.verschiebenEnde = [&] { ++enden; };
    werte.zoom = [&](double f) { zooms.push_back(f); };
    SDJWelleZoom z(werte);
    z.resize(300, 34);
    ASSERT_TRUE(testhilfe::zeigeAktiv(z));
    QTest::keyClick(&z, Qt::Key_Right);
    QTest::keyClick(&z, Qt::Key_Left);
    QTest::keyClick(&z, Qt::Key_Plus, Qt::ShiftModifier);
    QTest::keyClick(&z, Qt::Key_Minus, Qt::KeypadModifier);
    QTest::keyClick(&z, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(geschoben, (std::vector<double>{0.5, -0.5}));
    EXPECT_EQ(enden, 2);
    EXPECT_EQ(zooms, (std::vector<double>{2, 0.5}));
    z.clearFocus();
    const QImage ohne = z.grab().toImage();
    z.setFocus(Qt::TabFocusReason);
    EXPECT_NE(z.grab().toImage(), ohne);
}

TEST(SDJWelleZoom, Bilder) {
    {
        SDJWelleZoom::Werte w;
        w.minW = minus(welle(3000, 0.5f));
        w.maxW = welle(3000, 0.5f);
        w.position = 3; // near the start: the left fifth shows nothing
        w.anker = 0.2;
        w.periode = 0.5;
        w.fenster = 8;
        w.marken = {2.0, -1, 4.0, 1.0, 5.5};
        w.cue = 1.5;
        SDJWelleZoom z(w);
        z.resize(320, 34);
        const QImage bild = rendere(z, "zoom-anfang");
        // Before 0 s (x < 40) no waveform.
        const QColor streifen = bild.pixelColor(8, 30);
        EXPECT_EQ(gemalteIn(bild, QRect(3, 12, 8, 10), streifen), 0);
        EXPECT_GT(gemalteIn(bild, QRect(200, 12, 30, 10), streifen), 100);
        // The play head in the middle.
        EXPECT_GT(bild.pixelColor(160, 25).lightness(), 220);
        // Slot 4 (index 4) is red again like slot 0: its flag at 5.5 s.
        const QColor flagge = bild.pixelColor(int((5.5 - (-1)) * 40) + 2, 1);
        EXPECT_GT(flagge.red(), 200);
        EXPECT_LT(flagge.green(), 120);
    }
    {
        SDJWelleZoom::Werte w;
        w.position = 40;
        w.spur = spuren(8000);
        w.anker = 0.1;
        w.periode = 0.48;
        SDJWelleZoom z(w);
        z.resize(320, 40);
        const QImage bild = rendere(z, "zoom-spuren");
        EXPECT_GT(gemalteIn(bild, QRect(170, 3, 140, 34), bild.pixelColor(3, 38)), 1500);
    }
}

TEST(SDJWellenLegende, VierFarbenInStapelOrdnung) {
    SDJWellenLegende l;
    l.resize(l.sizeHint());
    const QImage bild = rendere(l, "legende");
    // The squares left to right: bass red, drums blue, other green, vocals pink.
    std::vector<QColor> quadrate;
    for (int x = 0; x < bild.width(); ++x) {
        const QColor c = bild.pixelColor(x, bild.height() / 2);
        if (c.saturation() > 120 && (quadrate.empty() || std::abs(c.hue() - quadrate.back().hue()) > 20))
            quadrate.push_back(c);
    }
    ASSERT_EQ(quadrate.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const QColor soll = SDJFarbe::spur(std::array{1, 0, 2, 3}[std::size_t(i)]);
        EXPECT_NEAR(quadrate[std::size_t(i)].hue(), soll.hue(), 6) << i;
    }
}
