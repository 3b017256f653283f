#include "main/klangbild/SKlangBild.h"
#include "tests/klangbild/KlangBildTestHilfe.h"

#include <gtest/gtest.h>

namespace {

TEST(SKlangBild, JederSchrittAnalysiertDieQuelleMitDerUhr) {
    testApp();
    SKlangBild b(KlangStil::spiegel, KlangFarbe::regenbogen, KlangReaktion::aus, QImage(), 0.4, 12);
    double jetzt = 1000;
    int abgefragt = 0;
    b.setzeUhr([&] { return jetzt; });
    b.setzeQuelle([&] {
        ++abgefragt;
        std::array<float, 16> s;
        s.fill(0.8f);
        return s;
    });
    EXPECT_EQ(b.daten(), nullptr);
    b.schritt();
    ASSERT_NE(b.daten(), nullptr);
    const KlangDaten* d = b.daten();
    EXPECT_EQ(abgefragt, 1);
    EXPECT_LT(d->werte[0], 0.01f); // the first frame measured no time yet: 1 ms
    jetzt += 0.05;
    b.schritt();
    EXPECT_GT(d->werte[0], 0.2f);
    // A new look keeps the analysis.
    b.setzeWahl({KlangStil::orb, KlangFarbe::neon, KlangReaktion::puls, {}, 0.4, 12});
    b.schritt();
    EXPECT_EQ(b.daten(), d);
    EXPECT_EQ(abgefragt, 3);
}

TEST(SKlangBild, TaktLaeuftNurWaehrendSichtbar) {
    testApp();
    SKlangBild b;
    b.setzeQuelle([] { return std::array<float, 16>{}; });
    EXPECT_FALSE(b.laeuft());
    b.resize(300, 96);
    b.show();
    EXPECT_TRUE(b.laeuft());
    b.hide();
    EXPECT_FALSE(b.laeuft());
}

TEST(SKlangBild, MaltInSeineGroesse) {
    testApp();
    SKlangBild b(KlangStil::punkte, KlangFarbe::feuerEis, KlangReaktion::puls, QImage(), 0.4, 12);
    b.setzeQuelle([] {
        std::array<float, 16> s;
        s.fill(0.6f);
        return s;
    });
    b.resize(320, 96);
    const QImage bild = b.grab().toImage();
    EXPECT_EQ(b.letztesBild().size(), QSize(320, 96) * b.devicePixelRatioF());
    EXPECT_EQ(qAlpha(bild.pixel(0, 0)), 0); // corner radius 12
    EXPECT_EQ(qAlpha(bild.pixel(160, 48)), 255);
    bewahre(bild, "vorschau-punkte");
}

} // namespace
