// The kit's controls under pointer events, and each control rendered
// offscreen to a PNG under the build folder with pixel checks.
#include "PanelTestHilfe.h"

#include "main/einstellungen/SoundOptionen.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/panel/KartenPfeil.h"
#include "main/panel/SBausatzRechnung.h"
#include "main/panel/SChip.h"
#include "main/panel/SDrehregler.h"
#include "main/panel/SEQKurve.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SGeraeteKachel.h"
#include "main/panel/SGlas.h"
#include "main/panel/SKarte.h"
#include "main/panel/SSchalter.h"
#include "main/panel/SSchieber.h"
#include "main/panel/SSpektrum.h"
#include "main/panel/SoundMenueSymbol.h"

#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// Drives the panel's controls with synthetic pointer events and checks the values they write, then
// renders them and compares single pixels or areas. Values mostly sit in a local variable or a
// Gezaehlt, which a control reads and writes through an SBindung. Positions and colours are chosen
// so that each check can be worked out by hand from the control's size and range.
// SAnimiert::sofort is on during each test, so a picture taken right after a change shows the end
// state. The flag is static and is cleared again afterwards.
class Bausatz : public ::testing::Test {
protected:
    void SetUp() override {
        testApp();
        SAnimiert::sofort = true;
    }
    void TearDown() override { SAnimiert::sofort = false; }
};

// A value owned by the test that counts the writes made through its binding.
template <class T> struct Gezaehlt {
    // Value-initialised, so a test that sets nothing starts from 0, false or a curve of zeros.
    T wert{};
    std::vector<T> schreibe;
    // Both functions capture this, so the object must outlive the control and stay where it is.
    // Each write is recorded, even one that repeats the current value.
    SBindung<T> bindung() {
        return {[this] { return wert; },
                [this](const T& neu) {
                    wert = neu;
                    schreibe.push_back(neu);
                }};
    }
};

// Mean of the three channels, from 0 to 255. White at 6 % over black comes out at about 15.
double helligkeit(const QImage& bild, int x, int y) {
    const QColor c = bild.pixelColor(x, y);
    return (c.red() + c.green() + c.blue()) / 3.0;
}

// ---- palette and glass ------------------------------------------------------

TEST_F(Bausatz, PaletteUndVerlaeufe) {
    EXPECT_EQ(SFarbe::feuer(), QColor::fromRgbF(1, 0.42f, 0.14f));
    EXPECT_EQ(SFarbe::tiefEis(), QColor::fromRgbF(0.2f, 0.45f, 1));
    EXPECT_EQ(SFarbe::marke().farben.size(), 5u);
    EXPECT_EQ(SFarbe::markeKurz().farben.size(), 3u);
    // Stretched over any shape: all colours at the same shares of the width.
    for (const QRectF r : {QRectF(10, 0, 6, 4), QRectF(0, 0, 600, 20)}) {
        const QLinearGradient g = SFarbe::marke().waagrecht(r);
        EXPECT_DOUBLE_EQ(g.start().x(), r.left());
        EXPECT_DOUBLE_EQ(g.finalStop().x(), r.right());
        ASSERT_EQ(g.stops().size(), 5);
        // Five colours spread evenly lie at 0, 0.25, 0.5, 0.75 and 1. The second one is therefore
        // at 0.25 for the narrow and the wide rectangle alike.
        EXPECT_DOUBLE_EQ(g.stops()[1].first, 0.25);
        EXPECT_EQ(g.stops()[2].second, QColor::fromRgbF(0.97f, 0.97f, 0.97f));
        EXPECT_EQ(g.stops()[4].second, SFarbe::tiefEis());
    }
}

TEST_F(Bausatz, GlasMitStandardwertenUndRand) {
    auto* inhalt = new QLabel; // owned by the glass from here on
    // The glass has no parent, so the unique_ptr owns it. The label is its child and is deleted
    // with it.
    std::unique_ptr<SGlasFlaeche> glas(sGlas(inhalt));
    EXPECT_EQ(inhalt->parentWidget(), glas.get());
    EXPECT_DOUBLE_EQ(glas->glas().radius, 18);
    EXPECT_DOUBLE_EQ(glas->glas().hell, 0.06);
    glas->resize(240, 120);
    const QColor grund(0, 0, 0);
    const QImage bild = rendere(*glas, "glas", grund);
    ASSERT_EQ(bild.size(), QSize(240, 120));
    EXPECT_GT(gezeichnetePixel(bild, grund, QRect(0, 0, 240, 120)), 0);
    // The corner lies outside the rounded shape.
    EXPECT_EQ(bild.pixelColor(0, 0), grund);
    // The border is brightest at the top-left and fades to the bottom-right.
    EXPECT_GT(helligkeit(bild, 40, 0), helligkeit(bild, 200, 119) + 10);
    // The fill is white at 6 %.
    EXPECT_NEAR(helligkeit(bild, 120, 60), 255 * 0.06, 2);

    // Square corners and no fill: only the border shows.
    SGlasFlaeche eckig(SGlas{0, 0});
    eckig.resize(100, 50);
    const QImage rand = rendere(eckig, "glas-eckig", grund);
    EXPECT_NE(rand.pixelColor(0, 0), grund);
    // With a fill of 0 the middle must keep the exact background colour, not just something close
    // to it.
    EXPECT_EQ(rand.pixelColor(50, 25), grund);
}

// ---- slider -----------------------------------------------------------------

TEST_F(Bausatz, SchieberSetztWertAusZeiger) {
    Gezaehlt<double> v;
    SSchieber s(v.bindung());
    s.resize(200, 24);
    EXPECT_EQ(s.height(), 24);
    // The value is x / 200, held between 0 and 1: 100 gives 0.5, -50 gives 0 and 300 gives 1.
    const struct { double x, erwartet; } druck[] = {{0, 0}, {200, 1}, {100, 0.5}, {-50, 0}, {300, 1}};
    for (const auto& d : druck) {
        // The press alone already sets the value. No move is needed.
        druecken(s, {d.x, 12});
        EXPECT_TRUE(s.zieht());
        loslassen(s, {d.x, 12});
        EXPECT_FALSE(s.zieht());
        EXPECT_DOUBLE_EQ(v.wert, d.erwartet) << d.x;
    }
    EXPECT_EQ(v.schreibe.size(), 5u); // one write per event

    v.schreibe.clear();
    druecken(s, {20, 12});
    ziehen(s, {60, 12});
    ziehen(s, {-80, 5});
    ziehen(s, {500, 30});
    loslassen(s, {500, 30});
    // 20 / 200 = 0.1 and 60 / 200 = 0.3, then both ends are clamped. The changing y has no
    // influence, and the release adds no fifth write.
    EXPECT_EQ(v.schreibe, (std::vector<double>{0.1, 0.3, 0, 1}));
}

