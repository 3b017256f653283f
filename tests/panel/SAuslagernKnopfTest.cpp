// The cards' shared detach button: which releases detach a card.
#include "PanelTestHilfe.h"

#include "main/panel/SAuslagernKnopf.h"

#include <gtest/gtest.h>

#include <QMouseEvent>

// Sends hand-made mouse releases to the detach button and counts how often its callback runs, then
// renders the button and looks for its symbol. No press comes before the release, so the place and
// button of the release alone decide.
TEST(SAuslagernKnopf, NurEinLoslassenDarueberLagertAus) {
    testApp();
    struct Fall {
        QPointF wo;
        Qt::MouseButton knopf;
        int erwartet;
    };
    // The button measures 22 × 22, so (21, 21) is its last pixel, while x = 30 and x = -1 lie
    // outside. A right-button release inside must not count.
    for (const Fall& f : {Fall{{5, 5}, Qt::LeftButton, 1}, Fall{{21, 21}, Qt::LeftButton, 1},
                          Fall{{30, 5}, Qt::LeftButton, 0}, Fall{{-1, 5}, Qt::LeftButton, 0},
                          Fall{{5, 5}, Qt::RightButton, 0}}) {
        int ausgelagert = 0;
        SAuslagernKnopf k([&] { ++ausgelagert; });
        EXPECT_EQ(k.size(), QSize(22, 22));
        EXPECT_FALSE(k.toolTip().isEmpty());
        QMouseEvent los(QEvent::MouseButtonRelease, f.wo, k.mapToGlobal(f.wo), f.knopf, Qt::NoButton,
                        Qt::NoModifier);
        QApplication::sendEvent(&k, &los);
        EXPECT_EQ(ausgelagert, f.erwartet) << f.wo.x() << "," << f.wo.y() << " " << int(f.knopf);
    }
}

TEST(SAuslagernKnopf, ZeichnetSeinSymbol) {
    testApp();
    SAuslagernKnopf k([] {});
    QImage bild(k.size(), QImage::Format_ARGB32);
    bild.fill(Qt::black);
    k.render(&bild);
    // The picture starts black, with lightness 0, so a pixel above 60 was painted by the button.
    int hell = 0;
    for (int y = 0; y < bild.height(); ++y)
        for (int x = 0; x < bild.width(); ++x)
            hell += bild.pixelColor(x, y).lightness() > 60;
    EXPECT_GT(hell, 20);
}
