#include "main/klangbild/SKlangBild.h"
#include "tests/klangbild/KlangBildTestHilfe.h"

#include "tests/hilfe/MalZaehler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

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

// A canvas on screen with its own clock, stepped by hand a 60th of a second
// at a time; counts the frames it paints.
struct Leinwand {
    explicit Leinwand(KlangBildWahl wahl) : b(std::move(wahl)), maler(b) {
        b.setzeUhr([this] { return jetzt; });
        b.setzeQuelle([this] {
            std::array<float, 16> s;
            s.fill(laut);
            return s;
        });
        b.resize(320, 120);
        b.show();
        QCoreApplication::processEvents();
    }
    // n steps; the frames painted in them.
    int schritte(int n) {
        maler.nullen();
        for (int i = 0; i < n; ++i) {
            jetzt += 1.0 / 60;
            b.schritt();
            QCoreApplication::processEvents();
        }
        return maler.anzahl();
    }
    double jetzt = 1000;
    float laut = 0;
    SKlangBild b;
    testhilfe::MalZaehler maler;
};

QImage eigenesBild(int breite, int hoehe) {
    QImage bild(breite, hoehe, QImage::Format_ARGB32_Premultiplied);
    bild.fill(QColor(200, 120, 40));
    return bild;
}

// Silence with nothing moving draws no frame; a style that turns with the
// running phase, or an own image whose hue follows the clock, goes on.
TEST(SKlangBild, StilleOhneBewegungMaltNichts) {
    testApp();
    struct Fall {
        KlangStil stil;
        KlangReaktion reaktion;
        bool mitBild;
        bool bewegt;
    };
    for (const Fall& f : {Fall{KlangStil::balken, KlangReaktion::puls, false, false},
                          Fall{KlangStil::spiegel, KlangReaktion::aus, false, false},
                          Fall{KlangStil::punkte, KlangReaktion::leuchten, true, false},
                          Fall{KlangStil::orb, KlangReaktion::wackeln, true, false},
                          Fall{KlangStil::partikel, KlangReaktion::puls, false, false},
                          Fall{KlangStil::kreis, KlangReaktion::puls, false, true},
                          Fall{KlangStil::sonne, KlangReaktion::aus, false, true},
                          Fall{KlangStil::balken, KlangReaktion::farbe, true, true}}) {
        Leinwand l(
            {f.stil, KlangFarbe::feuerEis, f.reaktion, f.mitBild ? eigenesBild(64, 48) : QImage(), 0.4, 12});
        l.schritte(2);
        const int n = l.schritte(30);
        if (f.bewegt)
            EXPECT_GE(n, 25) << int(f.stil) << " " << int(f.reaktion);
        else
            EXPECT_EQ(n, 0) << int(f.stil) << " " << int(f.reaktion) << ": " << l.maler.wer();
    }
}

// After music the picture falls still and stops drawing; the frame on screen
// is then the one a fresh drawing of the same state gives, and sound brings
// the frames back at once.
TEST(SKlangBild, NachDerMusikKommtDieRuhe) {
    testApp();
    const KlangBildWahl wahl{KlangStil::orb, KlangFarbe::neon, KlangReaktion::puls, QImage(), 0.4, 12};
    Leinwand l(wahl);
    l.laut = 0.7f;
    EXPECT_GE(l.schritte(60), 55);
    l.laut = 0;
    int sekunden = 0;
    while (sekunden < 120 && l.schritte(60) > 0)
        ++sekunden;
    EXPECT_LT(sekunden, 120) << "draws on in silence: " << l.maler.wer();
    EXPECT_EQ(l.schritte(120), 0);

    l.b.grab(); // an expose, as when the window comes to the front
    const QImage& gezeigt = l.b.letztesBild();
    QImage frisch(gezeigt.size(), QImage::Format_ARGB32_Premultiplied);
    frisch.setDevicePixelRatio(gezeigt.devicePixelRatio());
    KlangMaler().male(frisch, l.jetzt, *l.b.daten(), wahl);
    EXPECT_EQ(gezeigt, frisch);

    l.laut = 0.5f;
    EXPECT_GE(l.schritte(10), 9);
}

} // namespace