TEST_F(Bausatz, SchieberDoppelklickSetztStandard) {
    Gezaehlt<double> v;
    v.wert = 5;
    SSchieber s(v.bindung(), {-12, 12}, 0.0);
    s.resize(240, 24);
    // The first press at 200 of 240 sets -12 + 24 * 200 / 240 = 8. The double click then replaces
    // it with the default 0, and the closing release must not bring the 8 back.
    doppelklick(s, {200, 12});
    EXPECT_DOUBLE_EQ(v.wert, 0);

    Gezaehlt<double> ohne;
    SSchieber t(ohne.bindung(), {-12, 12});
    t.resize(240, 24);
    // 180 of 240 is a share of 0.75, and -12 + 24 * 0.75 = 6. This slider was given no default to
    // return to.
    doppelklick(t, {180, 12});
    // Only the presses wrote; the double click itself changed nothing.
    EXPECT_DOUBLE_EQ(ohne.wert, 6);
    for (double w : ohne.schreibe)
        EXPECT_DOUBLE_EQ(w, 6);
}

TEST_F(Bausatz, SchieberDaumenWaechstBeimZiehen) {
    double v = 0.3;
    SSchieber s(SBindung<double>::auf(v));
    s.resize(200, 24);
    EXPECT_DOUBLE_EQ(s.daumenGroesse(), 18);
    druecken(s, {60, 12});
    EXPECT_DOUBLE_EQ(s.daumenGroesse(), 22);
    loslassen(s, {60, 12});
    EXPECT_DOUBLE_EQ(s.daumenGroesse(), 18);
    // No real pointer exists offscreen, so entering and leaving are sent as events by hand.
    QEnterEvent rein({10, 10}, {10, 10}, {10, 10});
    QApplication::sendEvent(&s, &rein);
    EXPECT_TRUE(s.hover());
    QEvent raus(QEvent::Leave);
    QApplication::sendEvent(&s, &raus);
    EXPECT_FALSE(s.hover());
}

TEST_F(Bausatz, SchieberZeichnetFuellungBisZumWert) {
    const struct {
        double wert;
        const char* name;
    } faelle[] = {
        {0.5, "schieber-mitte"}, {0.25, "schieber-viertel"}, {0.0, "schieber-null"}, {1.4, "schieber-ueber"}};
    for (const auto& f : faelle) {
        double v = f.wert;
        SSchieber s(SBindung<double>::auf(v));
        s.resize(200, 24);
        const QImage bild = rendere(s, f.name);
        ASSERT_EQ(bild.size(), QSize(200, 24));
        EXPECT_GT(gezeichnetePixel(bild), 200 * 4);
        // End of the fill in pixels, at least 8 even for the value 0. A value of 1.4 gives 280,
        // beyond the picture's 200 pixels, which the conditions below have to allow for.
        const int ende = int(std::max(f.wert * 200, 8.0));
        const int daumenLinks = int(SRechnung::schieber::daumenLinks(f.wert, 200));
        // Inside the fill (left of the thumb) the warm gradient shows; past
        // the fill's end only the faint track.
        const int innen = std::min(ende, daumenLinks) - 3;
        // The sample lies three pixels left of the fill's end or of the thumb's edge, whichever
        // comes first. If that falls too close to the left rim there is no fill to look at.
        if (innen > 3) {
            EXPECT_GT(helligkeit(bild, innen, 12), 120) << f.name;
        }
        // The bare track can only be judged where the sample is inside the picture and clear of
        // the thumb.
        if (ende + 12 < 199 && daumenLinks + 22 < ende + 12) {
            EXPECT_LT(helligkeit(bild, ende + 12, 12), 60) << f.name;
        }
        // The thumb's centre is white.
        const int mitte = daumenLinks + 9;
        EXPECT_GT(helligkeit(bild, mitte, 12), 235) << f.name;
    }
}

TEST_F(Bausatz, SchieberMitGleichenGrenzen) {
    Gezaehlt<double> v;
    v.wert = 3;
    SSchieber s(v.bindung(), {3, 3});
    s.resize(120, 24);
    // A range of width 0 has no meaningful share, so 0 is the agreed answer and the thumb stands
    // at the left end.
    EXPECT_DOUBLE_EQ(s.anteil(), 0);
    const QImage bild = rendere(s, "schieber-gleiche-grenzen");
    EXPECT_GT(helligkeit(bild, 9, 12), 235); // thumb at the left end
    druecken(s, {90, 12});
    // Any share of the range from 3 to 3 is 3, so the press at 90 must not move the value.
    EXPECT_DOUBLE_EQ(v.wert, 3);
}

// ---- rotary knob ------------------------------------------------------------

TEST_F(Bausatz, ReglerDrehtMitSenkrechtemZug) {
    Gezaehlt<double> v;
    SDrehregler r(v.bindung(), {-12, 12}, 0, "Bass", " dB", 1, 64, true);
    r.resize(r.sizeHint());
    EXPECT_EQ(r.width(), 70);
    const QPointF mitte = r.scheibe().center();
    druecken(r, mitte);
    EXPECT_TRUE(r.aktiv());
    EXPECT_EQ(r.startWert(), 0.0);
    // A full range of 24 takes 170 pixels, and upwards is negative y. 42.5 up gives 24 * 42.5 /
    // 170 = 6, and 85 gives 12.
    ziehen(r, mitte + QPointF(30, -42.5)); // sideways travel is ignored
    EXPECT_DOUBLE_EQ(v.wert, 6);
    ziehen(r, mitte + QPointF(0, -85));
    EXPECT_DOUBLE_EQ(v.wert, 12);
    ziehen(r, mitte + QPointF(0, -200));
    EXPECT_DOUBLE_EQ(v.wert, 12);
    // Travel counts from the point of the press, not from the last position, so the overshoot
    // before it leaves no trace. 170 down means 0 - 24, clamped to -12.
    ziehen(r, mitte + QPointF(0, 170));
    EXPECT_DOUBLE_EQ(v.wert, -12);
    loslassen(r, mitte + QPointF(0, 170));
    EXPECT_FALSE(r.aktiv());
    // A start value exists only while a drag is running.
    EXPECT_FALSE(r.startWert().has_value());
    EXPECT_EQ(v.schreibe.size(), 5u); // the press and four moves

    // A new drag starts from the value the last one left.
    druecken(r, mitte);
    // The start is now -12, and 85 pixels up add 12, which makes 0. Had the old start value
    // remained, the result would be 12.
    ziehen(r, mitte + QPointF(0, -85));
    loslassen(r, mitte + QPointF(0, -85));
    EXPECT_DOUBLE_EQ(v.wert, 0);
}

