#include "main/djwidgets/SDJFader.h"
#include "tests/djwidgets/DJWidgetsTestHilfe.h"

#include <gtest/gtest.h>

#include <vector>

using namespace djtest;

namespace {

// A fader that writes every value back into itself, as its owner does.
struct Bank {
    std::vector<double> gemeldet;
    SDJFader fader;
    explicit Bank(SDJFader::Werte w) : fader(mitRueckweg(std::move(w))) { fader.resize(fader.sizeHint()); }
    SDJFader::Werte mitRueckweg(SDJFader::Werte w) {
        w.setze = [this](double v) {
            gemeldet.push_back(v);
            fader.setzeWerte(v, v);
        };
        return w;
    }
    // A point of the track area at track-area height y.
    QPointF bei(double y) const { return {fader.spurFeld().center().x(), fader.spurFeld().top() + y}; }
};

SDJFader::Werte eq(double wert, double ist) {
    SDJFader::Werte w;
    w.titel = "Bass";
    w.wert = wert;
    w.ist = ist;
    return w;
}

} // namespace

TEST(SDJFader, StandardAnzeige) {
    struct Fall {
        double v;
        const char* text;
    };
    for (const Fall f : {Fall{0, "0"},
                         {-0.2, "0"},
                         {0.24, "0"},
                         {0.3, "+0"},
                         {-0.3, "-0"},
                         {2.6, "+3"},
                         {-1, "-1"},
                         {5, "+5"}})
        EXPECT_EQ(SDJFader::standardAnzeige(f.v), QString(f.text)) << f.v;
}

TEST(SDJFader, KnopfLageUndZugwert) {
    Bank b(eq(0, 0));
    const auto& f = b.fader;
    EXPECT_DOUBLE_EQ(f.weg(), 70);
    struct Fall {
        double v, y;
    };
    for (const Fall c : {Fall{5, 0}, {0, 35}, {-5, 70}, {9, 0}, {-9, 70}, {2.5, 17.5}}) {
        EXPECT_DOUBLE_EQ(f.y(c.v), c.y) << c.v;
        if (c.v >= -5 && c.v <= 5) {
            EXPECT_DOUBLE_EQ(f.wertBei(c.y + 9), c.v) << c.v;
        }
    }
    // Above the track gives the top, below it the bottom.
    EXPECT_DOUBLE_EQ(f.wertBei(-40), 5);
    EXPECT_DOUBLE_EQ(f.wertBei(200), -5);
}

TEST(SDJFader, KlickSchrittAufDasRaster) {
    struct Fall {
        double wert, schritt, von, bis;
        bool oben;
        double erwartet;
    };
    for (const Fall c : {Fall{0.4, 1, -5, 5, true, 1},
                         {1.1, 0.25, 0, 1.5, true, 1.25},
                         {1.1, 0.25, 0, 1.5, false, 0.75},
                         {-5, 1, -5, 5, false, -5},
                         {5, 1, -5, 5, true, 5},
                         {-2.5, 1, -5, 5, true, -2}}) {
        auto w = eq(c.wert, c.wert);
        w.schritt = c.schritt;
        w.von = c.von;
        w.bis = c.bis;
        Bank b(w);
        // Five points above or below the knob's centre line.
        const double mitte = b.fader.y(c.wert) + 9;
        klick(b.fader, b.bei(c.oben ? mitte - 5 : mitte + 5));
        ASSERT_EQ(b.gemeldet.size(), 1u) << c.wert;
        EXPECT_DOUBLE_EQ(b.gemeldet[0], c.erwartet) << c.wert << (c.oben ? " oben" : " unten");
    }
}

