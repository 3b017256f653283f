/*
 * Checks a rotary knob and a vertical level meter, from their arithmetic up to the pixels they
 * paint. Static functions are tested with plain numbers first; then widgets receive mouse events
 * or new levels, and the bound value or the rendered picture is examined. The last test watches
 * the paint events of a shown meter through an event filter, so it has to let Qt process its
 * events after each change before it looks at what was recorded.
 */
#include "main/djwidgets/SDJDrehregler.h"
#include "main/djwidgets/SDJPegelSenkrecht.h"
#include "tests/djwidgets/DJWidgetsTestHilfe.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <QScreen>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

using namespace djtest;

TEST(SDJDrehregler, ZiehenUndZeiger) {
    struct Fall {
        double start, dy, wert;
    };
    // Upward movement has a negative dy and raises the value, and 140 points span the whole range.
    // From 0.6, 28 points down give 0.6 − 28/140 = 0.4; from 0.9, 70 points up would give 1.4 and
    // stop at 1.
    for (const Fall f : {Fall{0.5, -70, 1}, {0.5, 70, 0}, {0.9, -70, 1}, {0.2, -14, 0.3}, {0.6, 28, 0.4}})
        EXPECT_NEAR(SDJDrehregler::ziehWert(f.start, f.dy), f.wert, 1e-12) << f.start << " " << f.dy;
    // The pointer sweeps 270 degrees, with the middle value pointing straight up.
    EXPECT_DOUBLE_EQ(SDJDrehregler::zeigerWinkel(0), -135);
    EXPECT_DOUBLE_EQ(SDJDrehregler::zeigerWinkel(0.5), 0);
    EXPECT_DOUBLE_EQ(SDJDrehregler::zeigerWinkel(1), 135);
}

TEST(SDJDrehregler, MausZiehtUndDoppelklickSetztZurueck) {
    double wert = 0.9;
    SDJDrehregler k("Filter", SBindung<double>::auf(wert), 0.5);
    k.resize(k.sizeHint());
    const QPointF mitte = k.scheibe().center();
    druecken(k, mitte);
    // The sideways 5 points do not count. The value stops at 1.0, while start() keeps the 0.9 from
    // the press.
    ziehen(k, mitte + QPointF(5, -70));
    EXPECT_DOUBLE_EQ(wert, 1.0);
    EXPECT_EQ(k.start(), 0.9);
    // Every change counts from the start value and the whole movement.
    ziehen(k, mitte + QPointF(-30, 0));
    // No vertical movement is left, so the start value returns exactly, although the drag had run
    // into the upper end. Adding up single steps would have lost the part beyond 1.
    EXPECT_DOUBLE_EQ(wert, 0.9);
    ziehen(k, mitte + QPointF(0, 28));
    EXPECT_NEAR(wert, 0.7, 1e-12);
    loslassen(k, mitte + QPointF(0, 28));
    // The start value exists only during a drag; the release empties it.
    EXPECT_FALSE(k.start());

    doppelklick(k, mitte);
    EXPECT_DOUBLE_EQ(wert, 0.5);
    double anders = 0.1;
    // A different third argument shows that the double click returns to the knob's own rest value
    // and not to a fixed middle.
    SDJDrehregler k2("Hall", SBindung<double>::auf(anders), 0.8);
    k2.resize(k2.sizeHint());
    doppelklick(k2, k2.scheibe().center());
    EXPECT_DOUBLE_EQ(anders, 0.8);
}

TEST(SDJDrehregler, Bilder) {
    // The pointer's tip lies where its angle says: lower left, top, lower right.
    struct Fall {
        double wert;
        QPointF spitze; // relative to the centre
        const char* name;
    };
    // The tip is sought 12 points from the centre: at 135 degrees that is 12 · sin 45° ≈ 8.5 both
    // across and down.
    for (const Fall f :
         {Fall{0, {-8.5, 8.5}, "knopf-0"}, {0.5, {0, -12}, "knopf-halb"}, {1, {8.5, 8.5}, "knopf-1"}}) {
        double w = f.wert;
        SDJDrehregler k("Mitten", SBindung<double>::auf(w));
        k.resize(k.sizeHint());
        const QImage bild = rendere(k, f.name);
        const QPoint p = (k.scheibe().center() + f.spitze).toPoint();
        EXPECT_GT(hellste(bild, p), 200) << f.name;
        // The opposite side of the knob stays dark.
        EXPECT_LT(hellste(bild, (k.scheibe().center() - f.spitze).toPoint()), 120) << f.name;
    }
}