TEST_F(Bausatz, ReglerDoppelklickNurAufDerScheibe) {
    Gezaehlt<double> v;
    v.wert = 7;
    SDrehregler r(v.bindung(), {-12, 12}, 0, "Höhen", " dB");
    r.resize(r.sizeHint());
    const QRectF s = r.scheibe();
    // The point lies 30 pixels from the centre in both directions, about 42 in all, and the disc's
    // radius is 32. The presses within the double click must not write either.
    doppelklick(r, s.topLeft() + QPointF(2, 2)); // inside the square, outside the circle
    EXPECT_DOUBLE_EQ(v.wert, 7);
    EXPECT_TRUE(v.schreibe.empty());
    // About 14 pixels from the centre, well inside the disc. The presses start a drag from 7, and
    // the double click then sets the default 0.
    doppelklick(r, s.center() + QPointF(10, 10));
    EXPECT_DOUBLE_EQ(v.wert, 0);
}

TEST_F(Bausatz, ReglerWertZeile) {
    double v = 3.25;
    SDrehregler r(SBindung<double>::auf(v), {-12, 12}, 0, "Bass", " dB", 1);
    // 3.25 is exact in binary, so this is a true tie between 3.2 and 3.3. The expected text pins
    // down which way the formatting goes.
    EXPECT_EQ(r.wertZeile(), QStringLiteral("3.2 dB"));
    v = 12;
    // The line is built from the bound variable on each call, and the one decimal stays even for a
    // whole number.
    EXPECT_EQ(r.wertZeile(), QStringLiteral("12.0 dB"));
    double gleich = 5;
    SDrehregler g(SBindung<double>::auf(gleich), {5, 5}, 5, "Leer");
    EXPECT_DOUBLE_EQ(g.anteil(), 0); // equal bounds: no division by zero
    g.resize(g.sizeHint());
    EXPECT_GT(gezeichnetePixel(rendere(g, "regler-gleiche-grenzen")), 100);
}

TEST_F(Bausatz, ReglerZeichnetBogenUndZeiger) {
    // Each case names an angle where the value arc must show and one where only the track may
    // show; -1 leaves a check out. A centred knob at 6 fills from its middle towards the value, so
    // 300 is lit and 200, on the other side, stays bare.
    const struct {
        double wert;
        bool mitte;
        double lo, hi;
        double winkelMitBogen, winkelOhneBogen;
        const char* name;
    } faelle[] = {
        {6, true, -12, 12, 300, 200, "regler-mitte-6"},
        {100, false, 0, 100, 380, -1, "regler-voll"},
        {0, false, 0, 100, -1, 300, "regler-null"},
        {0, true, -12, 12, -1, 300, "regler-mitte-0"},
    };
    for (const auto& f : faelle) {
        double v = f.wert;
        SDrehregler r(SBindung<double>::auf(v), {f.lo, f.hi}, 0, "Bass", " dB", 0, 64, f.mitte);
        r.resize(r.sizeHint());
        const QImage bild = rendere(r, f.name);
        ASSERT_EQ(bild.size(), r.sizeHint());
        EXPECT_GT(gezeichnetePixel(bild), 500);
        const QPointF c = r.scheibe().center();
        // The radius comes from SRechnung::regler, so the samples follow that calculation and not
        // a number copied into the test.
        const double radius = SRechnung::regler::radius(64, 64);
        const auto farbe = [&](double winkel) {
            const auto p = SRechnung::regler::aufKreis(c.x(), c.y(), radius, winkel);
            return bild.pixelColor(int(std::lround(p.x)), int(std::lround(p.y)));
        };
        // The value arc is bright, the bare track faint.
        const auto hell = [](const QColor& c) { return (c.red() + c.green() + c.blue()) / 3.0; };
        if (f.winkelMitBogen > 0) {
            EXPECT_GT(hell(farbe(f.winkelMitBogen)), 120) << f.name;
        }
        if (f.winkelOhneBogen > 0) {
            EXPECT_LT(hell(farbe(f.winkelOhneBogen)), 70) << f.name;
        }
    }
    // The pointer of a centred knob at 0 points straight up.
    double null = 0;
    SDrehregler r(SBindung<double>::auf(null), {-12, 12}, 0, "Bass", "", 0, 64, true);
    r.resize(r.sizeHint());
    const QImage bild = rendere(r, "regler-zeiger");
    const QPointF c = r.scheibe().center();
    // Both samples lie 10.8 pixels from the centre, one above and one to the right. Only the upper
    // one may hit the pointer.
    EXPECT_GT(helligkeit(bild, int(c.x()), int(c.y() - 0.6 * 18)), 200);
    EXPECT_LT(helligkeit(bild, int(c.x() + 0.6 * 18), int(c.y())), 120);
}

// A control keeps its drawing as a picture between repaints: a change of
// what it shows draws it afresh, exactly as a new control with that state.
TEST_F(Bausatz, GemerktesBildFolgtDemWert) {
    struct Fall {
        const char* name;
        // Builds a control bound to the given number. The number must outlive the control, because
        // changing it later is how the test alters what is shown.
        std::function<std::unique_ptr<QWidget>(double&)> baue;
        double vorher, nachher;
    };
    const Fall faelle[] = {
        {"regler",
         [](double& v) {
             return std::make_unique<SDrehregler>(SBindung<double>::auf(v), SBereich{-12, 12}, 0, "Bass",
                                                  " dB", 0, 64, true);
         },
         -6, 4},
        {"regler-gleicher-text",
         [](double& v) {
             // Without decimals 3.1 and 3.3 both read "3 dB", but the pointer angle differs. A
             // stored picture compared by its text alone would stay at the old angle.
             return std::make_unique<SDrehregler>(SBindung<double>::auf(v), SBereich{-12, 12}, 0, "Bass",
                                                  " dB", 0, 64, true);
         },
         3.1, 3.3},
        {"schieber", [](double& v) { return std::make_unique<SSchieber>(SBindung<double>::auf(v)); }, 0.2,
         0.8},
    };
    for (const Fall& f : faelle) {
        double wert = f.vorher;
        auto w = f.baue(wert);
        w->resize(w->sizeHint().expandedTo(QSize(200, 0)));
        const QImage vorher = rendere(*w, QString(f.name) + "-vorher");
        // Only the variable changes and the control is told nothing. It has to notice the new
        // value itself when it is drawn.
        wert = f.nachher;
        const QImage nachher = rendere(*w, QString(f.name) + "-nachher");
        double frisch = f.nachher;
        auto neu = f.baue(frisch);
        neu->resize(w->size());
        const QImage erwartet = rendere(*neu, QString(f.name) + "-frisch");
        EXPECT_NE(nachher, vorher) << f.name;
        // Being different from the old picture is not enough. A mix of old and new parts would
        // pass the check above but not this one.
        EXPECT_EQ(nachher, erwartet) << f.name;
    }
}

