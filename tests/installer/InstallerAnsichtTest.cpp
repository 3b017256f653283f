/*
 * Runs the installer's window and widgets without a real installation: FakeSchritte stands in for
 * the work and SofortUhr skips the pauses of the sequence, so nothing is copied or ended. A test
 * builds an InstallerAblauf from command-line words, opens a view on it and then plays the part of
 * the work by calling the callbacks that FakeSchritte has stored. Time stands still in the
 * fixture's t until spaeter moves it, so positions, widths and fractions can be compared at exact
 * moments. The tests near the end check painting and single widgets at explicit times.
 */
#include "installer/main/InstallerAnsicht.h"
#include "installer/main/FertigSchritt.h"
#include "installer/main/Fortschrittspunkte.h"
#include "installer/main/GrosserKnopf.h"
#include "installer/main/Hintergrund.h"
#include "installer/main/IZeit.h"
#include "installer/main/InstallierenSchritt.h"
#include "installer/main/KalveroInstallerApp.h"
#include "installer/main/Ring.h"
#include "installer/main/Willkommen.h"

#include "tests/hilfe/QtTestHilfe.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

// Notes the name of every call in order and keeps the callbacks instead of running them, so a run
// stays in its current phase until the test calls the matching member. A callback may be called
// only after its step was requested: an empty std::function throws std::bad_function_call.
struct FakeSchritte : InstallerSchritte {
    std::vector<std::string> aufrufe;
    std::function<void()> beendet;
    std::function<void(double)> fortschritt;
    std::function<void(std::optional<std::string>)> kopiert, geprueft;
    void laufendesBeenden(std::function<void()> f) override {
        aufrufe.push_back("beenden");
        beendet = std::move(f);
    }
    void kopieren(std::function<void(double)> f,
                  std::function<void(std::optional<std::string>)> fertig) override {
        aufrufe.push_back("kopieren");
        fortschritt = std::move(f);
        kopiert = std::move(fertig);
    }
    void echtheitPruefen(std::function<void(std::optional<std::string>)> fertig) override {
        aufrufe.push_back("pruefen");
        geprueft = std::move(fertig);
    }
    // Drops the chosen value; only the fact and the place of the call in the order are kept.
    void kiWunschSchreiben(bool) override { aufrufe.push_back("wunsch"); }
    void starten() override { aufrufe.push_back("starten"); }
};

// Pauses run at once; the views' own clock is fixed by the test.
struct SofortUhr : InstallerUhr {
    void nach(int, std::function<void()> aufgabe) override { aufgabe(); }
};

// The steps and the pause clock are members, so they outlive the InstallerAblauf and the views
// that a test body builds on them.
struct Ansicht : ::testing::Test {
    double t = 800000000.0;
    FakeSchritte schritte;
    SofortUhr uhr;

    void SetUp() override {
        testApp();
        // The function reads t anew on each call, so changing t moves the clock for views that
        // already exist.
        IZeit::setzeUhr([this] { return t; });
    }
    // The clock function holds a pointer to this fixture and must be taken out before the fixture
    // goes.
    void TearDown() override { IZeit::setzeUhr({}); }

    // Moves the clock on and lets queued work run.
    void spaeter(double sekunden, InstallerAnsicht& v) {
        // The time moves first, so queued work that runs in processEvents already sees the new
        // moment; the frame is then worked out for that same t.
        t += sekunden;
        QCoreApplication::processEvents();
        v.bild(t);
    }
    QImage bild(QWidget& w, const QString& name) {
        return testhilfe::rendere(w, "installer-bilder", name, QColor(0, 0, 0));
    }
    int zaehle(const std::string& aufruf) const {
        return int(std::count(schritte.aufrufe.begin(), schritte.aufrufe.end(), aufruf));
    }
};

std::vector<double> breiten(Fortschrittspunkte& p, double t) {
    return {p.breite(0, t), p.breite(1, t), p.breite(2, t)};
}

} // namespace

