// The popover opens below its anchor with its arrow on the anchor's lower
// edge, stays on the screen and lays its content out below the arrow.
#include "main/panel/SPopover.h"
#include "tests/panel/PanelTestHilfe.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Opens a popover under a 40 × 24 anchor in the middle and near the right and left edges of the
// screen's free area, then checks its geometry and its rendered pixels. The anchor is shown and
// the events are processed first, because the popover is placed from the anchor's position on the
// screen.
TEST(SPopover, PfeilAufDerUnterkanteDesAnkers) {
    testApp();
    const QRect frei = QGuiApplication::primaryScreen()->availableGeometry();
    struct Fall {
        const char* name;
        QPoint anker; // top left of a 40 × 24 anchor
    };
    const Fall faelle[] = {
        {"mitte", frei.center()},
        {"rechter-rand", QPoint(frei.right() - 60, frei.top() + 40)},
        {"linker-rand", QPoint(frei.left() + 10, frei.top() + 40)},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        QWidget anker;
        anker.setFixedSize(40, 24);
        anker.move(f.anker);
        anker.show();
        QApplication::processEvents();
        SPopover p(&anker);
        p.setFixedSize(200, 120);
        auto* stapel = new QVBoxLayout(&p);
        stapel->setContentsMargins(0, 0, 0, 0);
        auto* inhalt = new QLabel("Inhalt");
        stapel->addWidget(inhalt);
        p.zeigeUnter(anker);
        QApplication::processEvents();
        ASSERT_TRUE(p.isVisible());

        // The anchor's rows run from 0 to 23, so y = 24 is the first row below it and x = 20 is
        // half its width.
        const QPoint spitze = anker.mapToGlobal(QPoint(20, 24));
        EXPECT_EQ(p.geometry().top(), spitze.y()) << "the tip touches the anchor's lower edge";
        EXPECT_DOUBLE_EQ(p.geometry().left() + p.pfeilX(), spitze.x()) << "and points at its middle";
        EXPECT_GE(p.geometry().left(), frei.left());
        EXPECT_LE(p.geometry().right(), frei.right());
        EXPECT_EQ(inhalt->geometry().top(), SPopover::pfeilHoehe) << "the content starts below the arrow";

        // The same colour is the background for rendering and the reference for counting, so a
        // pixel counts as drawn when it differs from it.
        const QColor grund(15, 20, 43);
        const QImage bild = rendere(p, QString("popover-%1").arg(f.name), grund);
        const int x = int(p.pfeilX());
        EXPECT_GT(gezeichnetePixel(bild, grund, QRect(x - 1, 3, 3, 3)), 0) << "the arrow";
        EXPECT_EQ(gezeichnetePixel(bild, grund, QRect(x + 14, 0, 4, 5)), 0) << "nothing beside it";
        // A 20 × 20 square inside the 200 × 120 body has 400 pixels, so one gap already fails
        // this.
        EXPECT_EQ(gezeichnetePixel(bild, grund, QRect(120, 60, 20, 20)), 400) << "the body";
    }
}

} // namespace