// ---- spectrum bars ----------------------------------------------------------

TEST_F(Bausatz, SpektrumZeichntBalkenAusQuelle) {
    int aufrufe = 0;
    std::optional<std::vector<float>> werte = std::vector<float>{1, 0.5f, 0, 0.25f};
    // Returns a copy of werte as it is at the time of the call, so the test can swap the data
    // between two pictures.
    SSpektrum s([&] {
        ++aufrufe;
        return werte;
    });
    s.resize(100, 40);
    const QImage bild = rendere(s, "spektrum");
    EXPECT_EQ(aufrufe, 1); // one call per frame
    ASSERT_EQ(bild.size(), QSize(100, 40));
    EXPECT_GT(gezeichnetePixel(bild), 1000);
    const QColor grund(15, 20, 43);
    EXPECT_EQ(bild.pixelColor(24, 39), grund); // the gap between the first bars
    EXPECT_NE(bild.pixelColor(10, 2), grund);  // a full bar reaches the top
    EXPECT_EQ(bild.pixelColor(37, 15), grund); // half a bar: above y 20 nothing
    EXPECT_NE(bild.pixelColor(37, 25), grund);
    EXPECT_GT(bild.pixelColor(37, 38).red(), 200); // warm at the bottom
    EXPECT_GT(bild.pixelColor(10, 2).blue(), 200); // cold at the top of a full bar

    werte.reset(); // none: 16 stubs of 2 points
    const QImage stummel = rendere(s, "spektrum-ohne");
    // The stubs fill only rows 38 and 39 of the 40, so the rows down to 36 must stay bare.
    EXPECT_EQ(gezeichnetePixel(stummel, grund, QRect(0, 0, 100, 37)), 0);
    EXPECT_GT(gezeichnetePixel(stummel, grund, QRect(0, 38, 100, 2)), 50);

    // An empty list is not the same as none: it has no bars at all, so not even stubs are drawn.
    werte = std::vector<float>{};
    EXPECT_EQ(gezeichnetePixel(rendere(s, "spektrum-leer")), 0);
}

// ---- equalizer curve --------------------------------------------------------

TEST_F(Bausatz, EqKurveZiehtNaechstesBand) {
    Gezaehlt<SEQVoreinstellung::Kurve> eq;
    int aenderungen = 0;
    SEQKurve k(eq.bindung(), {}, [&] { ++aenderungen; });
    k.resize(400, 120);
    // Bands lie on a logarithmic axis, with 62 Hz at about 0.164 of the width and 125 Hz at about
    // 0.265, so 0.22 is nearer to band 2. The height 0.25 gives 12 - 24 * 0.25 = 6.
    druecken(k, {0.22 * 400, 0.25 * 120});
    ASSERT_EQ(k.aktivesBand(), 2);
    EXPECT_FLOAT_EQ(eq.wert[2], 6);
    // 0.27 gives 12 - 6.48 = 5.52, which is stored as 5.5. The band stays the one chosen at the
    // press, however far the pointer moves sideways.
    ziehen(k, {0.9 * 400, 0.27 * 120}); // sideways: still band 2
    EXPECT_EQ(k.aktivesBand(), 2);
    EXPECT_FLOAT_EQ(eq.wert[2], 5.5f);
    ziehen(k, {0.5 * 400, -30});
    EXPECT_FLOAT_EQ(eq.wert[2], 12);
    ziehen(k, {0.5 * 400, 300});
    EXPECT_FLOAT_EQ(eq.wert[2], -12);
    loslassen(k, {0.5 * 400, 300});
    EXPECT_FALSE(k.aktivesBand().has_value());
    // One press and three moves. The release reports nothing.
    EXPECT_EQ(aenderungen, 4);
    EXPECT_EQ(eq.schreibe.size(), 4u);
    for (std::size_t i = 0; i < 10; ++i)
        if (i != 2) {
            EXPECT_FLOAT_EQ(eq.wert[i], 0) << i;
        }

    // At 0.2 the distance to band 1 is about 0.036 and to band 2 about 0.065, so a small shift
    // from 0.22 changes the choice.
    druecken(k, {0.2 * 400, 60});
    EXPECT_EQ(k.aktivesBand(), 1);
    loslassen(k, {0.2 * 400, 60});
}

TEST_F(Bausatz, EqBeschriftungSitztUnterIhrenGriffen) {
    SEQVoreinstellung::Kurve gains{};
    SEQKurve k(SBindung<SEQVoreinstellung::Kurve>::auf(gains));
    // Bands 31, 62, 125, 250, 500, 1k, 2k, 4k, 8k, 16k: the labels name every second one.
    const struct {
        const char* text;
        int band;
    } erwartet[] = {{"31", 0}, {"125", 2}, {"500", 4}, {"2k", 6}, {"8k", 8}};
    // The handles move with the width, so the labels must be placed anew each time. The narrowest
    // width is the hardest case for the bounds checked below.
    for (int breite : {260, 400, 640}) {
        k.resize(breite, 130);
        const auto marken = k.beschriftung();
        ASSERT_EQ(marken.size(), std::size(erwartet));
        for (std::size_t i = 0; i < marken.size(); ++i) {
            EXPECT_EQ(marken[i].text, QString::fromLatin1(erwartet[i].text));
            EXPECT_NEAR(marken[i].feld.center().x(), k.griffMitte(erwartet[i].band).x(), 0.5)
                << erwartet[i].text << " bei " << breite;
            EXPECT_GE(marken[i].feld.left(), 0);
            EXPECT_LE(marken[i].feld.right(), breite);
            EXPECT_LE(marken[i].feld.bottom(), 130);
        }
    }
    rendere(k, "eq-beschriftung");
}

