/*
 * Tests the bar that shows and sets the volume of a zone's output device and the level of the
 * programs playing there. Volume goes both ways: slider events are checked at the simulated
 * device, and changes at the device are checked in the dock after time has moved on.
 */
#include "BuehneStand.h"

#include "main/buehne/BuehneTeile.h"
#include "main/buehne/ZonenDock.h"
#include "main/panel/SSchieber.h"

#include <gtest/gtest.h>

namespace {

const ZoneDaten& zoneMit(const std::vector<ZoneDaten>& zonen, const std::string& id) {
    for (const auto& z : zonen)
        if (z.id == id) return z;
    static ZoneDaten leer;
    return leer;
}

TEST(ZonenDock, GeraeteLautstaerkeLesenUndSchreiben) {
    BuehneStand st;
    const SGeraet boxen = *st.geraete().geraet(std::string("boxen"));
    // Set before the dock is built, so the dock has to read it from the device. 49.9 is cut off to
    // 49, not rounded up.
    st.geraete().setzeLautstaerke(boxen, true, 0.499f);
    ZonenDock dock(*st.regie, zoneMit(BuehneTeile::zonen(*st.regie), "boxen"));
    dock.resize(400, 40);
    dock.show();
    EXPECT_TRUE(dock.hat());
    EXPECT_EQ(dock.zahlText(), "49");

    // The slider writes the device on every change.
    maus(*dock.schieber(), QEvent::MouseButtonPress, QPointF(dock.schieber()->width() * 0.25, 4));
    maus(*dock.schieber(), QEvent::MouseButtonRelease, QPointF(dock.schieber()->width() * 0.25, 4),
         Qt::NoButton);
    // The device holds 0 to 1 and the dock shows 0 to 100. The dock is compared with the value
    // read back, so the test does not depend on how the slider maps pixels.
    const float geschrieben = *st.geraete().lautstaerke(boxen, true);
    EXPECT_NEAR(dock.wert(), 100.0 * geschrieben, 1.0);

    // A change made elsewhere shows after the next tick.
    st.geraete().setzeLautstaerke(boxen, true, 0.8f);
    st.zeit.vorwaerts(1.0);
    EXPECT_NEAR(dock.wert(), 80.0, 1.0);
}

TEST(ZonenDock, OhneLesbareLautstaerkeDieNotiz) {
    BuehneStand st;
    st.regie->gruppeAnlegen("Party", {"lautsprecher", "boxen"});
    st.regie->aendere("org.x", [](SEinstellung& e) { e.ausgabeUID = "kabel"; });
    const auto zonen = BuehneTeile::zonen(*st.regie);
    // A group spans several devices and "fort" is no known device, so neither has one volume to
    // show.
    ZonenDock gruppe(*st.regie, zonen.back());
    gruppe.show();
    EXPECT_FALSE(gruppe.hat());
    ZoneDaten fremd;
    fremd.id = "fort";
    ZonenDock ohne(*st.regie, fremd);
    ohne.show();
    EXPECT_FALSE(ohne.hat());
}

TEST(ZonenDock, PegelDesLautestenProgramms) {
    BuehneStand st;
    ZoneDaten leer;
    leer.id = "boxen";
    ZonenDock dock(*st.regie, leer);
    EXPECT_EQ(dock.pegel(), 0.0f);
    st.programm("org.eins", "Eins");
    st.regie->aendere("org.eins", [](SEinstellung& e) { e.lautstaerke = 0.9f; });
    st.laufe(2);
    dock.setzeZone(BuehneTeile::zonen(*st.regie).front());
    EXPECT_GT(dock.pegel(), 0.0f);
    // With a single program in the zone, the loudest level is that program's own. No time passes
    // between the two reads, so they can be compared exactly.
    EXPECT_EQ(dock.pegel(), st.regie->pegelLive("org.eins"));
}

} // namespace