TEST(SDJPegelSenkrecht, AnteilUndBild) {
    struct Fall {
        float wert;
        double anteil;
    };
    // The scale is logarithmic over 40 dB: 1.0 is full, 0.1 (−20 dB) is half, and 0.01 (−40 dB) is
    // already empty. Louder levels stay at 1; zero, negative and NaN levels give 0.
    for (const Fall f : {Fall{1.0f, 1},
                         {2.0f, 1},
                         {0.1f, 0.5},
                         {0.01f, 0},
                         {0.0f, 0},
                         {-0.5f, 0},
                         {0.0005f, 0},
                         {std::numeric_limits<float>::quiet_NaN(), 0}})
        EXPECT_NEAR(SDJPegelSenkrecht::anteil(f.wert), f.anteil, 1e-6) << f.wert;

    SDJPegelSenkrecht m(0.1f);
    m.resize(10, 88);
    const QImage bild = rendere(m, "pegel-halb");
    // Lit below the middle (green), dark above.
    const QColor unten = bild.pixelColor(5, 80);
    EXPECT_GT(unten.green(), 150);
    EXPECT_LT(unten.red(), 120);
    EXPECT_LT(bild.pixelColor(5, 30).green(), 60);

    SDJPegelSenkrecht voll(1.0f);
    voll.resize(10, 88);
    const QImage b2 = rendere(voll, "pegel-voll");
    // The colour depends on the height: the top of a full meter is reddish, where the lower rows
    // are green.
    const QColor oben = b2.pixelColor(5, 2);
    EXPECT_GT(oben.red(), 180);
    EXPECT_LT(oben.green(), 130);
}

namespace {
// The rectangles a widget is asked to paint.
class MalFelder : public QObject {
public:
    explicit MalFelder(QWidget& w) { w.installEventFilter(this); }
    std::vector<QRect> felder;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // rect() is the bounding rectangle of the region to be painted, which is what the expected
        // fields describe.
        if (e->type() == QEvent::Paint) felder.push_back(static_cast<QPaintEvent*>(e)->rect());
        // Returning false lets the paint event reach the meter; otherwise the screen would never
        // change.
        return false;
    }
};
} // namespace

// A new level that lights as many pixel rows paints nothing; another paints
// only the rows between the two tops, and the meter on screen is then the
// meter drawn afresh.
TEST(SDJPegelSenkrecht, MaltNurGeaenderteZeilen) {
    SDJPegelSenkrecht m(0.1f);
    m.resize(10, 88);
    m.show();
    // The first full painting after show() has to be over before the filter is installed, or it
    // would be counted with the first case.
    QApplication::processEvents();
    MalFelder felder(m);
    // The cases build on each other, each starting from the level before it. From 0.1 to 0.2 the
    // top moves from row 88 − 44 = 44 to row 88 − 57 = 31, so 13 rows from 31 on are painted; 0.19
    // then clears row 31 alone.
    struct Fall {
        float wert;
        std::optional<QRect> feld; // none: nothing painted
    };
    // At 88 rows: 0.1 lights 44 (−20 dB, half the scale), 0.2 lights 57,
    // 0.19 lights 56.
    for (const Fall& f : {Fall{0.1001f, std::nullopt},
                          {0.2f, QRect(0, 31, 10, 13)},
                          {0.2001f, std::nullopt},
                          {0.19f, QRect(0, 31, 10, 1)},
                          {0.0f, QRect(0, 32, 10, 56)},
                          {0.0001f, std::nullopt},
                          {1.0f, QRect(0, 0, 10, 88)}}) {
        felder.felder.clear();
        m.setzeWert(f.wert);
        QApplication::processEvents();
        // The new value is kept even when it changes no pixel row.
        EXPECT_EQ(m.wert(), f.wert);
        if (!f.feld) {
            EXPECT_TRUE(felder.felder.empty()) << f.wert;
        } else {
            ASSERT_EQ(felder.felder.size(), 1u) << f.wert;
            EXPECT_EQ(felder.felder[0], *f.feld) << f.wert;
        }
    }
    // Falling from full to 0.2 clears only the rows above the new top, so the screen now holds the
    // result of several partial paintings.
    m.setzeWert(0.2f);
    QApplication::processEvents();
    const QImage schirm = QGuiApplication::primaryScreen()->grabWindow(m.winId()).toImage().convertToFormat(
        QImage::Format_RGB32);
    // grab() paints the whole meter anew. Both pictures get the same pixel format so that the
    // comparison is about their content.
    const QImage frisch = m.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(schirm == frisch) << "the screen shows a stale row";
}