TEST_F(Bausatz, EqKurveZeichnetGriffeUndKurve) {
    SEQVoreinstellung::Kurve gains{};
    SEQKurve flach(SBindung<SEQVoreinstellung::Kurve>::auf(gains));
    flach.resize(400, 130);
    const QImage bild = rendere(flach, "eq-flach");
    ASSERT_EQ(bild.size(), QSize(400, 130));
    for (int i = 0; i < 10; ++i) {
        const QPointF g = flach.griffMitte(i);
        // A gain of 0 lies halfway between 12 at the top and -12 at the bottom, so at 130 / 2 =
        // 65.
        EXPECT_NEAR(g.y(), 65, 1e-9);
        EXPECT_GT(helligkeit(bild, int(g.x()), int(g.y())), 230) << i;
    }
    for (float l : flach.antwort())
        EXPECT_FLOAT_EQ(l, 0);

    gains[5] = 12;
    std::vector<float> pegel(16, 1.0f);
    int abrufe = 0;
    SEQKurve spitze(SBindung<SEQVoreinstellung::Kurve>::auf(gains), [&] {
        ++abrufe;
        return std::optional(pegel);
    });
    spitze.resize(400, 130);
    const QImage hoch = rendere(spitze, "eq-spitze");
    rendere(spitze, "eq-spitze");
    EXPECT_EQ(abrufe, 1);                           // repaints between the layer's frames reuse its levels
    EXPECT_NEAR(spitze.griffMitte(5).y(), 0, 1e-9); // on the top edge
    // 1 kHz on a logarithmic axis from 20 Hz to 20 kHz: log10(1000 / 20) / 3 is about 0.5663.
    EXPECT_NEAR(spitze.griffMitte(5).x() / 400, 0.5663, 1e-4);
    // The curve near 1 kHz runs close to the top; the fill under it is coloured.
    const int x1k = int(0.56632 * 400);
    EXPECT_GT(gezeichnetePixel(hoch, QColor(15, 20, 43), QRect(x1k - 6, 0, 12, 8)), 10);
    EXPECT_GT(gezeichnetePixel(hoch, QColor(15, 20, 43), QRect(x1k - 4, 30, 8, 30)), 100);
    // Far from the band the flat curve sits on the middle line.
    EXPECT_EQ(gezeichnetePixel(hoch, QColor(15, 20, 43), QRect(int(0.02 * 400), 5, 4, 24)), 0);
    // The faint spectrum bars stand on the bottom edge.
    EXPECT_GT(gezeichnetePixel(hoch, QColor(15, 20, 43), QRect(int(0.1003 * 400) - 2, 40, 4, 60)), 100);
}

// ---- switch, tile, chevron --------------------------------------------------

TEST_F(Bausatz, SchalterSchaltetAufKlick) {
    Gezaehlt<bool> an;
    SSchalter s(an.bindung());
    EXPECT_EQ(s.sizeHint(), QSize(38, 22));
    s.resize(s.sizeHint());
    // This click falls on the left half and the later one at x = 30 on the right. Both toggle, so
    // the side that is hit does not choose the state.
    klick(s, {10, 11});
    EXPECT_TRUE(an.wert);
    const QImage ein = rendere(s, "schalter-an");
    ASSERT_EQ(ein.size(), QSize(38, 22));
    EXPECT_DOUBLE_EQ(s.lage(), 1);
    EXPECT_GT(helligkeit(ein, 27, 11), 235);     // thumb at the right end
    EXPECT_GT(ein.pixelColor(8, 11).red(), 200); // gradient track
    klick(s, {30, 11});
    EXPECT_FALSE(an.wert);
    const QImage aus = rendere(s, "schalter-aus");
    EXPECT_GT(helligkeit(aus, 11, 11), 235); // thumb at the left end
    EXPECT_LT(helligkeit(aus, 30, 11), 80);
    // Each click writes once. Press and release must not both count.
    EXPECT_EQ(an.schreibe, (std::vector<bool>{true, false}));

    // A caption widens the row and is part of the hit area.
    const QString lang = QStringLiteral("Eine sehr lange Beschriftung, die nie gekürzt wird");
    SSchalter mit(an.bindung(), lang);
    mit.resize(mit.sizeHint());
    // 38 for the switch, 8 for the gap and more than 200 for the text, so the size hint leaves
    // room for the whole caption.
    EXPECT_GT(mit.width(), 38 + 8 + 200);
    // Five pixels from the right end is far out in the caption. The binding was false after the
    // last click, so a hit makes it true.
    klick(mit, {mit.width() - 5.0, 11});
    EXPECT_TRUE(an.wert);
    EXPECT_GT(
        gezeichnetePixel(rendere(mit, "schalter-beschriftung"), QColor(15, 20, 43), QRect(150, 0, 100, 22)),
        20);
}

TEST_F(Bausatz, GeraeteKachelMeldetKlick) {
    int tipps = 0;
    SGeraeteKachel k(QStringLiteral("Studio-Lautsprecher"), QStringLiteral("speaker.wave.2"), false,
                     [&] { ++tipps; });
    k.resize(k.sizeHint());
    // kachel() is smaller than the widget, which leaves room at the edges for the growth on hover.
    klick(k, k.kachel().center());
    EXPECT_EQ(tipps, 1);
    EXPECT_FALSE(k.aktiv()); // the caller decides
    const QImage ruhig = rendere(k, "kachel");
    ASSERT_EQ(ruhig.size(), k.sizeHint());
    EXPECT_GT(gezeichnetePixel(ruhig), 150);

    k.setzeAktiv(true);
    const QImage aktiv = rendere(k, "kachel-aktiv");
    // Brighter fill when selected (0.13 against 0.05 white).
    const QPoint leer(int(k.kachel().left()) + 8, int(k.kachel().bottom()) - 8);
    // The step from 0.05 to 0.13 white over this background is about (255 - 26) * 0.08 = 18
    // levels, so a margin of 10 tells the two apart.
    EXPECT_GT(helligkeit(aktiv, leer.x(), leer.y()), helligkeit(ruhig, leer.x(), leer.y()) + 10);

    // Hovering brightens an inactive tile from 0.05 to 0.09 white and grows
    // it by 3 %; the selected tile keeps 0.13 and grows too.
    SGeraeteKachel ruhend(QStringLiteral("Monitor"), QStringLiteral("display"), false, [] {});
    ruhend.resize(ruhend.sizeHint());
    const QImage vorher = rendere(ruhend, "kachel-ohne-hover");
    QEnterEvent rein({10, 10}, {10, 10}, {10, 10});
    QApplication::sendEvent(&ruhend, &rein);
    EXPECT_TRUE(ruhend.hover());
    const QImage nachher = rendere(ruhend, "kachel-hover");
    const QColor grund(15, 20, 43);
    // Red is 15 in the background, so the step from 0.05 to 0.09 white is 240 * 0.04 = 9.6 levels.
    const double stufe = (255 - grund.red()) * 0.04;
    EXPECT_NEAR(nachher.pixelColor(leer).red() - vorher.pixelColor(leer).red(), stufe, 2.5);
    // Grown: the border now reaches beyond the tile's own rectangle.
    const int ueber = int(k.kachel().left()) - 2;
    // A strip one pixel wide, two pixels left of the tile. It must be empty first, or the check
    // after the hover would prove nothing.
    EXPECT_EQ(gezeichnetePixel(vorher, grund, QRect(ueber, 30, 1, 20)), 0);
    EXPECT_GT(gezeichnetePixel(nachher, grund, QRect(ueber, 30, 1, 20)), 0);

    QApplication::sendEvent(&k, &rein);
    EXPECT_TRUE(k.hover());
    const QImage aktivHover = rendere(k, "kachel-aktiv-hover");
    EXPECT_NEAR(aktivHover.pixelColor(leer).red(), aktiv.pixelColor(leer).red(), 2);
}

