#include "main/djwidgets/SDJCover.h"
#include "main/djwidgets/SDJPlatte.h"
#include "main/djwidgets/SDJTonarm.h"
#include "main/panel/SAnimation.h"
#include "tests/djwidgets/DJWidgetsTestHilfe.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace djtest;

namespace {
QImage testCover() {
    QImage b(200, 200, QImage::Format_ARGB32);
    QPainter p(&b);
    p.fillRect(b.rect(), QColor(200, 40, 160));
    p.fillRect(QRect(0, 0, 100, 100), QColor(40, 200, 240));
    return b;
}
} // namespace

TEST(SDJPlatte, EtikettHoechstens18Zeichen) {
    struct Fall {
        QString titel, etikett;
    };
    for (const Fall& f :
         {Fall{"Kalvero", "Kalvero"}, Fall{"Sommernacht – Demo-Titel", "Sommernacht – Demo"}, Fall{"", ""},
          // A letter with a combining mark is one character.
          Fall{QString("Ba") + QChar(0x0308) + "nde und Lieder am Abend",
               QString("Ba") + QChar(0x0308) + "nde und Lieder a"}})
        EXPECT_EQ(SDJPlatte::etikett(f.titel), f.etikett) << f.titel.toStdString();
}

TEST(SDJPlatte, Bilder) {
    struct Fall {
        SDJPlatte::Werte w;
        const char* name;
    };
    const Fall faelle[] = {
        {{0, "Sommernacht – Demo-Titel", QColor(255, 159, 10), false, {}}, "platte-ruhe"},
        {{360, "Sommernacht – Demo-Titel", QColor(255, 159, 10), false, {}}, "platte-360"},
        {{45, "Küstenlicht", QColor(10, 132, 255), true, testCover()}, "platte-cover-spielt"},
    };
    std::vector<QImage> bilder;
    for (const auto& f : faelle) {
        SDJPlatte p(f.w);
        p.resize(p.sizeHint());
        bilder.push_back(rendere(p, f.name));
    }
    // 0° and 360° look the same.
    EXPECT_EQ(bilder[0], bilder[1]);
    // The cover fills the larger label (inset 42): a cyan pixel in its upper left quarter.
    const QPointF mitte(95, 95);
    const QColor cover = bilder[2].pixelColor((mitte + QPointF(-20, 30)).toPoint());
    EXPECT_NE(cover, bilder[0].pixelColor((mitte + QPointF(-20, 30)).toPoint()));
    // Spindle black at the centre.
    EXPECT_LT(bilder[0].pixelColor(mitte.toPoint()).lightness(), 20);
}

TEST(SDJTonarm, SchwenktBeimSpielen) {
    SDJTonarm arm(false);
    EXPECT_DOUBLE_EQ(arm.winkel(), 8);
    arm.setzeSpielt(true);
    EXPECT_DOUBLE_EQ(arm.winkel(), 24); // settled at once in tests
    const QImage an = rendere(arm, "tonarm-spielt");
    arm.setzeSpielt(false);
    const QImage aus = rendere(arm, "tonarm-ruhe");
    EXPECT_NE(an, aus);

    // With animations on, the swing starts from where it stands.
    SAnimiert::sofort = false;
    SDJTonarm laufend(false);
    laufend.setzeSpielt(true);
    EXPECT_DOUBLE_EQ(laufend.winkel(), 8);
    laufend.setzeSpielt(false);
    EXPECT_DOUBLE_EQ(laufend.winkel(), 8);
    SAnimiert::sofort = true;
}

TEST(SDJCover, PlatzhalterUndBild) {
    SDJCover c({}, 40);
    EXPECT_DOUBLE_EQ(c.eckRadius(), 5.6);
    EXPECT_DOUBLE_EQ(c.schattenRadius(), 3.2);
    c.resize(c.sizeHint());
    const QImage platz = rendere(c, "cover-platzhalter");
    // The note is drawn light in the middle.
    EXPECT_GT(hellste(platz, c.feld().center().toPoint(), 3), 120);

    SDJCover gross(testCover(), 120);
    gross.resize(gross.sizeHint());
    const QImage bild = rendere(gross, "cover-bild");
    const QRectF f = gross.feld();
    EXPECT_EQ(bild.pixelColor((f.topLeft() + QPointF(30, 30)).toPoint()), QColor(40, 200, 240));
    // The corner itself is cut round.
    EXPECT_NE(bild.pixelColor((f.topLeft() + QPointF(1, 1)).toPoint()), QColor(40, 200, 240));
}
