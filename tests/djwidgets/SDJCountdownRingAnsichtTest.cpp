#include "main/djwidgets/SDJCountdownRing.h"
#include "main/einstellungen/SoundSprache.h"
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

// A ring closed up in a low window keeps what it writes inside its circle:
// no text on or beyond the ring, at its designed size and at the
// smallest the DJ window gives it, in both languages.
TEST(SDJCountdownRing, KleinerRingBehaeltDieMitteInnen) {
    for (const char* sprache : {"de", "en"}) {
        SoundSprache::setzeAktuell(sprache);
        for (int seite : {118, 88, 80})
            for (const W& w :
                 {W{9, {}, "Filter-Welle", true}, W{3725, {}, "Echo-Ausstieg mit langem Namen", true},
                  W{{}, 0.46, "", true}, W{{}, {}, "", true}, W{{}, {}, "", false}}) {
                SDJCountdownRing r(w);
                r.resize(seite, seite);
                const QImage bild = rendere(r, QString("ring-klein-%1-%2").arg(sprache).arg(seite));
                const double innen = seite / 2.0 - 7; // the ring's inner edge, and its soft edge
                int draussen = 0;
                for (int y = 0; y < seite; ++y)
                    for (int x = 0; x < seite; ++x) {
                        const QColor c = bild.pixelColor(x, y);
                        const double d = std::hypot(x + 0.5 - seite / 2.0, y + 0.5 - seite / 2.0);
                        // Text is white or grey; the ring is coloured or nearly black.
                        const int tief = std::min({c.red(), c.green(), c.blue()});
                        const int hoch = std::max({c.red(), c.green(), c.blue()});
                        if (d > innen && tief > 80 && hoch - tief < 12) ++draussen;
                    }
                EXPECT_EQ(draussen, 0) << sprache << " " << seite << " "
                                       << SDJCountdownRing::zeit(w.sekunden.value_or(0)).toStdString() << " "
                                       << int(SDJCountdownRing::mitte(w));
                EXPECT_GT(gemalteIn(bild, QRect(seite / 4, seite / 4, seite / 2, seite / 2)), 10) << seite;
            }
    }
    SoundSprache::setzeAktuell("system");
}