TEST_F(Bausatz, MausradAendertNichts) {
    // The wheel belongs to the scrolling panel around the controls.
    Gezaehlt<double> v;
    v.wert = 0.4;
    SSchieber s(v.bindung());
    s.resize(200, 24);
    SDrehregler r(v.bindung(), {0, 1}, 0, "Pegel");
    r.resize(r.sizeHint());
    for (QWidget* w : {static_cast<QWidget*>(&s), static_cast<QWidget*>(&r)}) {
        const QPointF wo(w->width() / 2.0, 12);
        QWheelEvent rad(wo, w->mapToGlobal(wo), {}, {0, 120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                        false);
        QApplication::sendEvent(w, &rad);
        // Qt passes an ignored wheel event on to the parent widget. Accepting it here would stop
        // the panel from scrolling while the pointer is over a control.
        EXPECT_FALSE(rad.isAccepted());
    }
    EXPECT_TRUE(v.schreibe.empty());
    EXPECT_DOUBLE_EQ(v.wert, 0.4);
}

TEST_F(Bausatz, GeraeteKachelKuerztLangeNamen) {
    SGeraeteKachel k(QStringLiteral("Ein außerordentlich langer Gerätename mit sehr vielen Wörtern darin"),
                     QStringLiteral("headphones"), true, [] {});
    const QStringList zeilen = k.namenZeilen();
    ASSERT_EQ(zeilen.size(), 2);
    // The name is cut after the second line, and the ellipsis character marks the cut. A short
    // name stays on one line without it.
    EXPECT_TRUE(zeilen[1].endsWith(QChar(0x2026))) << zeilen[1].toStdString();
    SGeraeteKachel kurz(QStringLiteral("Mikro"), QStringLiteral("mic"), false, [] {});
    EXPECT_EQ(kurz.namenZeilen(), QStringList{QStringLiteral("Mikro")});
    k.resize(k.sizeHint());
    EXPECT_GT(gezeichnetePixel(rendere(k, "kachel-lang")), 200);
    for (const char* name :
         {"headphones", "cable.connector", "display", "waveform.path", "speaker.wave.2", "mic"})
        EXPECT_TRUE(sSymbolVorhanden(QString::fromLatin1(name))) << name;
}

TEST_F(Bausatz, KartenPfeilKlapptUm) {
    Gezaehlt<bool> zu;
    // The bound value means "collapsed", so true shows the chevron pointing right and a click, by
    // making it false, turns it down.
    zu.wert = true;
    KartenPfeil pfeil(zu.bindung());
    EXPECT_EQ(pfeil.size(), QSize(18, 24));
    EXPECT_EQ(pfeil.symbolName(), QStringLiteral("chevron.right"));
    EXPECT_EQ(pfeil.toolTip(), QString::fromStdString(T("Ein- oder ausklappen")));
    const QImage rechts = rendere(pfeil, "pfeil-zu");
    klick(pfeil, {9, 12});
    EXPECT_FALSE(zu.wert);
    EXPECT_EQ(pfeil.symbolName(), QStringLiteral("chevron.down"));
    const QImage runter = rendere(pfeil, "pfeil-offen");
    EXPECT_GT(gezeichnetePixel(rechts), 10);
    EXPECT_GT(gezeichnetePixel(runter), 10);
    // The pixel counts above would also pass if the same chevron were drawn twice.
    EXPECT_NE(rechts, runter);
}

// ---- menu-bar icon ----------------------------------------------------------

TEST_F(Bausatz, MenueSymbolFolgtZustand) {
    SoundMenueSymbol symbol;
    int neu = 0;
    QObject::connect(&symbol, &SoundMenueSymbol::geaendert, [&] { ++neu; });
    ASSERT_TRUE(SoundMenueSymbol::laden(SoundMenueSymbol::standardRessource()).has_value());

    const QImage ruhend = symbol.bild();
    // 36 pixels at a ratio of 2 make an icon of 18 × 18 points.
    EXPECT_EQ(ruhend.size(), QSize(36, 36));
    EXPECT_DOUBLE_EQ(ruhend.devicePixelRatio(), 2);
    symbol.setzeAktiveWege(2);
    const QImage aktiv = symbol.bild();
    ruhend.save(QString::fromLocal8Bit(qgetenv("KALVERO_BUILD")) + "/panel-bilder/menue-ruhend.png");
    aktiv.save(QString::fromLocal8Bit(qgetenv("KALVERO_BUILD")) + "/panel-bilder/menue-aktiv.png");
    // Same image, only the opacity differs: 0.85 idle, 1 active.
    int verglichen = 0;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 36; ++x) {
            const int a = qAlpha(aktiv.pixel(x, y));
            // Alpha is a whole number. From 200 upwards one step changes the ratio by at most
            // 0.005, but for faint edge pixels rounding alone could exceed the tolerance of 0.02.
            if (a < 200) continue;
            EXPECT_NEAR(qAlpha(ruhend.pixel(x, y)) / double(a), 0.85, 0.02);
            ++verglichen;
        }
    // Without this a blank icon would pass, since the loop would then have compared nothing.
    EXPECT_GT(verglichen, 50);

    symbol.setzeSymbolStil("einfarbig");
    // The two routes set earlier still count after the change of style, so the filled variant is
    // chosen.
    EXPECT_EQ(symbol.wahl().symbol, "waveform.circle.fill");
    symbol.setzeAktiveWege(0);
    EXPECT_EQ(symbol.wahl().symbol, "waveform.circle");
    const QImage einfarbig = symbol.bild();
    int deckend = 0;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 36; ++x)
            deckend += qAlpha(einfarbig.pixel(x, y)) > 128;
    EXPECT_GT(deckend, 100);
    // The three changes are two routes, the monochrome style and back to no route.
    EXPECT_EQ(neu, 3); // each change asks for a new drawing at once

    // Without the colour image, the monochrome symbol stands in even while routes run.
    symbol.setzeSymbolStil("farbig");
    symbol.setzeRessource(QStringLiteral(":/symbole/gibt-es-nicht.svg"));
    symbol.setzeAktiveWege(4);
    // The fallback is the plain circle and not the filled one, although four routes are set.
    EXPECT_EQ(symbol.wahl().symbol, "waveform.circle");
    EXPECT_FALSE(symbol.symbol().isNull());
}

