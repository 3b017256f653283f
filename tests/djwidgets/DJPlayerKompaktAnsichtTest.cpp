/*
 * Exercises the compact player view on a model built by ModellStand: first its plain functions,
 * then the texts, focus and pixels it shows. The tests write model fields directly and read the
 * view's texts back without turning the event loop, so a change has to show at once. The view
 * works on the stand's model, so the stand is declared first and outlives it.
 */
#include "main/djwidgets/DJPlayerKompakt.h"
#include "main/djwidgets/SDJFarbe.h"
#include "main/djwidgets/SDJKnopf.h"
#include "main/djwidgets/SDJPlatte.h"
#include "main/panel/SPanelTeile.h"
#include "tests/djwidgets/DJModellStand.h"
#include "tests/djwidgets/DJWidgetsTestHilfe.h"
#include "tests/hilfe/FokusHilfe.h"

#include <gtest/gtest.h>

#include <fstream>

using djtest::ModellStand;
namespace fs = std::filesystem;

TEST(DJPlayerKompakt, ZeitUndZoom) {
    struct Zeit {
        double s;
        const char* text;
    };
    // Fractions are cut off, not rounded, and minutes never roll over into hours: 3725 s is 62 ·
    // 60 + 5, so "62:05". Negative and NaN input both give "0:00".
    for (const Zeit z : {Zeit{59.9, "0:59"},
                         {-3, "0:00"},
                         {3725, "62:05"},
                         {3600, "60:00"},
                         {std::numeric_limits<double>::quiet_NaN(), "0:00"}})
        EXPECT_EQ(DJPlayerKompakt::zeit(z.s), QString(z.text)) << z.s;

    // Zooming in halves down to a floor of 2, zooming out doubles up to a ceiling of 48: from 32
    // the next step would be 64 and is held at 48.
    std::vector<double> rein{8}, raus{8};
    for (int i = 0; i < 3; ++i)
        rein.push_back(DJPlayerKompakt::hinein(rein.back()));
    for (int i = 0; i < 4; ++i)
        raus.push_back(DJPlayerKompakt::hinaus(raus.back()));
    EXPECT_EQ(rein, (std::vector<double>{8, 4, 2, 2}));
    EXPECT_EQ(raus, (std::vector<double>{8, 16, 32, 48, 48}));
    // Starting at the ceiling leaves the powers of two: 3 would halve to 1.5 and is raised to 2.
    std::vector<double> von48{48};
    for (int i = 0; i < 5; ++i)
        von48.push_back(DJPlayerKompakt::hinein(von48.back()));
    EXPECT_EQ(von48, (std::vector<double>{48, 24, 12, 6, 3, 2}));

    ModellStand s("kompakt-zoom");
    DJPlayerKompakt k(*s.m);
    // Only the named deck zooms: deck 1 goes from 8 to 4 while deck 0 keeps the starting 8.
    k.zoome(1, true);
    EXPECT_EQ(k.zoomSek(1), 4);
    EXPECT_EQ(k.zoomSek(0), 8);
}

TEST(DJPlayerKompakt, UebergangUndStatus) {
    ModellStand s("kompakt-status");
    DJPlayerKompakt k(*s.m);
    SoundDJPlayer& m = *s.m;
    EXPECT_EQ(k.uebergangText(), "Überblend-Regler");
    m.uebergangInSek = 65;
    m.geplanterStil = "Filter-Welle";
    EXPECT_EQ(k.uebergangText(), "Übergang in 1:05 · Filter-Welle");
    m.geplanterStil = "";
    EXPECT_EQ(k.uebergangText(), "Übergang in 1:05");
    // The 65 s countdown is still set here, so a running transition has to win over it.
    m.fortschrittUebergang = 0.3;
    EXPECT_EQ(k.uebergangText(), "Übergang läuft");

    // Plan text only while the automatic DJ is on; the queue wins; a message wins over both.
    m.planText = "Plan";
    EXPECT_EQ(k.statusText(), "");
    EXPECT_FALSE(k.statusZeile()->isVisibleTo(&k));
    m.kiDJ = true;
    EXPECT_EQ(k.statusText(), "Plan");
    m.vorgemerkt = {"/musik/eins.mp3"};
    EXPECT_EQ(k.statusText(), "Als Nächstes: eins");
    // Three titles are queued but only the first two appear, by file name without folder or
    // extension.
    m.vorgemerkt = {"/musik/eins.mp3", "/musik/zwei.flac", "/musik/drei.wav"};
    EXPECT_EQ(k.statusText(), "Als Nächstes: eins  →  zwei");
    m.meldung = "Achtung";
    EXPECT_EQ(k.statusText(), "Achtung");
    EXPECT_TRUE(k.statusIstMeldung());
    // A tap on the message clears it.
    k.resize(420, 900);
    k.show();
    djtest::klick(*k.statusZeile(), QPointF(5, 5));
    EXPECT_FALSE(m.meldung());
    m.kiDJ = false;
}

