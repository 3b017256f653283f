/*
 * Checks a single bubble the way a user meets it: mouse events go in at points the bubble itself
 * reports, and the result is read back from the controller's settings or the bubble's texts.
 * BlasenStand adds one playing program and its bubble to the simulated stage, and its counter
 * records how often a tap chose the program. Changes made directly at the controller cover the
 * other direction, from setting to badge, spectrum and picture.
 */
#include "BuehneStand.h"

#include "main/buehne/Blase.h"
#include "main/klang/SoundKette.h"
#include "main/steuerung/SoundWeg.h"

#include <QMimeData>
#include <gtest/gtest.h>

namespace {

struct BlasenStand : BuehneStand {
    int gewaehlt = 0;
    std::unique_ptr<Blase> blase;
    explicit BlasenStand(const std::string& id = "org.musik") {
        programm(id, "Musik");
        // The program has to be among the visible ones before the loop below looks for it; with no
        // match `p` stays empty and the bubble has no program to show.
        laufe(1.5);
        SProgramm p;
        for (const auto& s : regie->sichtbar())
            if (s.id == id) p = s;
        blase = std::make_unique<Blase>(u, p, false, [this] { ++gewaehlt; });
        blase->show();
    }
    // With `loslassen` false the button stays down, so a test can move on or look at the bubble in
    // mid-drag and must send the release itself.
    void ring(double winkel, bool loslassen = true) {
        const QPointF p = blase->ringPunkt(winkel);
        maus(*blase, QEvent::MouseButtonPress, p);
        if (loslassen) maus(*blase, QEvent::MouseButtonRelease, p, Qt::NoButton);
    }
};

TEST(Blase, RingSetztLautstaerkeNachWinkel) {
    BlasenStand st;
    struct F {
        double winkel;
        float wert;
    };
    // The arc starts at 135° and spans 270°: 180° lies 45° along it, 45 / 270 = 1/6. The gap from
    // 45° to 135° snaps to the nearer end, so 60° gives 1 and 120° gives 0.
    for (const F f : {F{180, 1.0f / 6}, F{270, 0.5f}, F{0, 5.0f / 6}, F{60, 1.0f}, F{120, 0.0f}}) {
        st.ring(f.winkel);
        EXPECT_NEAR(st.s("org.musik").lautstaerke, f.wert, 1e-4) << f.winkel;
    }
}

TEST(Blase, ZiehenFolgtDemZeigerUndZeigtDieZahl) {
    BlasenStand st;
    st.ring(180, false);
    EXPECT_TRUE(st.blase->ziehtRing());
    // 1/6 is 16.67 %, and the number is cut, not rounded.
    EXPECT_EQ(st.blase->zahlText(), "16");
    maus(*st.blase, QEvent::MouseMove, st.blase->ringPunkt(270));
    EXPECT_NEAR(st.s("org.musik").lautstaerke, 0.5f, 1e-4);
    EXPECT_EQ(st.blase->zahlText(), "50");
    maus(*st.blase, QEvent::MouseButtonRelease, st.blase->ringPunkt(270), Qt::NoButton);
    EXPECT_FALSE(st.blase->ziehtRing());
    EXPECT_EQ(st.blase->zahlText(), "");
    EXPECT_EQ(st.gewaehlt, 0);
}

TEST(Blase, RingHebtStummNurUeberNullAuf) {
    BlasenStand st;
    st.regie->aendere("org.musik", [](SEinstellung& e) { e.stumm = true; });
    st.ring(120); // the gap next to the start: 0
    EXPECT_TRUE(st.s("org.musik").stumm);
    EXPECT_EQ(st.s("org.musik").lautstaerke, 0.0f);
    st.ring(270);
    EXPECT_FALSE(st.s("org.musik").stumm);
    EXPECT_NEAR(st.s("org.musik").lautstaerke, 0.5f, 1e-4);
}

TEST(Blase, StummKnopfSchaltetUm) {
    BlasenStand st;
    // A volume other than the default shows that muting and unmuting leave the stored value alone.
    st.regie->aendere("org.musik", [](SEinstellung& e) { e.lautstaerke = 0.3f; });
    klick(*st.blase, st.blase->stummKnopf());
    EXPECT_TRUE(st.s("org.musik").stumm);
    klick(*st.blase, st.blase->stummKnopf());
    EXPECT_FALSE(st.s("org.musik").stumm);
    EXPECT_FLOAT_EQ(st.s("org.musik").lautstaerke, 0.3f);
    EXPECT_EQ(st.gewaehlt, 0);
}

TEST(Blase, TippenAufsSymbolWaehltZiehenTraegtDieId) {
    BlasenStand st;
    klick(*st.blase, st.blase->mitte());
    EXPECT_EQ(st.gewaehlt, 1);
    EXPECT_FLOAT_EQ(st.s("org.musik").lautstaerke, 1.0f);
    // The caller owns the data, hence the unique_ptr.
    std::unique_ptr<QMimeData> d(st.blase->ziehDaten());
    EXPECT_EQ(d->text(), "org.musik");
}

TEST(Blase, AbzeichenNachEinstellung) {
    BlasenStand st;
    EXPECT_EQ(st.blase->abzeichenText(), "");
    st.regie->aendere("org.musik", [](SEinstellung& e) { e.verstaerkung = 3; });
    EXPECT_EQ(st.blase->abzeichenText(), "×3");
    st.regie->aendere("org.musik", [](SEinstellung& e) {
        // Back to 1 first, since a gain badge would take precedence over FX.
        e.verstaerkung = 1;
        e.eqAn = true;
    });
    EXPECT_EQ(st.blase->abzeichenText(), "FX");
}

TEST(Blase, SpektrumWaehrendSichtbar) {
    BlasenStand st;
    // A route exists once the setting is not neutral.
    st.regie->aendere("org.musik", [](SEinstellung& e) { e.lautstaerke = 0.5f; });
    st.laufe(1.5);
    const SoundWeg* weg = st.regie->weg("org.musik");
    ASSERT_TRUE(weg);
    st.blase->hide();
    EXPECT_FALSE(weg->kette().spektrumAn());
    st.blase->show();
    EXPECT_TRUE(weg->kette().spektrumAn());
    // Destroying a bubble that is still shown has to switch the spectrum off too; the route
    // belongs to the controller, so `weg` outlives the bubble.
    st.blase.reset();
    EXPECT_FALSE(weg->kette().spektrumAn());
}

TEST(Blase, BilderGedrehtStummUndRuhend) {
    BlasenStand st;
    st.regie->aendere("org.musik", [](SEinstellung& e) {
        e.lautstaerke = 0.7f;
        e.verstaerkung = 2;
    });
    // The held press raises 0.7 to 5/6 and keeps the drag open while the picture is taken.
    st.ring(0, false);
    const QImage gedreht = rendere(*st.blase, "blase-gedreht");
    EXPECT_GT(gezeichnetePixel(gedreht), 2000);
    maus(*st.blase, QEvent::MouseButtonRelease, st.blase->ringPunkt(0), Qt::NoButton);
    st.regie->aendere("org.musik", [](SEinstellung& e) { e.stumm = true; });
    const QImage stumm = rendere(*st.blase, "blase-stumm");
    // Muted: the arc is empty, so less is lit than while turned up.
    EXPECT_LT(gezeichnetePixel(stumm), gezeichnetePixel(gedreht));
}

} // namespace