TEST_F(Bausatz, MenueSymbolFolgtDerOption) {
    // A folder of its own: a shared one would carry another run's choice.
    QTemporaryDir ordner;
    ASSERT_TRUE(ordner.isValid());
    VorgabenSpeicher speicher(ordner.filePath("optionen.json").toStdString());
    SoundOptionen optionen(speicher);
    int neu = 0;
    {
        // The inner block ends the icon's life while the options live on, which the last check of
        // this test needs.
        SoundMenueSymbol symbol;
        QObject::connect(&symbol, &SoundMenueSymbol::geaendert, [&] { ++neu; });
        symbol.folge(optionen);
        EXPECT_EQ(symbol.symbolStil(), QStringLiteral("farbig")); // the default
        // An empty symbol name stands for the colour image.
        EXPECT_TRUE(symbol.wahl().symbol.empty());
        optionen.setzeSymbolStil("einfarbig"); // at once, without a restart
        EXPECT_EQ(symbol.wahl().symbol, "waveform.circle");
        // A style that is not known is treated like the colour one.
        optionen.setzeSymbolStil("irgendwas");
        EXPECT_TRUE(symbol.wahl().symbol.empty());
        // Following the options with the default already in place reports nothing. Only the two
        // changes count.
        EXPECT_EQ(neu, 2);
    }
    optionen.setzeSymbolStil("einfarbig"); // the icon is gone and no longer listens
    EXPECT_EQ(neu, 2);
}

} // namespace

namespace {

TEST_F(Bausatz, KarteKlapptMitDemPfeil) {
    QTemporaryDir ordner; // its own: a shared one would carry another run's choice
    ASSERT_TRUE(ordner.isValid());
    VorgabenSpeicher speicher(ordner.filePath("optionen.json").toStdString());
    SKarte karte(QStringLiteral("Gesamtklang"), SKarte::eingeklappt(speicher, "gesamtEingeklappt"));
    auto* inhalt = new QLabel(QStringLiteral("Inhalt"));
    // A fixed height gives the sums below a known share for the content.
    inhalt->setFixedHeight(80);
    karte.inhalt()->addWidget(inhalt);
    karte.resize(300, karte.sizeHint().height());
    EXPECT_DOUBLE_EQ(karte.glas().radius, 18);
    EXPECT_DOUBLE_EQ(karte.offen(), 1); // absent key: open
    const int offenHoch = karte.sizeHint().height();
    // Top margin, title row, gap, content and bottom margin make at least 142.
    EXPECT_GE(offenHoch, 14 + 24 + 10 + 80 + 14);
    const QImage offen = rendere(karte, "karte-offen");
    // The title is drawn in the brand gradient: warm at its start.
    EXPECT_GT(gezeichnetePixel(offen, QColor(15, 20, 43), QRect(40, 14, 30, 24)), 30);

    auto* pfeil = karte.findChild<KartenPfeil*>();
    ASSERT_NE(pfeil, nullptr);
    klick(*pfeil, {9, 12});
    // The click goes through the binding into the store, so the choice is there for the next card
    // built with this key.
    EXPECT_EQ(speicher.wahrheit("gesamtEingeklappt"), true);
    EXPECT_DOUBLE_EQ(karte.offen(), 0);
    // Either the label or the container around it may be the one that is hidden. Both count as
    // collapsed.
    EXPECT_TRUE(inhalt->isHidden() || !inhalt->parentWidget()->isVisibleTo(&karte));
    // Strictly less than the open height minus the content's 80, so the gap above the content has
    // to go too.
    EXPECT_LT(karte.sizeHint().height(), offenHoch - 80);

    // A change made elsewhere shows after aktualisieren().
    speicher.setzeWahrheit("gesamtEingeklappt", false);
    karte.aktualisieren();
    EXPECT_DOUBLE_EQ(karte.offen(), 1);
    EXPECT_EQ(karte.sizeHint().height(), offenHoch);
}

} // namespace

namespace {

TEST_F(Bausatz, KontinuierlicheEcken) {
    const QRectF r(10, 20, 200, 80);
    // The rectangle is 80 high, so 40 is the largest radius that fits and 500 is far too large.
    // Even then the outline must touch all four sides without leaving the rectangle.
    for (double radius : {0.0, 6.0, 18.0, 40.0, 500.0}) {
        const QPainterPath pfad = sKontinuierlich(r, radius);
        EXPECT_NEAR(pfad.boundingRect().left(), r.left(), 1e-9) << radius;
        EXPECT_NEAR(pfad.boundingRect().right(), r.right(), 1e-9) << radius;
        EXPECT_NEAR(pfad.boundingRect().top(), r.top(), 1e-9) << radius;
        EXPECT_NEAR(pfad.boundingRect().bottom(), r.bottom(), 1e-9) << radius;
        EXPECT_TRUE(pfad.contains(r.center()));
        // Square corners only without a radius.
        EXPECT_EQ(pfad.contains(r.topLeft() + QPointF(0.5, 0.5)), radius == 0) << radius;
    }
    // The corner curve begins further out than a circular arc of the same radius.
    const QPainterPath weich = sKontinuierlich(r, 18);
    // A circular arc of radius 18 meets the straight edge at x = 18, so a point at 18.5 and 0.3
    // below the top would be inside. Here the curve is still bending there.
    EXPECT_FALSE(weich.contains(r.topLeft() + QPointF(18.5, 0.3)));
    // A capsule's ends are round: the middle of each short side is on the outline.
    const QPainterPath kapsel = sKapsel(QRectF(0, 0, 100, 20));
    EXPECT_TRUE(kapsel.contains(QPointF(0.3, 10)));
    // The end is a half circle of radius 10 around (10, 10). The point (1, 1) is about 12.7 away
    // from that centre and so outside.
    EXPECT_FALSE(kapsel.contains(QPointF(1, 1)));
}

TEST_F(Bausatz, GlasRandLiegtUeberDemInhalt) {
    auto* inhalt = new QWidget;
    inhalt->setAutoFillBackground(true);
    QPalette farben = inhalt->palette();
    farben.setColor(QPalette::Window, QColor(200, 0, 0));
    inhalt->setPalette(farben);
    std::unique_ptr<SGlasFlaeche> glas(sGlas(inhalt, 0));
    glas->resize(120, 60);
    glas->show(); // lays out the content
    const QImage bild = rendere(*glas, "glas-ueber-inhalt", QColor(0, 0, 0));
    // The content fills the glass; the border's top-left part brightens its edge.
    EXPECT_EQ(bild.pixelColor(60, 30), QColor(200, 0, 0));
    // The content has no green at all, so green in this pixel can only come from the border
    // painted over it.
    EXPECT_GT(bild.pixelColor(10, 0).green(), 10);
}

} // namespace

