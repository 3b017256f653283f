/*
 * Works the content of the sound window the way a user does, by tapping its tools, dragging with
 * the mouse and choosing from its menus. The outcome is read from the stored settings, the
 * window's frame and the choice handed to the picture. A changed setting is the common path: a
 * tool or a test writes a key, and the content updates the picture and, for an image, refits the
 * window. Tools are found by their translated help text, so the current language matters. Image
 * files lie in one shared folder, which is emptied around each test.
 */
#include "main/klangbild/KlangBildInhalt.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/klangbild/KlangBildFenster.h"
#include "main/klangbild/KlangBilder.h"
#include "main/klangbild/KlangVokabular.h"
#include "main/klangbild/SKlangBild.h"
#include "main/panel/SZeichnung.h"
#include "tests/hilfe/TextHilfe.h"
#include "tests/klangbild/KlangBildTestHilfe.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QGraphicsEffect>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

class KlangBildInhaltTest : public ::testing::Test {
protected:
    void SetUp() override {
        testApp();
        // Images left by an earlier test would change the counts and the tools shown, so the
        // folder is emptied before the window exists.
        QDir(KlangBilder::ordner()).removeRecursively();
        KlangBildFenster::Umgebung u;
        u.vorgaben = v.vorgaben.get();
        u.visualAnmelden = [](bool) {};
        u.quelle = [] {
            std::array<float, 16> s;
            // The bands fall evenly from 0.8 to 0.2, since 0.8 - 0.04 × 15 = 0.2.
            for (int k = 0; k < 16; ++k)
                s[k] = 0.8f - 0.04f * k;
            return s;
        };
        steuerung = std::make_unique<KlangBildFenster>(std::move(u));
    }
    void TearDown() override {
        steuerung.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QDir(KlangBilder::ordner()).removeRecursively();
    }
    // Shows the window and returns its content. The reference ends with the window: after
    // schliessen() and the pending deletion a test has to call this again.
    KlangBildInhalt& oeffnen() {
        steuerung->zeigen();
        return *steuerung->inhalt();
    }
    // An own image of the given size, imported.
    QString bild(int w, int h, QColor farbe = QColor(40, 120, 200)) {
        // The same source path is overwritten on each call, yet each import becomes an entry of
        // its own. The returned name is what klangbildAuswahl stores; importing does not choose
        // the image.
        QImage b(w, h, QImage::Format_ARGB32);
        b.fill(farbe);
        const QString pfad = quellen.filePath("q.png");
        b.save(pfad);
        return *KlangBilder::hinzufuegen(pfad);
    }
    // The odd default tells a missing key from a stored empty text, which stands for no image.
    QString gespeichert(const char* k) const { return v.vorgaben->text(k, "<fehlt>"); }
    // The tool with that help text, if shown.
    QWidget* werkzeug(KlangBildInhalt& i, const char* hilfe) {
        // Searches at all depths below the tool bar and gives null if no help text matches, which
        // tests use to show that a tool is gone.
        for (QWidget* w : i.werkzeuge()->findChildren<QWidget*>())
            if (w->toolTip() == tq(hilfe)) return w;
        return nullptr;
    }
    // Sends press and release straight to the widget, so the tool's effect is in place when this
    // returns. The tool bar has to offer the tool, so tests turn the hover on first.
    void tippe(KlangBildInhalt& i, const char* hilfe) {
        QWidget* w = werkzeug(i, hilfe);
        ASSERT_NE(w, nullptr) << hilfe;
        QMouseEvent druck(QEvent::MouseButtonPress, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent los(QEvent::MouseButtonRelease, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &druck);
        QApplication::sendEvent(w, &los);
    }
    // The texts are copied out because the actions go when the local menu does.
    static QStringList titel(const std::function<void(QMenu&)>& fuellen) {
        QMenu m;
        fuellen(m);
        QStringList t;
        for (QAction* a : m.actions())
            t << a->text();
        return t;
    }

    TestVorgaben v;
    QTemporaryDir quellen;
    std::unique_ptr<KlangBildFenster> steuerung;
};

TEST_F(KlangBildInhaltTest, FrischesKontoZeigtDieVorgaben) {
    KlangBildInhalt& i = oeffnen();
    const KlangBildWahl& w = i.bild()->wahl();
    EXPECT_EQ(w.stil, KlangStil::balken);
    EXPECT_EQ(w.farbe, KlangFarbe::feuerEis);
    EXPECT_EQ(w.reaktion, KlangReaktion::puls);
    EXPECT_DOUBLE_EQ(w.abdunkeln, 0.4);
    EXPECT_DOUBLE_EQ(w.abgerundet, 18);
    EXPECT_TRUE(w.bild.isNull());
    EXPECT_TRUE(steuerung->fenster()->windowFlags() & Qt::WindowStaysOnBottomHint);
    EXPECT_EQ(i.wechsler().interval(), 20000);
    // The timer runs even with the automatic change switched off; the setting decides what happens
    // when it fires.
    EXPECT_TRUE(i.wechsler().isActive());
    // Nothing was written but the open flag.
    for (const char* k : {"klangbildStil", "klangbildFarbe", "klangbildReaktion", "klangbildDunkel",
                          "klangbildAuswahl", "klangbildVorn", "klangbildAuto"})
        EXPECT_FALSE(v.speicher->enthaelt(k)) << k;
}

TEST_F(KlangBildInhaltTest, UnbekannterStilZeichnetBalkenUndSchrittGehtVonVorn) {
    struct Fall {
        const char* werkzeug;
        const char* ergebnis;
    };
    // An unknown name counts as the first style: the next one is "spiegel", and the previous one
    // wraps round to the last, "nurBild".
    const Fall faelle[] = {{"Nächster Stil", "spiegel"}, {"Voriger Stil", "nurBild"}};
    KlangBildInhalt& i = oeffnen();
    i.setzeHover(true);
    for (const auto& f : faelle) {
        v.vorgaben->setzeText("klangbildStil", "gibtsnicht");
        EXPECT_EQ(i.bild()->wahl().stil, KlangStil::balken);
        tippe(i, f.werkzeug);
        EXPECT_EQ(gespeichert("klangbildStil"), f.ergebnis);
    }
}

TEST_F(KlangBildInhaltTest, AutomatischerWechselNurWennEingeschaltet) {
    KlangBildInhalt& i = oeffnen();
    // Fired by hand, so the test need not wait 20 seconds.
    i.wechslerFeuert();
    EXPECT_FALSE(v.speicher->enthaelt("klangbildStil"));
    i.setzeHover(true);
    tippe(i, "Stil alle 20 Sekunden automatisch wechseln");
    EXPECT_TRUE(v.vorgaben->wahr("klangbildAuto", false));
    // Set to the last but one, so the first firing reaches the end of the list and the second
    // wraps to its start.
    v.vorgaben->setzeText("klangbildStil", "kaleidoskop");
    i.wechslerFeuert();
    EXPECT_EQ(gespeichert("klangbildStil"), "nurBild");
    i.wechslerFeuert();
    EXPECT_EQ(gespeichert("klangbildStil"), "balken");
}

TEST_F(KlangBildInhaltTest, StilAusDemPanelZeigtSichSofortUndDieAnalyseBleibt) {
    KlangBildInhalt& i = oeffnen();
    // One step makes sure that there is an analysis to compare later.
    i.bild()->schritt();
    const KlangDaten* daten = i.bild()->daten();
    ASSERT_NE(daten, nullptr);
    v.vorgaben->setzeText("klangbildStil", "welle");
    v.vorgaben->setzeText("klangbildFarbe", "neon");
    v.vorgaben->setzeText("klangbildReaktion", "kombi");
    EXPECT_EQ(i.bild()->wahl().stil, KlangStil::welle);
    EXPECT_EQ(i.bild()->wahl().farbe, KlangFarbe::neon);
    EXPECT_EQ(i.bild()->wahl().reaktion, KlangReaktion::kombi);
    // The same object as before the changes: a new style must not restart the analysis.
    EXPECT_EQ(i.bild()->daten(), daten);
}

TEST_F(KlangBildInhaltTest, BilderBlaetternUndZaehler) {
    for (int k = 0; k < 5; ++k)
        bild(16, 9);
    KlangBildInhalt& i = oeffnen();
    const QStringList liste = KlangBilder::liste();
    ASSERT_EQ(liste.size(), 5);
    // With none chosen the counter shows 0, but stepping acts as if from index -1: forward gives
    // 0, back gives (-1 - 1 + 5) % 5 = 3.
    EXPECT_EQ(i.zaehler(), "0/5");
    i.setzeHover(true);
    tippe(i, "Nächstes Bild");
    EXPECT_EQ(gespeichert("klangbildAuswahl"), liste[0]);
    EXPECT_EQ(i.zaehler(), "1/5");
    tippe(i, "Ohne Bild");
    EXPECT_EQ(gespeichert("klangbildAuswahl"), "");
    tippe(i, "Voriges Bild");
    EXPECT_EQ(gespeichert("klangbildAuswahl"), liste[3]); // from none, back one: count − 2
    // From index 3 to 4, and from there round to 0.
    tippe(i, "Nächstes Bild");
    tippe(i, "Nächstes Bild");
    EXPECT_EQ(gespeichert("klangbildAuswahl"), liste[0]); // round again
}

TEST_F(KlangBildInhaltTest, DasEinzigeBildLoeschenBlendetDieBildwerkzeugeAus) {
    const QString name = bild(400, 300);
    v.vorgaben->setzeText("klangbildAuswahl", name);
    KlangBildInhalt& i = oeffnen();
    i.setzeHover(true);
    EXPECT_NEAR(i.verhaeltnis(), 4.0 / 3.0, 1e-9);
    EXPECT_FALSE(i.bild()->wahl().bild.isNull());
    // Deleting also clears the choice, and with no image left the window returns to 16:9: 560 × 9
    // / 16 = 315.
    tippe(i, "Dieses Bild aus der Sammlung löschen");
    EXPECT_EQ(gespeichert("klangbildAuswahl"), "");
    EXPECT_TRUE(KlangBilder::liste().isEmpty());
    for (const char* w :
         {"Voriges Bild", "Nächstes Bild", "Ohne Bild", "Dieses Bild aus der Sammlung löschen"})
        EXPECT_EQ(werkzeug(i, w), nullptr) << w;
    EXPECT_NE(werkzeug(i, "Eigene Bilder hinzufügen"), nullptr);
    EXPECT_NEAR(i.verhaeltnis(), 16.0 / 9.0, 1e-9);
    EXPECT_EQ(steuerung->fenster()->height(), 315); // 560 wide
    // With nothing chosen, deleting does nothing.
    bild(10, 10);
    // Called directly, with klangbildAuswahl still empty from the deletion above.
    i.bildLoeschen();
    EXPECT_EQ(KlangBilder::liste().size(), 1);
}

TEST_F(KlangBildInhaltTest, FensterPasstSichDemBildAnUndBehaeltDieOberkante) {
    struct Fall {
        int bw, bh, fensterBreite, hoehe;
    };
    // The width stays and the height follows the image: 800 × 300 / 400 = 600. The second case
    // would give 60 and is raised to the minimum of 120; the third gives 533.3, rounded to 533.
    const Fall faelle[] = {{400, 300, 800, 600}, {1000, 100, 600, 120}, {90, 160, 300, 533}};
    KlangBildInhalt& i = oeffnen();
    QWidget* f = steuerung->fenster();
    for (const auto& fall : faelle) {
        // The height of 400 fits none of the cases, so the expected one has to come from the
        // refit.
        f->setGeometry(150, 140, fall.fensterBreite, 400);
        v.vorgaben->setzeText("klangbildAuswahl", bild(fall.bw, fall.bh));
        EXPECT_EQ(f->geometry(), QRect(150, 140, fall.fensterBreite, fall.hoehe))
            << fall.bw << "x" << fall.bh;
    }
    // A name that names no image: 16:9.
    v.vorgaben->setzeText("klangbildAuswahl", "FEHLT.png");
    EXPECT_NEAR(i.verhaeltnis(), 16.0 / 9.0, 1e-9);
    EXPECT_EQ(f->height(), 169); // 300 wide
}

TEST_F(KlangBildInhaltTest, GriffZiehenHaeltSeitenverhaeltnisUndMindestbreite) {
    KlangBildInhalt& i = oeffnen();
    QWidget* f = steuerung->fenster();
    f->setGeometry(100, 100, 560, 315);
    // Inside the resize handle in the bottom right corner; the local point stays fixed and only
    // the global one moves.
    const QPointF griff(i.width() - 6, i.height() - 6);
    const QPointF global(1000, 700);
    const auto maus = [&](QEvent::Type art, QPointF g, Qt::MouseButtons knoepfe) {
        // Qt reports no causing button for a move; the buttons held go in the next argument.
        QMouseEvent e(art, griff, g, art == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, knoepfe,
                      Qt::NoModifier);
        QApplication::sendEvent(&i, &e);
    };
    maus(QEvent::MouseButtonPress, global, Qt::LeftButton);
    maus(QEvent::MouseMove, global + QPointF(80, 300), Qt::LeftButton); // only the horizontal part counts
    // 560 + 80 = 640, and 640 × 9 / 16 = 360.
    EXPECT_EQ(f->geometry(), QRect(100, 100, 640, 360));
    // 560 - 500 = 60 lies below the minimum width of 220, so the width stops there.
    maus(QEvent::MouseMove, global + QPointF(-500, 0), Qt::LeftButton);
    EXPECT_EQ(f->geometry(), QRect(100, 100, 220, 124)); // 220 / (16/9) = 123.75
    maus(QEvent::MouseButtonRelease, global, Qt::NoButton);
}

TEST_F(KlangBildInhaltTest, ZiehenVerschiebtDasFenster) {
    KlangBildInhalt& i = oeffnen();
    QWidget* f = steuerung->fenster();
    f->move(200, 150);
    const QPointF innen(100, 80), global(500, 400);
    const auto maus = [&](QEvent::Type art, QPointF g, Qt::MouseButtons knoepfe) {
        QMouseEvent e(art, innen, g, art == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, knoepfe,
                      Qt::NoModifier);
        QApplication::sendEvent(&i, &e);
    };
    maus(QEvent::MouseButtonPress, global, Qt::LeftButton);
    // The drag is measured from this first move, not from the press: 41 - 1 = 40 to the right and
    // -29 - 1 = -30, upwards, so 200, 150 becomes 240, 120.
    maus(QEvent::MouseMove, global + QPointF(1, 1), Qt::LeftButton);
    maus(QEvent::MouseMove, global + QPointF(41, -29), Qt::LeftButton);
    EXPECT_EQ(f->pos(), QPoint(240, 120));
    maus(QEvent::MouseButtonRelease, global, Qt::NoButton);
    // A move without a pressed button does nothing.
    maus(QEvent::MouseMove, global + QPointF(300, 300), Qt::NoButton);
    EXPECT_EQ(f->pos(), QPoint(240, 120));
}

TEST_F(KlangBildInhaltTest, MenuesMarkierenNurDenGespeichertenWert) {
    KlangBildInhalt& i = oeffnen();
    const QString h = QString::fromUtf8("\u2713 ");
    // Each call fills a new menu, so the mark reflects the setting at that moment.
    const auto farben = [&] { return titel([&](QMenu& m) { i.farbMenue(m); }); };
    const auto reaktionen = [&] { return titel([&](QMenu& m) { i.reaktionsMenue(m); }); };
    const auto dunkel = [&] { return titel([&](QMenu& m) { i.dunkelMenue(m); }); };
    EXPECT_EQ(farben(), (QStringList{h + tq("Feuer & Eis"), tq("Neon"), tq("Regenbogen"), tq("Weiß")}));
    const QString d = tq("Bild abdunkeln");
    EXPECT_EQ(dunkel(), (QStringList{d + " 0 %", d + " 20 %", h + d + " 40 %", d + " 60 %"}));
    // Between two menu entries: none is marked, but the picture takes the value as it is.
    v.vorgaben->setzeZahl("klangbildDunkel", 0.3);
    for (const QString& t : dunkel())
        EXPECT_FALSE(t.startsWith(h)) << t.toStdString();
    EXPECT_DOUBLE_EQ(i.bild()->wahl().abdunkeln, 0.3);
    v.vorgaben->setzeText("klangbildReaktion", "Pulsieren"); // a display name is no raw value
    for (const QString& t : reaktionen())
        EXPECT_FALSE(t.startsWith(h)) << t.toStdString();
    // An unknown reaction is drawn as puls while the menu marks nothing, so the two can differ.
    EXPECT_EQ(i.bild()->wahl().reaktion, KlangReaktion::puls);

    // Choosing stores the raw value.
    QMenu m;
    i.reaktionsMenue(m);
    m.actions()[4]->trigger();
    EXPECT_EQ(gespeichert("klangbildReaktion"), "kombi");
    EXPECT_TRUE(reaktionen()[4].startsWith(h));
    QMenu n;
    i.dunkelMenue(n);
    n.actions()[3]->trigger();
    EXPECT_DOUBLE_EQ(v.vorgaben->zahl("klangbildDunkel", -1), 0.6);
}

TEST_F(KlangBildInhaltTest, KontextmenueUndSchliessen) {
    KlangBildInhalt& i = oeffnen();
    const QStringList t = titel([&](QMenu& m) { i.kontextMenue(m); });
    EXPECT_EQ(t, (QStringList{tq("Bilder hinzufügen …"), tq("Klang-Bild schließen")}));
    QMenu m;
    i.kontextMenue(m);
    m.actions()[1]->trigger();
    EXPECT_FALSE(steuerung->offen());
    // The default is true here, so a key that was never written would fail.
    EXPECT_FALSE(v.vorgaben->wahr("klangbildOffen", true));
}

TEST_F(KlangBildInhaltTest, WerkzeugleisteNurUeberDemFenster) {
    KlangBildInhalt& i = oeffnen();
    EXPECT_FALSE(i.werkzeuge()->isVisible());
    i.setzeHover(true);
    EXPECT_TRUE(i.werkzeuge()->isVisible());
    EXPECT_EQ(i.werkzeuge()->y(), 8);
    EXPECT_EQ(i.werkzeuge()->x(), (i.width() - i.werkzeuge()->width()) / 2);
    i.setzeHover(false);
    EXPECT_FALSE(i.werkzeuge()->isVisible());
}

TEST_F(KlangBildInhaltTest, JedesWerkzeugsymbolIstDa) {
    oeffnen();
    for (const char* s :
         {"photo.badge.plus", "chevron.left", "chevron.right", "photo.slash", "trash", "chevron.left.circle",
          "chevron.right.circle", "paintpalette", "sparkles", "circle.lefthalf.filled",
          "arrow.triangle.2.circlepath.circle.fill", "arrow.triangle.2.circlepath.circle", "pin.fill", "pin",
          "xmark.circle.fill", "arrow.up.left.and.arrow.down.right"}) {
        EXPECT_TRUE(sSymbolVorhanden(s)) << s;
        EXPECT_FALSE(sSymbol(s, 16, Qt::white).isNull()) << s;
    }
}

TEST_F(KlangBildInhaltTest, FensterAlsBild) {
    v.vorgaben->setzeText("klangbildAuswahl", bild(640, 400, QColor(30, 140, 90)));
    v.vorgaben->setzeText("klangbildStil", "sonne");
    KlangBildInhalt& i = oeffnen();
    // Gives the picture data to draw before it is grabbed.
    for (int k = 0; k < 30; ++k)
        i.bild()->schritt();
    i.setzeHover(true);
    const QImage mitLeiste = steuerung->fenster()->grab().toImage();
    bewahre(mitLeiste, "fenster-mit-werkzeugen");
    // 560 × 400 / 640 = 350; a grab is in device pixels, hence the factor.
    EXPECT_EQ(mitLeiste.size(), QSize(560, 350) * mitLeiste.devicePixelRatio()); // 16:10 like the image
    i.setzeHover(false);
    v.vorgaben->setzeText("klangbildAuswahl", "");
    v.vorgaben->setzeText("klangbildStil", "balken");
    bewahre(steuerung->fenster()->grab().toImage(), "fenster-balken");
    EXPECT_EQ(qAlpha(mitLeiste.pixel(0, 0)), 0); // round corners
}

// The window filling a 1,280 × 800 and a 1,920 × 1,080 screen, in German and
// in English, with its tool bar shown over the bars: the corners stay clear,
// the outline runs along the edges, the picture covers the rest, and the
// whole tool bar lies inside.
TEST_F(KlangBildInhaltTest, GrossesFensterInBeidenSprachen) {
    for (const char* sprache : {"de", "en"}) {
        // The language is set before the window opens and outlasts it, so it is put back to German
        // at the end for the tests that follow.
        SoundSprache::setzeAktuell(sprache);
        KlangBildInhalt& i = oeffnen();
        KlangFenster* f = steuerung->fenster();
        for (const QSize g : {QSize(1280, 720), QSize(1920, 1080)}) {
            f->resize(g);
            // Delivers the events the resize has posted, so the layout is settled before the grab.
            QCoreApplication::sendPostedEvents();
            for (int k = 0; k < 30; ++k)
                i.bild()->schritt();
            i.setzeHover(true);
            const QImage b = f->grab().toImage();
            bewahre(b, QString("fenster-%1-%2").arg(sprache).arg(g.width()));
            ASSERT_EQ(b.size(), g * b.devicePixelRatio());
            EXPECT_EQ(qAlpha(b.pixel(0, 0)), 0);
            EXPECT_EQ(qAlpha(b.pixel(b.width() - 1, b.height() - 1)), 0);
            EXPECT_EQ(qAlpha(b.pixel(b.width() / 2, b.height() / 2)), 255);
            // The outline lightens the top edge's outer pixels a little.
            const QColor rand = b.pixelColor(b.width() / 2, 0), innen = b.pixelColor(b.width() / 2, 3);
            EXPECT_GT(rand.lightness(), innen.lightness()) << sprache << " " << g.width();
            EXPECT_TRUE(f->rect().contains(i.werkzeuge()->geometry())) << sprache << " " << g.width();
            i.setzeHover(false);
        }
        steuerung->schliessen();
        // Deletes the window, so the next language starts with a new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    SoundSprache::setzeAktuell("de");
}

} // namespace

// The window in English with its tool bar, tool tips, menus and title: no
// text is still a German key, and the window fits a 1,280 × 800 screen.
TEST_F(KlangBildInhaltTest, EnglischOhneDeutscheReste) {
    SoundSprache::setzeAktuell("en");
    bild(640, 360); // an image, so the image tools and the counter show too
    KlangBildInhalt& i = oeffnen();
    i.setzeHover(true);
    KlangFenster* f = steuerung->fenster();
    ASSERT_TRUE(i.werkzeuge()->isVisible());
    bewahre(f->grab().toImage(), "fenster-werkzeuge-en");
    EXPECT_LE(f->width(), 1280);
    EXPECT_LE(f->height(), 800);
    // The whole tool bar lies inside the window.
    EXPECT_TRUE(f->rect().contains(i.werkzeuge()->geometry())) << i.werkzeuge()->geometry().width();

    // The tool bar fades through an opacity effect, which draws it as a
    // picture; without the effect its texts are drawn as texts.
    i.werkzeuge()->graphicsEffect()->setEnabled(false);
    QStringList texte = testhilfe::gezeichneteTexte(*f);
    i.werkzeuge()->graphicsEffect()->setEnabled(true);
    // These two known texts prove that the collection worked; an empty list would otherwise pass
    // the search for German words.
    EXPECT_TRUE(texte.contains(tq("Balken"))) << texte.join(" | ").toStdString();
    EXPECT_TRUE(texte.contains(i.zaehler())) << texte.join(" | ").toStdString();
    texte << testhilfe::hinweisTexte(*f);
    // The menus are filled without being shown, and their texts join the same list.
    for (const auto& fuellen : std::vector<std::function<void(QMenu&)>>{
             [&](QMenu& m) { i.farbMenue(m); }, [&](QMenu& m) { i.reaktionsMenue(m); },
             [&](QMenu& m) { i.dunkelMenue(m); }, [&](QMenu& m) { i.kontextMenue(m); }}) {
        QMenu m;
        fuellen(m);
        // "Darken image 40 %": the words without the amount.
        for (QString t : testhilfe::menueTexte(m))
            texte << t.remove(QRegularExpression(QStringLiteral(" \\d+ %$")));
    }
    EXPECT_TRUE(texte.contains(QStringLiteral("Kalvero – ") + tq("Klang-Anzeige")));
    // Compared as joined text so that a failure prints the words left over.
    EXPECT_EQ(testhilfe::deutscheReste(texte).join(" | ").toStdString(), "");
    // Every style's name, as the tool bar shows it when stepping through.
    QStringList stile;
    // The tool bar shows one style at a time, so the names come from the vocabulary instead.
    for (KlangStil s : KlangVokabular::stile)
        stile << tq(std::string(name(s)));
    EXPECT_EQ(testhilfe::deutscheReste(stile).join(" | ").toStdString(), "");
    SoundSprache::setzeAktuell("de");
}