// A tap on a platter plays or stops its deck, so Tab reaches it and it
// shows the ring while it has the focus.
TEST(DJPlayerKompakt, PlattenNehmenDenFokus) {
    ModellStand s("kompakt-fokus");
    DJPlayerKompakt k(*s.m);
    k.resize(420, 900);
    ASSERT_TRUE(testhilfe::zeigeAktiv(k));
    std::vector<SDJPlatte*> platten;
    for (QWidget* w : k.findChildren<QWidget*>())
        if (auto* p = dynamic_cast<SDJPlatte*>(w)) platten.push_back(p);
    ASSERT_EQ(platten.size(), 2u);
    for (SDJPlatte* p : platten) {
        EXPECT_TRUE(p->focusPolicy() & Qt::TabFocus);
        // Takes the focus off the platter before the reference picture. If it already had the
        // focus, both pictures would carry the ring and compare equal.
        k.setFocus();
        const QImage ohne = p->grab().toImage();
        p->setFocus(Qt::TabFocusReason);
        EXPECT_NE(p->grab().toImage(), ohne);
    }
}

TEST(DJPlayerKompakt, DateienAusDemDialog) {
    ModellStand s("kompakt-dateien");
    const fs::path o = s.ordner / "wahl";
    fs::create_directories(o / "c");
    std::ofstream(o / "a") << "text";
    std::ofstream(o / "b.mp3") << "";
    std::ofstream(o / "c" / "d.mp3") << "";
    // A given folder is replaced by its contents at every depth, while the subfolder "c" stays in
    // the list itself. Nothing is filtered yet: the file without an extension and the missing path
    // both come through.
    const auto liste = DJPlayerKompakt::sammle({o, s.ordner / "fehlt.mp3"});
    EXPECT_EQ(liste, (std::vector<fs::path>{o / "a", o / "b.mp3", o / "c", o / "c" / "d.mp3",
                                            s.ordner / "fehlt.mp3"}));

    DJPlayerKompakt k(*s.m);
    // Here the filtering shows: "a" and the folder "c" drop out, and the two .mp3 files stay in
    // order although they are empty. They land in list 0 only.
    k.dateienUebernehmen(0, {o});
    s.ruhen();
    std::vector<fs::path> links;
    for (const auto& e : s.m->listen()[0])
        links.push_back(e.url);
    EXPECT_EQ(links, (std::vector<fs::path>{o / "b.mp3", o / "c" / "d.mp3"}));
    EXPECT_TRUE(s.m->listen()[1].empty());
}

TEST(DJPlayerKompakt, Bilder) {
    ModellStand s("kompakt-bild");
    DJPlayerKompakt k(*s.m);
    k.resize(420, k.sizeHint().height());
    k.show();
    // Both decks empty: the platters say Kalvero, the titles invite a drop.
    EXPECT_EQ(k.titelText(0)->text(), "leer – Titel hierher ziehen");
    EXPECT_EQ(k.tempoText(0)->text(), "");
    EXPECT_EQ(k.startKnopf(0)->aussehen().text, "START");
    EXPECT_EQ(k.stoppKnopf()->aussehen().schrift, SDJFarbe::weiss(0.45));
    djtest::rendere(k, "kompakt-leer");

    // Deck 1 gets everything a playing track shows; deck 0 is merely loaded, without tempo, beat
    // grid or key, to show the fallbacks.
    s.m->decks.aendere([](auto& a) {
        a[1].geladen = true;
        a[1].spielt = true;
        a[1].titel = "Küstenlicht";
        a[1].bpm = 127.6;
        a[1].raster = true;
        a[1].tonart = 9;
        a[1].dauer = 198;
        a[1].position = 61;
        a[1].rest = 137;
        a[0].geladen = true;
        a[0].titel = "Ohne Takt";
    });
    // The tempo is rounded to whole beats, 127.6 to 128.
    EXPECT_EQ(k.tempoText(1)->text(), "128 BPM");
    EXPECT_EQ(k.tempoText(0)->text(), "kein Takt");
    EXPECT_TRUE(k.tonartText(1)->isVisibleTo(&k));
    EXPECT_FALSE(k.tonartText(0)->isVisibleTo(&k));
    EXPECT_EQ(k.startKnopf(1)->aussehen().text, "STOPP");
    // The stop-all label lights while the automatic DJ is on.
    s.m->kiDJ = true;
    EXPECT_EQ(k.stoppKnopf()->aussehen().schrift, QColor(Qt::white));
    const QImage bild = djtest::rendere(k, "kompakt-spielt");
    // The playing card is tinted cyan at its top; the other stays faint.
    const QRect b = k.deckKarte(1)->geometry();
    // geometry() is relative to the parent, so these rectangles match the picture only while the
    // cards are direct children of the view.
    const QRect a = k.deckKarte(0)->geometry();
    EXPECT_GT(djtest::mittel(bild, QRect(b.left() + 4, b.top() + 4, 6, 3)).blue(),
              djtest::mittel(bild, QRect(a.left() + 4, a.top() + 4, 6, 3)).blue() + 10);
}