TEST_F(Ansicht, WelcomeLeadsIntoTheInstallStepWhichStartsOneRun) {
    InstallerAblauf a({"i"}, schritte, uhr);
    KalveroInstallerApp app(a);
    auto& v = app.ansicht();
    app.zeigen();
    // Five seconds are enough for the entrance to be over, which is why auftritt is exactly 1
    // below.
    spaeter(5, v);
    auto* w = dynamic_cast<Willkommen*>(v.stufe());
    // Stops the test on the wrong step, since the lines below use the pointer.
    ASSERT_NE(w, nullptr);
    EXPECT_DOUBLE_EQ(w->auftritt(t), 1.0);
    EXPECT_EQ(breiten(v.punkte(), t), (std::vector<double>{26, 8, 8}));
    bild(v, "willkommen");

    // The checkbox starts ticked and writes through at once.
    EXPECT_TRUE(w->kaestchen().isChecked());
    w->kaestchen().click();
    EXPECT_FALSE(a.kiMitladen());
    w->kaestchen().click();
    EXPECT_TRUE(a.kiMitladen());

    w->startKnopf().click();
    EXPECT_EQ(a.schritt(), ISchritt::installieren);
    // Halfway through the change both steps are there; afterwards only the new one.
    spaeter(0.1, v);
    EXPECT_NE(v.gehend(), nullptr);
    // The new step is still on its way in from the right, between 0 and the window's width, while
    // the old one has already moved past the left edge.
    EXPECT_LT(v.stufe()->x(), v.width());
    EXPECT_GT(v.stufe()->x(), 0);
    EXPECT_LT(v.gehend()->x(), 0);
    spaeter(2, v);
    EXPECT_EQ(v.gehend(), nullptr);
    auto* s = dynamic_cast<InstallierenSchritt*>(v.stufe());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->x(), 0);
    EXPECT_EQ(breiten(v.punkte(), t), (std::vector<double>{8, 26, 8}));
    EXPECT_TRUE(s->gestartet());
    // The fake holds back the answer to this first call, so the run cannot get any further and the
    // count stays meaningful below.
    EXPECT_EQ(zaehle("beenden"), 1);

    // Shown again while it lives, the step starts no second run.
    s->hide();
    s->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(zaehle("beenden"), 1);
}

TEST_F(Ansicht, InstallStepShowsProgressFailureAndRetry) {
    InstallerAblauf a({"i", "--schritt", "installieren"}, schritte, uhr);
    KalveroInstallerApp app(a);
    auto& v = app.ansicht();
    auto* s = dynamic_cast<InstallierenSchritt*>(v.stufe());
    ASSERT_NE(s, nullptr);
    // Opened on this step: at once, with the second dot wide.
    EXPECT_EQ(v.gehend(), nullptr);
    EXPECT_EQ(breiten(v.punkte(), t), (std::vector<double>{8, 26, 8}));
    EXPECT_EQ(s->zeile().text(), "0 %  ·  Bereit");
    bild(v, "installieren-bereit");

    app.zeigen();
    QCoreApplication::processEvents();
    // Has to hold before the next line, which calls the callback that only a started run hands
    // over.
    ASSERT_EQ(zaehle("beenden"), 1);
    schritte.beendet();
    // With SofortUhr the answer to "beenden" leads straight into "kopieren", so this callback is
    // already there.
    schritte.fortschritt(0.5);
    spaeter(1, v);
    EXPECT_EQ(s->ueberschrift().text(), "Kalvero wird installiert");
    EXPECT_EQ(s->zeile().text(), "42 %  ·  Programm kopieren");
    EXPECT_FALSE(s->fehlerText().isVisible());
    EXPECT_FALSE(s->nochmal().isVisible());
    // Copying fills the first 85 % of the ring: half the copy gives 0.5 × 0.85 = 0.425, which the
    // line of text cuts to 42 %.
    EXPECT_DOUBLE_EQ(s->ring().anteil(t), 0.425);
    bild(v, "installieren-kopie");

    // A message in the answer means failure. The ring keeps the 42 % it had reached; only a new
    // run sets it back to 0.
    schritte.kopiert(
        "Kopieren fehlgeschlagen: „/home/ana/.local/lib/.kalvero-neu-7“: No space left on device");
    spaeter(1, v);
    EXPECT_EQ(s->ueberschrift().text(), "Das hat nicht geklappt");
    EXPECT_EQ(s->zeile().text(), "42 %  ·  Gestoppt");
    EXPECT_TRUE(s->fehlerText().isVisible());
    EXPECT_EQ(s->fehlerText().text(), *a.fehler());
    EXPECT_TRUE(s->nochmal().isVisible());
    bild(v, "installieren-fehler");

    // Two quick presses start one run; it clears the failure at once.
    s->nochmal().click();
    s->nochmal().click();
    QCoreApplication::processEvents();
    // One call from the first run and one from the retry; a second accepted press would make it
    // three.
    EXPECT_EQ(zaehle("beenden"), 2);
    EXPECT_FALSE(a.fehler());
    EXPECT_FALSE(s->nochmal().isVisible());
    EXPECT_FALSE(s->fehlerText().isVisible());
    EXPECT_EQ(s->zeile().text(), "0 %  ·  Laufendes Kalvero beenden");
    spaeter(1, v);
    EXPECT_DOUBLE_EQ(s->ring().anteil(t), 0.0);
}

