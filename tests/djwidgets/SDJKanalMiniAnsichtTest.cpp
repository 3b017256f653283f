/*
 * Checks the small channel strip of a deck and its level bar. The bar test feeds fixed levels and
 * counts lit pixels. The strip test goes both ways: audio rendered by the simulated device,
 * followed by a step of the model, brings lamp and level to the widget, while a click on the
 * slider goes through the model to the engine and needs further rounds of rendering and stepping
 * to arrive.
 */
#include "main/djwidgets/SDJKanalMini.h"
#include "main/djwidgets/SDJPegelBalken.h"
#include "main/panel/SSchieber.h"
#include "main/player/SPlayerTitel.h"
#include "tests/djwidgets/DJModellStand.h"
#include "tests/djwidgets/DJWidgetsTestHilfe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace djtest;

namespace {

// A loud sine track in memory.
std::shared_ptr<SPlayerTitel> ton(double sekunden) {
    auto t = std::make_shared<SPlayerTitel>(std::int64_t(sekunden * 44100));
    for (std::int64_t i = 0; i < t->frames; ++i) {
        // 4410 frames hold 44 full periods of 440 Hz, so even a tenth of a second comes close to
        // the peak of 0.8.
        const float v = 0.8f * float(std::sin(2 * std::numbers::pi * 440.0 * double(i) / 44100.0));
        t->l[std::size_t(i)] = v;
        t->r[std::size_t(i)] = v;
    }
    t->name = "ton";
    t->musikEnde = t->frames;
    return t;
}

} // namespace

TEST(SDJPegelBalken, FuellungInDezibelUndFarbeNachDerStelle) {
    struct Fall {
        float wert;
        double anteil; // lit share of the width
        const char* name;
    };
    // The bar is linear in decibels from -40 to 0: 0.1 is -20 dB, and (-20 + 40) / 40 gives 0.5.
    // 3.0 lies above 0 dB and stays at full width, and NaN must leave the bar empty.
    for (const Fall f : {Fall{0, 0, "pegel-0"}, Fall{0.01f, 0, "pegel-40db"}, Fall{0.1f, 0.5, "pegel-20db"},
                         Fall{1.0f, 1.0, "pegel-voll"}, Fall{3.0f, 1.0, "pegel-ueber"},
                         Fall{std::nanf(""), 0, "pegel-nan"}}) {
        SCOPED_TRACE(f.name);
        SDJPegelBalken b(f.wert);
        b.resize(200, 8);
        const QImage bild = rendere(b, f.name);
        int hell = 0;
        for (int x = 0; x < 200; ++x)
            hell += bild.pixelColor(x, 4).saturation() > 120;
        EXPECT_NEAR(hell / 200.0, f.anteil, 0.03);
        if (f.anteil > 0) {
            const QColor links = bild.pixelColor(4, 4);
            EXPECT_GT(links.green(), links.red() + 60) << "green at the leading edge";
        }
        if (f.anteil >= 1) {
            const QColor rechts = bild.pixelColor(197, 4);
            EXPECT_GT(rechts.red(), rechts.green() + 60) << "red only near full scale";
        } else if (f.anteil > 0) {
            // For 0.5 this is column 97, just inside the end of the lit part; strong green there
            // rules out pure red.
            const QColor ende = bild.pixelColor(int(200 * f.anteil) - 3, 4);
            EXPECT_GT(ende.green(), 120) << "half way it is not red yet";
        }
    }
}

TEST(SDJKanalMini, LampeFolgtDemSpielenUndSchieberDerLautstaerke) {
    ModellStand s("kanalmini");
    s.geraet("lautsprecher", "Lautsprecher");
    s.standard("lautsprecher");
    auto& m = *s.m;
    m.starten();
    ASSERT_NE(s.sim, nullptr);

    for (int d = 0; d < 2; ++d) {
        SCOPED_TRACE(d);
        SDJKanalMini aus(m, d);
        aus.resize(aus.sizeHint());
        EXPECT_FALSE(aus.lampeAn());
        EXPECT_EQ(aus.toolTip(),
                  QStringLiteral("Lautstärke dieses Plattentellers. Der Punkt leuchtet, wenn er läuft."));
        const QImage dunkel = rendere(aus, d == 0 ? "kanalmini-a-aus" : "kanalmini-b-aus");

        m.mischer().deck(d).laden(ton(10));
        m.mischer().deck(d).abspielen();
        std::vector<float> l(4410), r(4410);
        // The order matters: rendering 4410 frames moves the engine on, then the step brings its
        // new state to the model and the widget.
        ASSERT_TRUE(s.sim->rechnen(l.data(), r.data(), 4410));
        s.schritt();
        EXPECT_TRUE(aus.lampeAn());
        EXPECT_GT(aus.pegel()->wert(), 0.2f) << "the bar shows the deck's level";
        const QImage hell = rendere(aus, d == 0 ? "kanalmini-a-an" : "kanalmini-b-an");
        // The lamp in the deck colour: orange (red over blue) for A, cyan (blue over red) for B.
        const QColor lampe = hell.pixelColor(10, hell.height() / 2);
        if (d == 0)
            EXPECT_GT(lampe.red(), lampe.blue() + 100);
        else
            EXPECT_GT(lampe.blue(), lampe.red() + 100);
        EXPECT_LT(dunkel.pixelColor(10, dunkel.height() / 2).lightness(), 90) << "dim while stopped";
        EXPECT_GT(gemalteIn(hell, QRect(hell.width() - 92, 0, 92, hell.height() / 2)), 40) << "the lit bar";

        // The slider sets the channel volume; the clock hands it to the engine.
        SSchieber& schieber = *aus.schieber();
        klick(schieber, QPointF(schieber.width() / 4.0, schieber.height() / 2.0));
        const double gesetzt = m.kanalLaut()[std::size_t(d)];
        EXPECT_NEAR(gesetzt, 0.25, 0.08);
        EXPECT_DOUBLE_EQ(m.kanalLaut()[std::size_t(1 - d)], 1.0) << "the other deck keeps its volume";
        // Two rounds: the first step passes the slider value to the engine, the second render
        // plays with it, and the second step reads it back.
        ASSERT_TRUE(s.sim->rechnen(l.data(), r.data(), 4410));
        s.schritt();
        ASSERT_TRUE(s.sim->rechnen(l.data(), r.data(), 4410));
        s.schritt();
        EXPECT_NEAR(m.reglerIst()[std::size_t(d)][4], gesetzt, 0.02) << "the engine plays at that volume";

        m.mischer().deck(d).pause();
        ASSERT_TRUE(s.sim->rechnen(l.data(), r.data(), 4410));
        s.schritt();
        EXPECT_FALSE(aus.lampeAn());
        // Put back to 1.0 because the next pass expects the other deck at full volume.
        m.kanalLaut.aendere([&](auto& k) { k[std::size_t(d)] = 1.0; });
        m.mischer().deck(d).entladen();
    }
}
