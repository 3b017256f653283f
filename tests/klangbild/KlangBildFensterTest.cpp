/*
 * Drives the controller of the sound window through its public calls and checks what the outside
 * is told about it. The fixture passes in callbacks that count, so a test can compare sign-ons,
 * sign-offs and the stored open flag after a sequence of calls. The settings belong to the
 * fixture, not to the controller, which lets a test prepare them before opening and read them back
 * after closing.
 */
#include "main/klangbild/KlangBildFenster.h"
#include "main/klangbild/KlangBildInhalt.h"
#include "tests/hilfe/SprachWechsel.h"
#include "tests/klangbild/KlangBildTestHilfe.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QWindow>

namespace {

class KlangBildFensterTest : public ::testing::Test {
protected:
    void SetUp() override {
        testApp();
        KlangBildFenster::Umgebung u;
        u.vorgaben = v.vorgaben.get();
        // Held at zero, so a sign-off with no sign-on before it leaves 0 instead of -1.
        u.visualAnmelden = [this](bool an) { zaehler = std::max(0, zaehler + (an ? 1 : -1)); };
        u.angemeldet = [this](QWidget* f) {
            ++angemeldet;
            gemeldet = f;
        };
        u.abgemeldet = [this] { ++abgemeldet; };
        u.quelle = [] {
            std::array<float, 16> s;
            s.fill(0.5f);
            return s;
        };
        steuerung = std::make_unique<KlangBildFenster>(std::move(u));
    }
    // The controller goes first, then the deletions it left pending are run, so no window reaches
    // the next test. One test also calls this by hand between its cases.
    void TearDown() override {
        steuerung.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bool offenGespeichert() const { return v.vorgaben->wahr("klangbildOffen", false); }

    // The controller holds a pointer to these settings, so they are declared before it and
    // destroyed after it.
    TestVorgaben v;
    int zaehler = 0, angemeldet = 0, abgemeldet = 0;
    QWidget* gemeldet = nullptr;
    std::unique_ptr<KlangBildFenster> steuerung;
};

TEST_F(KlangBildFensterTest, ZeigenOeffnetEinmalUndMeldetEinmal) {
    steuerung->zeigen();
    ASSERT_TRUE(steuerung->offen());
    KlangFenster* f = steuerung->fenster();
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(f->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(f->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(f->minimumSize(), QSize(220, 120));
    EXPECT_EQ(f->windowTitle(), QString::fromUtf8("Kalvero – ") + tq("Klang-Anzeige"));
    // The title follows a change of the interface language at once.
    testhilfe::titelFolgtDerSprache(*f, "Kalvero – Klang-Anzeige", "Kalvero – Sound display");
    EXPECT_EQ(gemeldet, f);
    // The second call only brings it forward.
    steuerung->zeigen();
    EXPECT_EQ(steuerung->fenster(), f);
    EXPECT_EQ(zaehler, 1);
    EXPECT_EQ(angemeldet, 1);
    EXPECT_TRUE(offenGespeichert());
}

TEST_F(KlangBildFensterTest, AbfolgenHaltenDieZaehlerImGleichgewicht) {
    struct Fall {
        const char* name;
        std::vector<void (KlangBildFenster::*)()> schritte;
        bool offen;
        int zaehler, an, ab;
        // Empty means that the key must not have been written at all, which is different from a
        // stored false.
        std::optional<bool> gespeichert;
    };
    using K = KlangBildFenster;
    // For example, showing, toggling and showing again opens twice and closes once: two notices of
    // opening, one of closing, and a count of 1.
    const Fall faelle[] = {
        {"zweimal umschalten", {&K::umschalten, &K::umschalten}, false, 0, 1, 1, false},
        {"schliessen ohne Fenster", {&K::schliessen}, false, 0, 0, 0, std::nullopt},
        {"wiederherstellen ohne Merker", {&K::wiederherstellen}, false, 0, 0, 0, std::nullopt},
        {"zeigen, schliessen, schliessen",
         {&K::zeigen, &K::schliessen, &K::schliessen},
         false,
         0,
         1,
         1,
         false},
        {"umschalten, zeigen", {&K::umschalten, &K::zeigen}, true, 1, 1, 0, true},
        {"zeigen, umschalten, zeigen", {&K::zeigen, &K::umschalten, &K::zeigen}, true, 1, 2, 1, true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // The fixture's own steps are run by hand to give each case a new controller. The key is
        // removed between the two, so each case starts without a stored flag.
        TearDown();
        v.speicher->entferne("klangbildOffen");
        zaehler = angemeldet = abgemeldet = 0;
        SetUp();
        for (auto s : f.schritte)
            ((*steuerung).*s)();
        EXPECT_EQ(steuerung->offen(), f.offen);
        EXPECT_EQ(zaehler, f.zaehler);
        EXPECT_EQ(angemeldet, f.an);
        EXPECT_EQ(abgemeldet, f.ab);
        if (f.gespeichert)
            EXPECT_EQ(offenGespeichert(), *f.gespeichert);
        else
            EXPECT_FALSE(v.speicher->enthaelt("klangbildOffen"));
    }
}

TEST_F(KlangBildFensterTest, WiederherstellenUndStartschalterOeffnenEinmal) {
    v.vorgaben->setzeWahr("klangbildOffen", true);
    steuerung->wiederherstellen();
    steuerung->zeigen(); // "--klangbild"
    EXPECT_TRUE(steuerung->offen());
    EXPECT_EQ(zaehler, 1);
    EXPECT_EQ(angemeldet, 1);
}

TEST_F(KlangBildFensterTest, SchliessenDurchDieFensterverwaltungGehtUeberDieSteuerung) {
    steuerung->zeigen();
    QPointer<KlangFenster> f = steuerung->fenster();
    f->close(); // Alt+F4
    EXPECT_FALSE(steuerung->offen());
    EXPECT_EQ(zaehler, 0);
    EXPECT_EQ(abgemeldet, 1);
    EXPECT_FALSE(offenGespeichert());
    // Closing leaves the deletion to the event loop; this runs it now, before the guarded pointer
    // is checked for null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(f.isNull());
}

TEST_F(KlangBildFensterTest, EbeneFolgtDemVornSchalter) {
    struct Fall {
        std::optional<bool> vorn;
        Qt::WindowType erwartet, nicht;
    };
    // With nothing stored the window stays at the bottom, the same as with false. That case has to
    // come first, since the later ones store the key.
    const Fall faelle[] = {{std::nullopt, Qt::WindowStaysOnBottomHint, Qt::WindowStaysOnTopHint},
                           {false, Qt::WindowStaysOnBottomHint, Qt::WindowStaysOnTopHint},
                           {true, Qt::WindowStaysOnTopHint, Qt::WindowStaysOnBottomHint}};
    for (const auto& f : faelle) {
        if (f.vorn) v.vorgaben->setzeWahr("klangbildVorn", *f.vorn);
        steuerung->zeigen();
        QWidget* w = steuerung->fenster();
        EXPECT_TRUE(w->windowFlags() & f.erwartet);
        EXPECT_FALSE(w->windowFlags() & f.nicht);
        EXPECT_TRUE(w->isVisible());
        steuerung->schliessen();
    }
    // Switched while open: at once, and the window stays shown.
    v.vorgaben->setzeWahr("klangbildVorn", false);
    steuerung->zeigen();
    steuerung->inhalt()->vornUmschalten();
    EXPECT_TRUE(steuerung->fenster()->windowFlags() & Qt::WindowStaysOnTopHint);
    // The flag is checked on the QWindow beneath the widget too, because the widget's flags alone
    // do not show that it was passed on.
    EXPECT_TRUE(steuerung->fenster()->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(steuerung->fenster()->isVisible());
    EXPECT_TRUE(v.vorgaben->wahr("klangbildVorn", false));
    // Without a window the rule does nothing.
    steuerung->schliessen();
    steuerung->niveauAnwenden();
}

TEST_F(KlangBildFensterTest, RahmenKommtBeimWiederoeffnenZurueck) {
    steuerung->zeigen();
    const QRect anfang = steuerung->fenster()->geometry();
    EXPECT_EQ(anfang.topLeft(), QPoint(120, 120));
    EXPECT_EQ(anfang.width(), 560);
    EXPECT_EQ(anfang.height(), 315); // fitted to 16:9
    steuerung->fenster()->setGeometry(300, 200, 640, 360);
    steuerung->schliessen();
    steuerung->zeigen();
    EXPECT_EQ(steuerung->fenster()->geometry(), QRect(300, 200, 640, 360));
}

TEST_F(KlangBildFensterTest, RahmenAusserhalbJedesBildschirmsWirdNichtUebernommen) {
    // One frame lies far off every screen; the others are a word, too few numbers and a number
    // that cannot be read. In each case the window falls back to its starting place.
    for (const char* text : {"-90000 -90000 640 360", "kaputt", "1 2 3", "10 20 30 x"}) {
        v.vorgaben->setzeText(KlangBildFenster::rahmenSchluessel, text);
        steuerung->zeigen();
        EXPECT_EQ(steuerung->fenster()->pos(), QPoint(120, 120)) << text;
        steuerung->schliessen();
    }
}

} // namespace