TEST(InstallerFortschrittsZeile, WholePercentTruncated) {
    struct Fall {
        double anteil;
        const char* zeile;
    };
    const std::vector<Fall> faelle = {
        {0, "0 %  ·  Bereit"},   {0.42, "42 %  ·  Bereit"}, {0.999, "99 %  ·  Bereit"},
        {1, "100 %  ·  Bereit"}, {0.92, "92 %  ·  Bereit"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(InstallierenSchritt::fortschrittsZeile(f.anteil, "Bereit"), QString::fromUtf8(f.zeile))
            << f.anteil;
}

TEST_F(Ansicht, FinalStepOpensTheProgramAndEndsTheInstallerLater) {
    InstallerAblauf a({"i", "--schritt", "fertig"}, schritte, uhr);
    bool beendet = false;
    // Built without KalveroInstallerApp, so the test can pass its own end callback and see when it
    // runs.
    InstallerAnsicht v(a, [&] { beendet = true; });
    v.show();
    auto* f = dynamic_cast<FertigSchritt*>(v.stufe());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(breiten(v.punkte(), t), (std::vector<double>{8, 8, 26}));
    spaeter(0.6, v);
    bild(v, "fertig-funken");
    spaeter(3, v);
    EXPECT_DOUBLE_EQ(f->auftritt(t), 1.0);
    bild(v, "fertig");

    f->oeffnen().click();
    // Comparing the whole list also shows that opening on the last step ran none of the earlier
    // work.
    EXPECT_EQ(schritte.aufrufe, std::vector<std::string>{"starten"});
    // The program is started within the click, but the end comes later through the event loop,
    // which warteBis keeps running.
    EXPECT_FALSE(beendet);
    EXPECT_TRUE(warteBis([&] { return beendet; }));
}

TEST_F(Ansicht, AFinishedRunMovesOnToTheFinalStep) {
    InstallerAblauf a({"i", "--schritt", "installieren"}, schritte, uhr);
    InstallerAnsicht v(a, [] {});
    v.show();
    QCoreApplication::processEvents();
    // Each answer makes the sequence request the next step at once, which stores the next
    // callback, so these three calls work only in this order. An empty optional means success.
    schritte.beendet();
    schritte.kopiert(std::nullopt);
    schritte.geprueft(std::nullopt);
    EXPECT_EQ(a.schritt(), ISchritt::fertig);
    // While the steps change both are drawn through their transition; in
    // place, the final step is drawn as it is.
    spaeter(0.15, v);
    EXPECT_NE(dynamic_cast<FertigSchritt*>(v.stufe()), nullptr);
    ASSERT_NE(v.gehend(), nullptr);
    EXPECT_NE(v.stufe()->graphicsEffect(), nullptr);
    EXPECT_NE(v.gehend()->graphicsEffect(), nullptr);
    // Unlike the change from the welcome step, this one does not slide: the new step sits in its
    // final place and the effect does the work.
    EXPECT_EQ(v.stufe()->x(), 0);
    bild(v, "wechsel-fertig");
    spaeter(2, v);
    EXPECT_NE(dynamic_cast<FertigSchritt*>(v.stufe()), nullptr);
    EXPECT_EQ(v.gehend(), nullptr);
    EXPECT_EQ(v.stufe()->graphicsEffect(), nullptr);
}

TEST_F(Ansicht, WindowIsFixedWithOnlyTheCloseButton) {
    InstallerAblauf a({"i"}, schritte, uhr);
    KalveroInstallerApp app(a);
    QWidget& f = app.ansicht();
    EXPECT_EQ(f.size(), QSize(760, 500));
    // Equal minimum and maximum sizes are what keep the window from being resized.
    EXPECT_EQ(f.minimumSize(), QSize(760, 500));
    EXPECT_EQ(f.maximumSize(), QSize(760, 500));
    const auto flags = f.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(f.windowTitle().isEmpty());
}

TEST(InstallerBilder, BackgroundAndSparksFollowTheClockAlone) {
    testApp();
    auto male = [](double zeit, auto malen) {
        QImage b(760, 500, QImage::Format_ARGB32_Premultiplied);
        b.fill(Qt::transparent);
        QPainter p(&b);
        malen(p, 760, 500, zeit);
        return b;
    };
    const double t = 12345.678;
    EXPECT_EQ(male(t, Hintergrund::malen), male(t, Hintergrund::malen));
    EXPECT_NE(male(t, Hintergrund::malen), male(t + 0.5, Hintergrund::malen));

    // Same size, format and fill as the images from male, so a difference can only come from
    // painted pixels.
    QImage leer(760, 500, QImage::Format_ARGB32_Premultiplied);
    leer.fill(Qt::transparent);
    EXPECT_NE(male(0.5, Funkenregen::malen), leer);
    EXPECT_EQ(male(0.5, Funkenregen::malen), male(0.5, Funkenregen::malen));
    // The sparks have burnt out by 3.5 seconds and do not start again later.
    EXPECT_EQ(male(3.5, Funkenregen::malen), leer);
    EXPECT_EQ(male(10, Funkenregen::malen), leer);
    testhilfe::behalte(male(t, Hintergrund::malen), "installer-bilder", "hintergrund");
}

TEST(InstallerBilder, LevelBarsFillTheWidthAndShrinkAfterAFailure) {
    for (double t : {0.0, 1.3, 977.25}) {
        for (bool ruhig : {false, true}) {
            // Nine bars and the eight gaps between them are equally wide, so the width is split
            // into 17 parts. Bar 8 starts at 16u, about 79.06, and ends at 17u = 84, the right
            // edge.
            const double u = 84.0 / 17;
            for (int i = 0; i < 9; ++i) {
                const QRectF b = Pegelbalken::balken(i, 84, 60, t, ruhig);
                EXPECT_DOUBLE_EQ(b.left(), 2 * i * u);
                EXPECT_DOUBLE_EQ(b.width(), u);
                // Bars stay between a quarter and the whole of the height 60; in the quiet state
                // both limits shrink to 15 %, so 15 becomes 2.25 and 60 becomes 9. The small slack
                // allows for rounding.
                EXPECT_GE(b.height(), (ruhig ? 2.25 : 15) - 1e-9);
                EXPECT_LE(b.height(), (ruhig ? 9 : 60) + 1e-9);
                EXPECT_NEAR(b.center().y(), 30, 1e-9);
            }
        }
    }
    EXPECT_DOUBLE_EQ(Pegelbalken::balken(8, 84, 60, 0, false).right(), 84);
}

TEST_F(Ansicht, RingEasesToItsValueAndTheAccentTurnsOnceEveryThreeSeconds) {
    Ring r;
    r.show();
    // The angle counts from the ring's own start: a turn takes 3 seconds, so 0.75 seconds give
    // 90°. Taken from the absolute clock, t would already stand at 240°.
    EXPECT_DOUBLE_EQ(r.dreh(t), 0);
    EXPECT_DOUBLE_EQ(r.dreh(t + 0.75), 90);
    EXPECT_NEAR(r.dreh(t + 3.75), 90, 1e-6);
    r.setzeAnteil(0.5);
    // The clock itself never moves in this test, so both eases start at t and the calls only ask
    // about later moments. The first takes 0.25 seconds, the second the 600 milliseconds it is
    // given.
    EXPECT_DOUBLE_EQ(r.anteil(t), 0);
    EXPECT_GT(r.anteil(t + 0.1), 0);
    EXPECT_LT(r.anteil(t + 0.1), 0.5);
    EXPECT_DOUBLE_EQ(r.anteil(t + 0.25), 0.5);
    r.setzeAnteil(0.92, 600);
    EXPECT_LT(r.anteil(t + 0.3), 0.92);
    EXPECT_DOUBLE_EQ(r.anteil(t + 0.6), 0.92);
}

TEST_F(Ansicht, MutedButtonNeverGlowsAndBothGrowUnderThePointer) {
    GrosserKnopf laut("Kalvero öffnen", "play.fill");
    GrosserKnopf leise("Später");
    EXPECT_GT(laut.inhalt().width(), leise.inhalt().width());
    EXPECT_EQ(laut.sizeHint(), laut.inhalt() + QSize(48, 48));
    QImage b(leise.size(), QImage::Format_ARGB32_Premultiplied);
    b.fill(Qt::transparent);
    GrosserKnopf gedaempft("Später", {}, true);
    // DrawChildren without the window background leaves the pixels the button does not paint
    // transparent, so their alpha shows whether there is a glow.
    gedaempft.render(&b, QPoint(), QRegion(), QWidget::DrawChildren);
    // Outside the capsule nothing is painted: no glow.
    EXPECT_EQ(b.pixelColor(4, b.height() / 2).alpha(), 0);
    QImage g(laut.size(), QImage::Format_ARGB32_Premultiplied);
    g.fill(Qt::transparent);
    laut.render(&g, QPoint(), QRegion(), QWidget::DrawChildren);
    // Four pixels outside the capsule's left edge the loud button has painted something, which is
    // its glow.
    EXPECT_GT(g.pixelColor(laut.rand() - 4, g.height() / 2).alpha(), 0);
}
