/*
 * Drives a Labor widget for one running program and checks that its text, slider and close
 * callback agree with the stored settings. The tests either change settings through regie->aendere
 * and read the widget, or send mouse events and read the stored values back.
 */
#include "BuehneStand.h"

#include "main/buehne/Labor.h"
#include "main/panel/ProgrammDetails.h"
#include "main/panel/SSchieber.h"

#include <gtest/gtest.h>

namespace {

struct LaborStand : BuehneStand {
    int reiter = 0;
    int geschlossen = 0;
    std::unique_ptr<Labor> labor;
    LaborStand() {
        programm("org.musik", "Musik");
        laufe(1.5);
        // front() needs a filled list, so the program is added and time is run first. labor is
        // declared after the fields it refers to and is therefore destroyed before them.
        labor = std::make_unique<Labor>(u, regie->sichtbar().front(), SBindung<int>::auf(reiter),
                                        [this] { ++geschlossen; });
    }
};

TEST(Labor, ProzentAusDerGespeichertenLautstaerke) {
    LaborStand st;
    EXPECT_EQ(st.labor->prozentText(), "100 %");
    struct F {
        float v;
        QString text;
    };
    // The percentage is cut off, not rounded: the float nearest to 0.53 lies just below it, so
    // about 52.99999 shows as 52.
    for (const F& f : {F{0.53f, "52 %"}, F{0.59f, "58 %"}, F{0.5f, "50 %"}, F{0.0f, "0 %"}}) {
        st.regie->aendere("org.musik", [&](SEinstellung& e) { e.lautstaerke = f.v; });
        EXPECT_EQ(st.labor->prozentText(), f.text) << f.v;
    }
}

TEST(Labor, SchieberLaesstStummUndEntferntStandard) {
    LaborStand st;
    st.regie->aendere("org.musik", [](SEinstellung& e) {
        e.stumm = true;
        e.lautstaerke = 0.3f;
    });
    SSchieber& s = *st.labor->schieber();
    s.resize(300, 20);
    maus(s, QEvent::MouseButtonPress, QPointF(150, 10));
    maus(s, QEvent::MouseButtonRelease, QPointF(150, 10), Qt::NoButton);
    EXPECT_TRUE(st.s("org.musik").stumm);
    EXPECT_NEAR(st.s("org.musik").lautstaerke, 0.5f, 0.05f);

    st.regie->aendere("org.musik", [](SEinstellung& e) { e.stumm = false; });
    // A click at 10 of 300 px would mean about 3 %, so exactly 1.0 shows the reset. stumm is
    // cleared beforehand so that nothing differs from the default and the stored entry can go.
    maus(s, QEvent::MouseButtonDblClick, QPointF(10, 10));
    EXPECT_EQ(st.s("org.musik").lautstaerke, 1.0f);
    EXPECT_EQ(st.regie->speicher().programme.count("org.musik"), 0u);
}

TEST(Labor, DetailsUndSchliessen) {
    LaborStand st;
    ASSERT_TRUE(st.labor->details());
    EXPECT_EQ(st.labor->details()->id(), "org.musik");
    EXPECT_FALSE(st.labor->hatSymbol());
    st.labor->schliessen();
    EXPECT_EQ(st.geschlossen, 1);
}

TEST(Labor, Bild) {
    LaborStand st;
    st.labor->resize(540, st.labor->sizeHint().height());
    st.labor->show();
    EXPECT_GT(gezeichnetePixel(rendere(*st.labor, "labor")), 3000);
}

} // namespace
