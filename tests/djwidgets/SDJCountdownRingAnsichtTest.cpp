#include "main/djwidgets/SDJCountdownRing.h"
#include "tests/djwidgets/DJWidgetsTestHilfe.h"

#include <gtest/gtest.h>

using namespace djtest;
using W = SDJCountdownRing::Werte;

TEST(SDJCountdownRing, RingUndMitte) {
    struct Fall {
        W w;
        double ring;
        SDJCountdownRing::Mitte mitte;
    };
    using M = SDJCountdownRing::Mitte;
    for (const Fall& f :
         {Fall{{90, {}, "Filter-Welle", true}, 0, M::geplant}, Fall{{60, {}, "", true}, 0, M::geplant},
          Fall{{30, {}, "", false}, 0.5, M::geplant}, Fall{{0, {}, "", true}, 1, M::geplant},
          // Progress wins over the countdown, also above 1.
          Fall{{30, 0.25, "", true}, 0.25, M::uebergang}, Fall{{{}, 1.4, "", true}, 1.4, M::uebergang},
          Fall{{{}, {}, "", true}, 0, M::ruhe}, Fall{{{}, {}, "", false}, 0, M::ruhe}}) {
        EXPECT_DOUBLE_EQ(SDJCountdownRing::ringWert(f.w), f.ring);
        EXPECT_EQ(SDJCountdownRing::mitte(f.w), f.mitte);
    }
    struct Zeit {
        int s;
        const char* text;
    };
    for (const Zeit z : {Zeit{90, "1:30"}, {30, "0:30"}, {0, "0:00"}, {9, "0:09"}, {3725, "62:05"}})
        EXPECT_EQ(SDJCountdownRing::zeit(z.s), QString(z.text));
}

TEST(SDJCountdownRing, Bilder) {
    struct Fall {
        W w;
        const char* name;
        bool rechtsLeuchtet; // the ring's right side (a quarter turn) is lit
    };
    for (const Fall& f :
         {Fall{{90, {}, "Filter-Welle", true}, "ring-90s", false},
          Fall{{30, {}, "Echo-Ausstieg mit langem Namen", true}, "ring-30s", true},
          Fall{{{}, 0.46, "", true}, "ring-uebergang", true}, Fall{{{}, {}, "", true}, "ring-ki", false},
          Fall{{{}, {}, "", false}, "ring-hand", false}}) {
        SDJCountdownRing r(f.w);
        r.resize(118, 118);
        const QImage bild = rendere(r, f.name);
        // The right edge of the ring at 3 o'clock.
        const QColor rechts = bild.pixelColor(118 - 4, 59);
        if (f.rechtsLeuchtet)
            EXPECT_GT(rechts.red() + rechts.green() + rechts.blue(), 300) << f.name;
        else
            EXPECT_LT(rechts.red() + rechts.green() + rechts.blue(), 150) << f.name;
        // The top of the ring always shows at least the round start.
        EXPECT_GT(hellste(bild, {59, 4}), 80) << f.name;
        // Something is written in the centre.
        EXPECT_GT(gemalteIn(bild, QRect(30, 40, 58, 38)), 20) << f.name;
    }
}
