// The kit's arithmetic with the design's numbers.
#include "main/panel/SBausatzRechnung.h"
#include "main/einstellungen/SEQVoreinstellung.h"
#include "main/panel/SAnimation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace SRechnung;

// One row of the table for anteil. The share is (wert - lo) / (hi - lo), so 6 in -12…12 gives 18 /
// 24 = 0.75. It is not clamped: 2 in 0…1 stays 2.
struct AnteilFall {
    double wert, lo, hi, erwartet;
};

TEST(BausatzRechnung, AnteilDesBereichs) {
    const AnteilFall faelle[] = {
        {0.5, 0, 1, 0.5},
        {0, 0, 1, 0},
        {1, 0, 1, 1},
        {6, -12, 12, 0.75},
        {2, 0, 1, 2},
        {-1, 0, 1, -1},
        // Equal bounds: no share, and no division by zero.
        {5, 5, 5, 0},
        {0, 0, 0, 0},
        {-3, 2, 2, 0},
    };
    for (const auto& f : faelle)
        EXPECT_DOUBLE_EQ(anteil(f.wert, f.lo, f.hi), f.erwartet) << f.wert << " in " << f.lo << "…" << f.hi;
}

// Stop i of n sits at i / (n - 1). One stop would divide by zero, so it is pinned to 0, and zero
// stops give an empty list. The vectors compare exactly because halves and quarters have exact
// binary values.
TEST(BausatzRechnung, GleichVerteilteStopps) {
    EXPECT_EQ(gleichVerteilt(5), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    EXPECT_EQ(gleichVerteilt(3), (std::vector<double>{0, 0.5, 1}));
    EXPECT_EQ(gleichVerteilt(1), (std::vector<double>{0}));
    EXPECT_TRUE(gleichVerteilt(0).empty());
}

struct SchieberFall {
    double x, breite, lo, hi, erwartet;
};

// The pointer is held to the track before it is mapped, so -50 and 300 on a 200-point track give
// lo and hi. In between the mapping is linear: 50 of 200 in -12…12 is -12 + 0.25 * 24 = -6.
TEST(BausatzRechnung, SchieberWertAusZeiger) {
    const SchieberFall faelle[] = {
        {0, 200, 0, 1, 0},      {200, 200, 0, 1, 1},    {100, 200, 0, 1, 0.5},
        {-50, 200, 0, 1, 0},    {300, 200, 0, 1, 1},    {100, 200, -12, 12, 0},
        {50, 200, -12, 12, -6}, {30, 0, 0.2, 0.9, 0.2}, // a control of width 0 maps to lo
        {80, 200, 3, 3, 3},                             // equal bounds
    };
    for (const auto& f : faelle)
        EXPECT_DOUBLE_EQ(schieber::wertAusX(f.x, f.breite, f.lo, f.hi), f.erwartet) << "x=" << f.x;
}

TEST(BausatzRechnung, SchieberFuellungUndDaumen) {
    // A value at lo still shows a dot the size of the track's thickness.
    EXPECT_DOUBLE_EQ(schieber::fuellBreite(0, 200, 8), 8);
    EXPECT_DOUBLE_EQ(schieber::fuellBreite(0.5, 200, 8), 100);
    EXPECT_DOUBLE_EQ(schieber::fuellBreite(1.5, 200, 8), 300); // beyond hi: longer than the track
    // The thumb is centred on the share and kept inside the track. On 200 points 0.5 gives 100 - 9
    // = 91, 0.02 would give 4 - 9 = -5 and stops at 0, and 182 leaves room for the 18-point thumb.
    const struct {
        double f, erwartet;
    } daumen[] = {{0, 0}, {0.02, 0}, {0.5, 91}, {1, 182}, {1.5, 182}, {-1, 0}};
    for (const auto& d : daumen)
        EXPECT_DOUBLE_EQ(schieber::daumenLinks(d.f, 200), d.erwartet) << d.f;
}

// The dial runs 270 degrees from 135, so share g lies at 135 + 270 * g: 0.75 gives 337.5. With
// mitte the arc starts at 270 instead, and von stays the smaller angle on either side. The end is
// 405, not wrapped to 45, so bis never falls below von.
TEST(BausatzRechnung, ReglerBogen) {
    const struct {
        double g;
        bool mitte;
        double von, bis;
        bool sichtbar;
    } faelle[] = {
        {0.5, true, 270, 270, false},   // −12…12 at 0 with mitte: no arc
        {0.75, true, 270, 337.5, true}, // −12…12 at 6
        {0.25, true, 202.5, 270, true}, // −12…12 at −6 grows to the left
        {0, false, 135, 135, false},    // 0…100 at 0
        {1, false, 135, 405, true},     // 0…100 at 100: the whole track
        {0.001, false, 135, 135.27, false},
    };
    for (const auto& f : faelle) {
        const auto b = regler::wertBogen(f.g, f.mitte);
        EXPECT_NEAR(b.von, f.von, 1e-9) << f.g;
        EXPECT_NEAR(b.bis, f.bis, 1e-9) << f.g;
        // An arc can have a length and still count as not visible: share 0.001 spans 0.27 degrees
        // and is reported as hidden.
        EXPECT_EQ(b.sichtbar, f.sichtbar) << f.g;
    }
    EXPECT_DOUBLE_EQ(regler::zeigerWinkel(0.5), 270); // straight up
    EXPECT_DOUBLE_EQ(regler::zeigerWinkel(0.75), 337.5);
    // With y growing downwards, 270 degrees points up: the point is at y = 10 - 5 = 5.
    const auto oben = regler::aufKreis(10, 10, 5, 270);
    EXPECT_NEAR(oben.x, 10, 1e-12);
    EXPECT_NEAR(oben.y, 5, 1e-12);
}

// A drag of 170 points covers the whole range whatever its size, and dragging up (negative dy)
// raises the value. So -42.5 in -12…12 adds 42.5 / 170 * 24 = 6, and 17 in 0…100 takes 10 from 50.
// The result is clamped to lo…hi.
TEST(BausatzRechnung, ReglerZiehen) {
    const struct {
        double start, dy, lo, hi, erwartet;
    } faelle[] = {
        {0, -85, -12, 12, 12}, {0, -200, -12, 12, 12}, {0, 170, -12, 12, -12}, {0, -42.5, -12, 12, 6},
        {50, 17, 0, 100, 40},  {0, 0, -12, 12, 0},     {4, -30, 4, 4, 4}, // equal bounds stay put
    };
    for (const auto& f : faelle)
        EXPECT_DOUBLE_EQ(regler::ziehWert(f.start, f.dy, f.lo, f.hi), f.erwartet)
            << f.start << " dy " << f.dy;
}

// The unit is appended as given, so its leading blank belongs to the caller's string. Exact ties
// go to the even digit (-6.5 becomes -6, 0.125 becomes 0.12), and a small negative value keeps its
// sign as -0.
TEST(BausatzRechnung, ReglerWertText) {
    const struct {
        double wert;
        int nachkomma;
        const char* einheit;
        const char* erwartet;
    } faelle[] = {
        {3.25, 1, " dB", "3.2 dB"}, // as %.1f: the exact binary value rounds to even
        {3.26, 1, " dB", "3.3 dB"},  {12, 0, " %", "12 %"},     {-6.5, 0, "", "-6"},   {0.125, 2, "", "0.12"},
        {1234567, 0, "", "1234567"}, {-0.4, 0, " dB", "-0 dB"}, {2.5, 3, "", "2.500"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(regler::wertText(f.wert, f.nachkomma, f.einheit), f.erwartet);
}

TEST(BausatzRechnung, ReglerMasse) {
    EXPECT_DOUBLE_EQ(regler::radius(64, 64), 27);
    EXPECT_DOUBLE_EQ(regler::knopfRadius(64, 64), 18);
    // A column is at least 70 points wide; larger dials set their own width.
    EXPECT_DOUBLE_EQ(regler::spaltenBreite(64), 70);
    EXPECT_DOUBLE_EQ(regler::spaltenBreite(90), 90);
    // The hit area is the circle with centre 32, 32 and radius 32, edge included: (0, 32) is
    // exactly 32 away and still hits. (3, 3) is 29 * √2, about 41, away and misses.
    EXPECT_TRUE(regler::trifftScheibe(32, 32, 64));
    EXPECT_TRUE(regler::trifftScheibe(0, 32, 64));
    EXPECT_FALSE(regler::trifftScheibe(3, 3, 64)); // corner of the square, outside the circle
    EXPECT_FALSE(regler::trifftScheibe(64, 64, 64));
}

TEST(BausatzRechnung, SpektrumBalken) {
    const std::vector<float> vier = {1, 0.5f, 0, 0.25f};
    const auto b = spektrum::balken(vier, 100, 40);
    // ASSERT ends the test here on a wrong count, because the lines below index four bars.
    ASSERT_EQ(b.size(), 4u);
    // Four bars with three gaps of 2 points fill the width: 4 * 23.5 + 3 * 2 = 100. Each bar
    // therefore starts 25.5 after the one before.
    const double xs[] = {0, 25.5, 51, 76.5};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(b[i].x, xs[i]);
        EXPECT_DOUBLE_EQ(b[i].breite, 23.5);
    }
    EXPECT_EQ(b[1], (Rechteck{25.5, 20, 23.5, 20})); // 0.5 of 40 points: y 20…40
    EXPECT_EQ(b[2], (Rechteck{51, 38, 23.5, 2}));    // silent: a 2-point stub
    EXPECT_DOUBLE_EQ(b[0].hoehe, 40);
    // The radius is half the bar's width but at most 2. Four bars on 100 points are 23.5 wide and
    // hit the limit; sixteen on 40 are 0.625 wide and get 0.3125.
    EXPECT_DOUBLE_EQ(spektrum::eckRadius(4, 100), 2);
    EXPECT_DOUBLE_EQ(spektrum::eckRadius(16, 40), (40 - 30) / 16.0 / 2);

    const auto ohne = spektrum::balken(spektrum::ohneWerte(), 200, 30);
    ASSERT_EQ(ohne.size(), 16u);
    for (const auto& r : ohne)
        EXPECT_DOUBLE_EQ(r.hoehe, 2);
    EXPECT_TRUE(spektrum::balken({}, 100, 40).empty());
    const std::vector<float> hoch = {1.5f};
    EXPECT_DOUBLE_EQ(spektrum::balken(hoch, 10, 40)[0].hoehe, 60); // not limited
}

// The frequency axis is logarithmic over three decades, 20 to 20000 Hz: 100 Hz lies at log10(100 /
// 20) / 3 = 0.23299 of the width. The gain axis is linear, with +12 dB at the top and -12 dB at
// the bottom.
TEST(BausatzRechnung, EqAchsen) {
    const double W = 1000, H = 120;
    EXPECT_NEAR(eq::x(20, W), 0, 1e-9);
    EXPECT_NEAR(eq::x(20000, W), W, 1e-9);
    EXPECT_NEAR(eq::x(100, W) / W, 0.23299, 1e-5);
    EXPECT_NEAR(eq::x(1000, W) / W, 0.56632, 1e-5);
    EXPECT_NEAR(eq::x(10000, W) / W, 0.89966, 1e-5);
    EXPECT_DOUBLE_EQ(eq::y(12, H), 0);
    EXPECT_DOUBLE_EQ(eq::y(0, H), 60);
    EXPECT_DOUBLE_EQ(eq::y(-12, H), 120);
    EXPECT_DOUBLE_EQ(eq::y(0.005, H), 60 - 0.005 / 24 * H); // the handle moves by the exact gain
    EXPECT_NEAR(eq::punktFrequenz(0), 20, 1e-4);
    EXPECT_NEAR(eq::punktFrequenz(140), 20000, 0.05);

    // Handle positions as shares of the width, rounded to four decimals, hence the tolerance of
    // 5e-5. Neighbours are about 0.1003 apart, which is log10(2) / 3, one octave.
    const double griffe[] = {0.0646, 0.1650, 0.2653, 0.3656, 0.4660, 0.5663, 0.6667, 0.7670, 0.8674, 0.9677};
    const auto& baender = SEQVoreinstellung::baender();
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_NEAR(eq::x(baender[i], 1), griffe[i], 5e-5) << "Band " << i;
}

// The band whose handle is nearest wins. At 0.22 of the width, band 2 (0.2653) is 0.045 away and
// band 1 (0.1650) is 0.055 away. Without handles the result is -1, which must not be used as an
// index.
TEST(BausatzRechnung, EqBandWahl) {
    const double W = 400;
    std::vector<double> griffX;
    for (float f : SEQVoreinstellung::baender())
        griffX.push_back(eq::x(f, W));
    const struct {
        double x;
        int band;
    } faelle[] = {
        {0.22 * W, 2}, {0.2 * W, 1}, {0, 0}, {W, 9}, {0.5663 * W, 5},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(eq::bandWahl(f.x, griffX), f.band) << f.x / W;
    const double gleichweit[] = {0, 10, 20};
    EXPECT_EQ(eq::bandWahl(5, gleichweit), 0); // a tie keeps the lower band
    EXPECT_EQ(eq::bandWahl(15, gleichweit), 1);
    EXPECT_EQ(eq::bandWahl(10, {}), -1);
}

// The height is clamped to the plot, turned into dB and rounded to half steps: 0.27 of the height
// is 12 - 0.27 * 24 = 5.52, so 5.5.
TEST(BausatzRechnung, EqGewinnAusHoehe) {
    const double H = 120;
    const struct {
        double y;
        float db;
    } faelle[] = {
        {0.25 * H, 6}, {0.27 * H, 5.5f}, {-10, 12},      {0, 12},
        {0.5 * H, 0},  {H, -12},         {1.4 * H, -12}, {0.49 * H, 0.5f}, // 0.24 dB → 0
    };
    for (const auto& f : faelle)
        EXPECT_FLOAT_EQ(eq::gewinnAusY(f.y, H), f.db == 0.5f ? 0.0f : f.db) << f.y / H;
    // Ties round away from zero, unlike in wertText: 0.25 becomes 0.5 and -5.75 becomes -6.
    const struct {
        double ein;
        float aus;
    } halbe[] = {{0.25, 0.5f}, {-0.25, -0.5f}, {0.74, 0.5f}, {0.76, 1.0f},
                 {5.52, 5.5f}, {-5.75, -6.0f}, {0, 0}};
    for (const auto& h : halbe)
        EXPECT_FLOAT_EQ(eq::halbeDB(h.ein), h.aus) << h.ein;
}

TEST(BausatzRechnung, EqAntwort) {
    const auto& f = SEQVoreinstellung::baender();
    SEQVoreinstellung::Kurve flach{};
    for (float l : eq::antwort(flach, f))
        EXPECT_FLOAT_EQ(l, 0);
    // 0.005 dB counts as 0 for the curve.
    SEQVoreinstellung::Kurve winzig{};
    winzig.fill(0.005f);
    for (float l : eq::antwort(winzig, f))
        EXPECT_FLOAT_EQ(l, 0);

    // One band at +12 must give a single hill over its own handle. Band 5 sits at 0.5663 of the
    // width, near point 79 of 0…140, so the curve rises from point 40 to 60 and falls from 100 to
    // 120. The peak may stay just below 12 because no point has to hit the band exactly.
    SEQVoreinstellung::Kurve spitze{};
    spitze[5] = 12;
    const auto a = eq::antwort(spitze, f);
    const auto hoechster = std::max_element(a.begin(), a.end()) - a.begin();
    EXPECT_NEAR(eq::x(eq::punktFrequenz(int(hoechster)), 1), 0.566, 0.01);
    EXPECT_GT(a[std::size_t(hoechster)], 11.5f);
    EXPECT_LE(a[std::size_t(hoechster)], 12.0f);
    EXPECT_LT(std::fabs(a.front()), 0.3f);
    EXPECT_LT(std::fabs(a.back()), 0.3f);
    EXPECT_LT(a[40], a[60]);
    EXPECT_LT(a[120], a[100]);

    // Limited to ±12 dB although the bands add up to more.
    SEQVoreinstellung::Kurve viel{};
    viel.fill(-24);
    for (float l : eq::antwort(viel, f))
        EXPECT_GE(l, -12.0f);
}

TEST(BausatzRechnung, EqSpektrumBalken) {
    const double W = 500, H = 130;
    const std::vector<float> voll(16, 1.0f);
    const auto b = eq::spektrumBalken(voll, W, H);
    ASSERT_EQ(b.size(), 16u);
    // A bar takes 0.55 of a sixteenth of the width, but its centre follows the frequency axis, not
    // even slots: the first is at 0.1003, which is 40 Hz, and the last at 0.8529, about 7240 Hz.
    // Full level reaches 0.85 of the height, measured from the bottom edge.
    const double bw = W / 16 * 0.55;
    EXPECT_NEAR((b.front().x + bw / 2) / W, 0.1003, 1e-4);
    EXPECT_NEAR((b.back().x + bw / 2) / W, 0.8529, 1e-4);
    for (const auto& r : b) {
        EXPECT_NEAR(r.hoehe, 0.85 * H, 1e-9);
        EXPECT_NEAR(r.y + r.hoehe, H, 1e-9);
        EXPECT_NEAR(r.breite, bw, 1e-9);
    }
    EXPECT_TRUE(eq::spektrumBalken({}, W, H).empty());
}

TEST(BausatzRechnung, SchalterDaumen) {
    EXPECT_DOUBLE_EQ(schalter::daumenLinks(0), 0);
    EXPECT_DOUBLE_EQ(schalter::daumenLinks(1), 16);
}

// For einfarbig the picture flag does not matter and any wege above 0 selects the filled symbol.
// Otherwise the flag decides: with a picture the number is 0.85 at 0 wege and 1.0 above, without
// one the plain symbol is used whatever wege says.
TEST(BausatzRechnung, MenueSymbolWahl) {
    using menue::Wahl;
    const struct {
        const char* stil;
        int wege;
        bool bild;
        Wahl erwartet;
    } faelle[] = {
        {"einfarbig", 0, true, {"waveform.circle", 1}},
        {"einfarbig", 1, true, {"waveform.circle.fill", 1}},
        {"einfarbig", 3, false, {"waveform.circle.fill", 1}},
        {"farbig", 0, true, {"", 0.85}},
        {"farbig", 2, true, {"", 1.0}},
        {"farbig", 0, false, {"waveform.circle", 1}},
        {"farbig", 5, false, {"waveform.circle", 1}},
        {"blau", 0, true, {"", 0.85}}, // unknown: like farbig
        {"", 1, true, {"", 1.0}},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(menue::waehle(f.stil, f.wege, f.bild), f.erwartet) << f.stil << f.wege;
}

TEST(BausatzAnimation, FederErreichtZiel) {
    // sofort is static and shared by every SAnimiert, so each test sets it before it relies on
    // stepping.
    SAnimiert::sofort = false;
    const struct {
        double antwort, daempfung;
        bool schwingtUeber;
    } faelle[] = {{0.18, 0.9, false}, {0.3, 0.7, true}, {0.4, 0.65, true}, {0.3, 1.0, false}};
    for (const auto& f : faelle) {
        SAnimiert a(18);
        a.feder(22, f.antwort, f.daempfung);
        double hoechster = 18;
        double zeit = 0;
        // schritt returns false once the spring rests, and by then the value is exactly the
        // target. The limit of 5 seconds keeps a spring that never settles from hanging the test.
        while (a.schritt(1.0 / 60) && zeit < 5) {
            zeit += 1.0 / 60;
            hoechster = std::max(hoechster, a.wert());
        }
        EXPECT_TRUE(a.ruht()) << f.antwort;
        EXPECT_DOUBLE_EQ(a.wert(), 22);
        EXPECT_LT(zeit, 4 * f.antwort + 0.5);
        // The margin of 0.01 separates real overshoot from a trace. On a way of 4, damping 0.9
        // overshoots by only about 0.006, while 0.7 gives about 0.18.
        EXPECT_EQ(hoechster > 22.01, f.schwingtUeber) << f.daempfung;
    }
}

TEST(BausatzAnimation, AusklingenDauertGenau) {
    SAnimiert::sofort = false;
    SAnimiert a(0.9);
    // Runs to 0.5 in 0.25 seconds. After 0.1 + 0.1 it still moves; the step of 0.06 passes the
    // end, returns false and lands on the target without going beyond it.
    a.ausklingen(0.5, 0.25);
    EXPECT_TRUE(a.schritt(0.1));
    EXPECT_LT(a.wert(), 0.9);
    EXPECT_GT(a.wert(), 0.5);
    EXPECT_TRUE(a.schritt(0.1));
    EXPECT_FALSE(a.schritt(0.06));
    EXPECT_DOUBLE_EQ(a.wert(), 0.5);
    EXPECT_DOUBLE_EQ(sAusklingKurve(0), 0);
    EXPECT_NEAR(sAusklingKurve(1), 1, 1e-9);
    EXPECT_GT(sAusklingKurve(0.5), 0.6); // quick start, slow end
    // With sofort set, feder jumps to the target at once and rests without a call to schritt.
    SAnimiert::sofort = true;
    SAnimiert b(1);
    b.feder(3, 0.3, 0.7);
    EXPECT_TRUE(b.ruht());
    EXPECT_DOUBLE_EQ(b.wert(), 3);
    // Reset so that later tests in the same process animate again. The EXPECT checks above do not
    // leave the function when they fail, so this line is still reached.
    SAnimiert::sofort = false;
}