TEST(SDJFader, ZiehenOderKlicken) {
    {
        // Sideways far, vertically less than 3 points: a click, it steps.
        Bank b(eq(0, 0));
        const QPointF start = b.bei(10);
        druecken(b.fader, start);
        ziehen(b.fader, start + QPointF(20, 2));
        EXPECT_FALSE(b.fader.zieht());
        loslassen(b.fader, start + QPointF(20, 2));
        EXPECT_EQ(b.gemeldet, std::vector<double>{1});
    }
    {
        // A drag that returns to where it began sets values and does not step.
        Bank b(eq(0, 0));
        const QPointF start = b.bei(44);
        druecken(b.fader, start);
        ziehen(b.fader, start + QPointF(0, -17.5));
        EXPECT_TRUE(b.fader.zieht());
        ziehen(b.fader, start);
        loslassen(b.fader, start);
        ASSERT_EQ(b.gemeldet.size(), 2u);
        EXPECT_DOUBLE_EQ(b.gemeldet[0], b.fader.wertBei(44 - 17.5));
        EXPECT_DOUBLE_EQ(b.gemeldet[1], b.fader.wertBei(44));
        EXPECT_FALSE(b.fader.zieht());
    }
    {
        // Dragging past the ends gives the ends.
        Bank b(eq(0, 0));
        druecken(b.fader, b.bei(40));
        ziehen(b.fader, b.bei(-100));
        ziehen(b.fader, b.bei(500));
        loslassen(b.fader, b.bei(500));
        EXPECT_EQ(b.gemeldet, (std::vector<double>{5, -5}));
    }
    {
        // The reset button sets the rest value.
        auto w = eq(3, 3);
        w.von = 0;
        w.bis = 10;
        w.ruhe = 10;
        Bank b(w);
        klick(b.fader, b.fader.ruheKnopf().center());
        EXPECT_EQ(b.gemeldet, std::vector<double>{10});
    }
}

TEST(SDJFader, DriftUndBild) {
    // 3 % of the range (10) is 0.3: not drifting; a little more: drifting.
    SDJFader genau(eq(1, 1.3));
    EXPECT_FALSE(genau.driftet());
    SDJFader mehr(eq(1, 1.31));
    EXPECT_TRUE(mehr.driftet());
    EXPECT_EQ(mehr.gezeigt(), 1.31);

    // The drifting fader follows the value in effect, in yellow.
    SDJFader gelb(eq(-3, 2));
    gelb.resize(gelb.sizeHint());
    const QImage bild = rendere(gelb, "fader-drift");
    const QRectF spur = gelb.spurFeld();
    // Fill from rest (0) up to the shown value 2, below the knob: yellow.
    const QColor fuellung =
        bild.pixelColor(QPointF(spur.center().x(), spur.top() + gelb.y(0) + 9 - 2).toPoint());
    EXPECT_GT(fuellung.red(), 180);
    EXPECT_GT(fuellung.green(), 150);
    EXPECT_LT(fuellung.blue(), 90);

    SDJFader normal(eq(-3, -3));
    normal.resize(normal.sizeHint());
    const QImage b2 = rendere(normal, "fader-normal");
    const QColor orange =
        b2.pixelColor(QPointF(spur.center().x(), spur.top() + normal.y(-1.5) + 9).toPoint());
    EXPECT_GT(orange.red(), 180);
    EXPECT_LT(orange.green(), 160);
    // Nothing filled above the rest value.
    EXPECT_LT(b2.pixelColor(QPointF(spur.center().x(), spur.top() + normal.y(2) + 9).toPoint()).red(), 60);

    // The channel volume: rest at the top, the fill runs down to the knob.
    auto w = eq(6, 6);
    w.titel = "Lautstärke";
    w.von = 0;
    w.bis = 10;
    w.ruhe = 10;
    w.farbe = QColor(48, 209, 88);
    w.anzeige = [](double v) { return QString::asprintf("%.0f", v); };
    SDJFader laut(w);
    laut.resize(laut.sizeHint());
    const QImage b3 = rendere(laut, "fader-lautstaerke");
    const QColor gruen = b3.pixelColor(QPointF(spur.center().x(), spur.top() + laut.y(8) + 9).toPoint());
    EXPECT_GT(gruen.green(), 150);
    EXPECT_LT(gruen.red(), 120);
}