namespace {

TEST_F(Bausatz, ChipZeigtWahlUndMeldetKlick) {
    // Turbo chips: 34 × 26, the chosen one black on the gradient.
    int verstaerkung = 1;
    // Each chip's callback keeps its own n by value but writes to the shared verstaerkung, which
    // must outlive the chips.
    std::vector<std::unique_ptr<SChip>> chips;
    SChip::Stil turbo;
    turbo.schrift = 12;
    turbo.gewicht = QFont::ExtraBold;
    turbo.rahmen = QSizeF(34, 26);
    for (int n = 1; n <= 4; ++n)
        chips.push_back(std::make_unique<SChip>(
            QString::number(n) + QStringLiteral("×"), n == verstaerkung,
            [&verstaerkung, n] { verstaerkung = n; }, turbo));
    for (auto& c : chips) {
        c->resize(c->sizeHint());
        EXPECT_EQ(c->size(), QSize(34, 26));
    }
    // The list counts from 0, so chips[2] is the one labelled 3×.
    klick(*chips[2], {17, 13});
    EXPECT_EQ(verstaerkung, 3);
    EXPECT_FALSE(chips[2]->gewaehlt()); // the caller decides
    for (int n = 1; n <= 4; ++n)
        chips[std::size_t(n - 1)]->setzeGewaehlt(n == verstaerkung);

    const QImage gewaehlt = rendere(*chips[2], "chip-gewaehlt");
    const QImage anderer = rendere(*chips[0], "chip");
    EXPECT_GT(gewaehlt.pixelColor(4, 13).red(), 200); // gradient at its warm end
    EXPECT_LT(helligkeit(anderer, 4, 13), 60);        // faint white
    // Black text on the chosen chip, white text on the others.
    int schwarz = 0, weiss = 0;
    // The same 14 × 14 window in the middle of both chips. Dark pixels on the bright gradient and
    // bright pixels on the faint fill must belong to the text.
    for (int y = 6; y < 20; ++y)
        for (int x = 10; x < 24; ++x) {
            schwarz += helligkeit(gewaehlt, x, y) < 60;
            weiss += helligkeit(anderer, x, y) > 150;
        }
    EXPECT_GT(schwarz, 8);
    EXPECT_GT(weiss, 8);

    SChip frei(QStringLiteral("Bass & Club"), false, [] {});
    const QFontMetricsF mass(sSchrift(11, QFont::DemiBold));
    // Without a fixed frame the width is the text plus 20, rounded up so that the text is not cut.
    EXPECT_EQ(frei.sizeHint().width(), int(std::ceil(mass.horizontalAdvance("Bass & Club") + 20)));
}

} // namespace

namespace {

// Stands in for the controller: a route count and its change signal.
class FakeRegie : public QObject {
    Q_OBJECT
public:
    int aktiveWege() const { return wege; }
    // The count is stored before the signal goes out, because a receiver that asks aktiveWege() in
    // response must get the new number.
    void setze(int n) {
        wege = n;
        emit aktiveWegeGeaendert();
    }
    int wege = 0;
signals:
    // The .moc include at the end of the file supplies the body of this signal. Without it the
    // test program would not link.
    void aktiveWegeGeaendert();
};

TEST_F(Bausatz, MenueSymbolFolgtDenWegen) {
    FakeRegie regie;
    // Set directly and without a signal, so the icon has to read the current count itself when it
    // begins to follow.
    regie.wege = 1;
    SoundMenueSymbol symbol;
    // In the monochrome style the symbol's name shows whether routes run, which makes the effect
    // visible through wahl().
    symbol.setzeSymbolStil("einfarbig");
    symbol.folgeWegen(regie);
    EXPECT_EQ(symbol.wahl().symbol, "waveform.circle.fill");
    regie.setze(0);
    EXPECT_EQ(symbol.wahl().symbol, "waveform.circle");
    regie.setze(3);
    EXPECT_EQ(symbol.aktiveWege(), 3);
}

TEST_F(Bausatz, GeraeteKachelAusGeraet) {
    // The kind of device mostly decides the symbol. "Eingebaut" appears twice because there the
    // direction matters: an output gets the loudspeaker, an input alone the microphone.
    const struct {
        const char* art;
        bool ausgang, eingang;
        const char* symbol;
    } faelle[] = {
        {"Bluetooth", true, false, "headphones"}, {"Eingebaut", true, false, "speaker.wave.2"},
        {"USB", true, true, "cable.connector"},   {"Eingebaut", false, true, "mic"},
        {"Bildschirm", true, false, "display"},   {"Virtuell", true, true, "waveform.path"},
    };
    for (const auto& f : faelle) {
        SGeraet g;
        g.name = "Gerät";
        g.art = f.art;
        g.ausgang = f.ausgang;
        g.eingang = f.eingang;
        SGeraeteKachel k(g, false, [] {});
        EXPECT_EQ(k.symbolName(), QString::fromLatin1(f.symbol)) << f.art;
        // A name without a drawing behind it would pass the comparison above and still leave the
        // tile without a symbol.
        EXPECT_TRUE(sSymbolVorhanden(k.symbolName()));
    }
}

} // namespace

#include "SBausatzAnsichtTest.moc"
