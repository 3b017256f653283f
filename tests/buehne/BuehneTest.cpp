#include "BuehneStand.h"
#include "tests/hilfe/BildschirmHilfe.h"
#include "tests/hilfe/MalZaehler.h"

#include "main/buehne/Blase.h"
#include "main/buehne/Buehne.h"
#include "main/buehne/Labor.h"
#include "main/buehne/ZoneAnsicht.h"
#include "main/buehne/ZonenDock.h"
#include "main/buehne/ZonenKapsel.h"
#include "main/demo/SDemoInhalt.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SZeichnung.h"

#include "main/einstellungen/SoundSprache.h"
#include "main/panel/SSchalter.h"
#include "main/panel/SoundPanel.h"
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

std::vector<std::string> kapselIds(const Buehne& b) {
    std::vector<std::string> r;
    for (auto* k : b.kapseln())
        r.push_back(k->zone().id);
    return r;
}

std::vector<std::string> gewaehlteKapseln(const Buehne& b) {
    std::vector<std::string> r;
    for (auto* k : b.kapseln())
        if (k->gewaehlt()) r.push_back(k->zone().id);
    return r;
}

// A stage whose program is silent paints nothing once drawn; when the
// program plays through its route its bubble's aura moves, and when it stops
// the stage comes to rest again.
TEST(Buehne, StillZeichnetNichtsSpielendBewegtSichDieAura) {
    BuehneStand st;
    st.regie->alleZeigen(true);
    const auto objekt = st.programm("org.musik", "Musik");
    st.regie->aendere("org.musik", [](SEinstellung& e) { e.lautstaerke = 0.5f; });
    st.sim.setzeSpielt(objekt, false);
    st.laufe(1.5);
    ASSERT_TRUE(st.regie->weg("org.musik"));
    Buehne b(st.u);
    b.resize(560, 700);
    b.show();
    const auto kinder = b.findChildren<QWidget*>();
    ASSERT_EQ(std::count_if(kinder.begin(), kinder.end(), [](QWidget* w) { return dynamic_cast<Blase*>(w); }),
              1);
    testhilfe::MalZaehler zaehler(b);
    testhilfe::laufenLassen(300);
    zaehler.nullen();
    testhilfe::laufenLassen(1100);
    EXPECT_EQ(zaehler.anzahl(), 0) << zaehler.wer();

    st.sim.setzeSpielt(objekt, true);
    st.laufe(1.5);
    zaehler.nullen();
    testhilfe::laufenLassen(700);
    EXPECT_GT(zaehler.anzahl(), 0) << "die Aura des spielenden Programms steht";

    st.sim.setzeSpielt(objekt, false);
    st.laufe(1.5);
    testhilfe::laufenLassen(300);
    zaehler.nullen();
    testhilfe::laufenLassen(1100);
    EXPECT_EQ(zaehler.anzahl(), 0) << zaehler.wer();
}

TEST(Buehne, NurStandardAusgabeGibtEineZoneUndIhreKarte) {
    BuehneStand st;
    st.sim.ziehe("boxen");
    st.sim.ziehe("kopfhoerer");
    st.zeit.abarbeiten();
    Buehne b(st.u);
    EXPECT_EQ(kapselIds(b), std::vector<std::string>{"lautsprecher"});
    ASSERT_TRUE(b.karte());
    EXPECT_EQ(b.karte()->zone().id, "lautsprecher");
    EXPECT_EQ(gewaehlteKapseln(b), std::vector<std::string>{"lautsprecher"});
}

TEST(Buehne, GewaehlteZoneFaelltBeimAbsteckenZurueckUndKehrtWieder) {
    BuehneStand st;
    Buehne b(st.u);
    // The default output first, the others in the device list's order.
    std::vector<std::string> erwartet{"lautsprecher"};
    for (const auto& g : st.geraete().ausgaenge())
        if (g.uid != "lautsprecher" && g.art != "Virtuell") erwartet.push_back(g.uid);
    EXPECT_EQ(kapselIds(b), erwartet);
    ZonenKapsel* boxen = nullptr;
    for (auto* k : b.kapseln())
        if (k->zone().id == "boxen") boxen = k;
    ASSERT_TRUE(boxen);
    klick(*boxen, boxen->rect().center());
    EXPECT_EQ(b.karte()->zone().id, "boxen");
    EXPECT_EQ(gewaehlteKapseln(b), std::vector<std::string>{"boxen"});

    st.sim.ziehe("boxen");
    st.zeit.abarbeiten();
    EXPECT_EQ(b.karte()->zone().id, "lautsprecher");
    EXPECT_EQ(gewaehlteKapseln(b), std::vector<std::string>{"lautsprecher"});
    EXPECT_EQ(b.gewaehltesGeraet(), "boxen");

    st.sim.steckeEin({0, "boxen", "Studio Boxen", true, false, "USB", 48000, 2});
    st.zeit.abarbeiten();
    EXPECT_EQ(b.karte()->zone().id, "boxen");
}

TEST(Buehne, LautAbzeichenNachStufe) {
    BuehneStand st;
    Buehne b(st.u);
    struct F {
        int stufe;
        QString text;
    };
    for (const F& f : {F{2, "ULTRA LAUT an"}, F{1, "MEGA LAUT an"}, F{0, ""}}) {
        st.regie->setzeLautStufe(f.stufe);
        EXPECT_EQ(b.lautText(), f.text) << f.stufe;
    }
    st.regie->setzeLautStufe(2);
    b.lautZuruecksetzen();
    EXPECT_EQ(st.regie->speicher().lautStufe, 0);
    EXPECT_EQ(b.lautText(), "");
}

TEST(Buehne, EinklappenBehaeltKopfUndUeberlebtNeubau) {
    BuehneStand st;
    st.regie->setzeLautStufe(1);
    {
        Buehne b(st.u);
        EXPECT_TRUE(b.inhaltSichtbar());
        st.vorgaben->setzeWahr("buehneEingeklappt", true);
        EXPECT_FALSE(b.inhaltSichtbar());
        EXPECT_EQ(b.lautText(), "MEGA LAUT an");
    }
    Buehne neu(st.u);
    EXPECT_TRUE(neu.zu());
    EXPECT_FALSE(neu.inhaltSichtbar());
}

TEST(Buehne, AuswahlOeffnetLaborUndMeldetSichNachEinerViertelsekunde) {
    BuehneStand st;
    st.programm("org.musik", "Musik");
    st.programm("org.video", "Video");
    st.laufe(1.5);
    Buehne b(st.u);
    ASSERT_EQ(b.karte()->blasen().size(), 2u);
    EXPECT_FALSE(b.labor());

    b.setzeAuswahl("org.video");
    ASSERT_TRUE(b.labor());
    EXPECT_EQ(b.labor()->objectName(), "kalveroLabor");
    EXPECT_EQ(b.labor()->programm().id, "org.video");
    EXPECT_TRUE(b.karte()->blasen()[1]->ausgewaehlt());

    // Choosing a zone keeps the selection and the lab panel.
    b.waehleZone("boxen");
    EXPECT_EQ(b.auswahl(), "org.video");
    EXPECT_TRUE(b.labor());

    // The close button clears it.
    b.labor()->schliessen();
    EXPECT_FALSE(b.auswahl());
    EXPECT_FALSE(b.labor());
}

TEST(Buehne, LaborNurFuerSichtbareProgrammeAuswahlBleibt) {
    BuehneStand st;
    Buehne b(st.u);
    b.setzeAuswahl("org.fehlt");
    EXPECT_FALSE(b.labor());
    EXPECT_EQ(b.auswahl(), "org.fehlt");
    st.programm("org.fehlt", "Spaeter");
    st.laufe(1.5);
    ASSERT_TRUE(b.labor());
    EXPECT_EQ(b.labor()->programm().id, "org.fehlt");
}

TEST(Buehne, ZaehlzeileUndAlleZeigen) {
    BuehneStand st;
    st.programm("org.musik", "Musik");
    st.laufe(1.5);
    Buehne b(st.u);
    const auto [a, n] = std::pair<int, int>(st.regie->sichtbar().size(), st.regie->programme().size());
    EXPECT_TRUE(b.zaehlText().startsWith(QString("%1 von %2 laufenden Programmen sichtbar.").arg(a).arg(n)))
        << b.zaehlText().toStdString();
    st.regie->setzeDjMixerDa(true);
    EXPECT_TRUE(b.zaehlText().contains(QString(" von %1 laufenden").arg(n + 1)))
        << b.zaehlText().toStdString();

    EXPECT_FALSE(st.regie->speicher().alleZeigen);
    b.resize(560, 700);
    b.show();
    klick(*b.alleZeigenSchalter(), b.alleZeigenSchalter()->rect().center());
    EXPECT_TRUE(st.regie->speicher().alleZeigen);
}

TEST(Buehne, LaborSchalterWaehltDasErsteSichtbare) {
    BuehneStand st;
    st.u.argumente = {"--labor", "--effekte"};
    Buehne leer(st.u);
    leer.resize(560, 600);
    leer.show();
    st.zeit.vorwaerts(3);
    EXPECT_FALSE(leer.auswahl());

    st.programm("org.eins", "Eins");
    st.programm("org.zwei", "Zwei");
    st.laufe(1.5);
    Buehne b(st.u);
    EXPECT_EQ(b.reiter(), 1);
    b.resize(560, 600);
    b.show();
    st.zeit.abarbeiten();
    EXPECT_EQ(b.auswahl(), st.regie->sichtbar().front().id);
    // A later try leaves a selection alone.
    b.setzeAuswahl("org.zwei");
    st.zeit.vorwaerts(3);
    EXPECT_EQ(b.auswahl(), "org.zwei");
}

TEST(Buehne, ProgrammHinzufuegenWaehltEsAus) {
    BuehneStand st;
    const auto ordner =
        std::filesystem::temp_directory_path() / ("buehne-apps-" + std::to_string(::getpid()));
    std::filesystem::create_directories(ordner);
    const auto eintrag = ordner / "org.neu.Spieler.desktop";
    {
        std::ofstream f(eintrag);
        f << "[Desktop Entry]\nType=Application\nName=Neuer Spieler\nExec=false\n";
    }
    Buehne b(st.u);
    b.programmGewaehlt("org.neu.Spieler", eintrag.string());
    EXPECT_TRUE(st.regie->favorit("org.neu.Spieler"));
    EXPECT_EQ(b.auswahl(), "org.neu.Spieler");
    std::filesystem::remove_all(ordner);
}

TEST(Buehne, GruppeErscheintAlsZoneNachDenGeraeten) {
    BuehneStand st;
    Buehne b(st.u);
    st.regie->gruppeAnlegen("Party", {"lautsprecher", "boxen"});
    ASSERT_EQ(b.kapseln().size(), 4u);
    const ZoneDaten& z = b.kapseln()[3]->zone();
    EXPECT_EQ(z.titel, "Party");
    EXPECT_EQ(z.id, "gruppe:" + st.regie->speicher().gruppen.front().id);
}

TEST(Buehne, BildDerBuehne) {
    BuehneStand st;
    st.programm("org.musik", "Musik");
    st.programm("org.video", "Video");
    st.programm("org.spiel", "Spiel");
    st.laufe(1.5);
    st.regie->aendere("org.spiel", [](SEinstellung& e) {
        e.verstaerkung = 3;
        e.lautstaerke = 0.4f;
    });
    st.regie->aendere("org.video", [](SEinstellung& e) { e.stumm = true; });
    st.regie->gruppeAnlegen("Party", {"lautsprecher", "boxen"});
    st.regie->setzeLautStufe(1);
    Buehne b(st.u);
    b.resize(560, 900);
    b.show();
    b.resize(560, b.heightForWidth(560) > 0 ? b.heightForWidth(560) : b.sizeHint().height());
    b.adjustSize();
    b.resize(560, b.sizeHint().height());
    const QImage bild = rendere(b, "buehne");
    EXPECT_GT(gezeichnetePixel(bild), 5000);
}

} // namespace

namespace {

// The showcase: its six devices and ten programs on the simulated system,
// icons as the showcase symbols on a brand tile.
TEST(Buehne, BildImSchaufenster) {
    testApp();
    SimAudioSystem sim(48000);
    SimZeitgeber zeit;
    BuehnePlatz platz;
    sim.setzeZusteller([&](std::function<void()> f) { zeit.spaeter(0, std::move(f)); });
    SDemoInhalt::fuelle(sim);
    const auto datei =
        std::filesystem::temp_directory_path() / ("buehne-demo-" + std::to_string(::getpid()) + ".json");
    VorgabenSpeicher speicher(datei);
    SoundOptionen optionen(speicher);
    SPanelVorgaben vorgaben(speicher);
    VozurOrude::Umgebung w;
    w.audio = &sim;
    w.zeit = &zeit;
    w.arbeitsplatz = &platz;
    w.demo = true;
    w.eigenePid = 1;
    w.ablage.laden = [] { return VozurOrude::Ablage::Geladen{std::nullopt, {}}; };
    w.ablage.sichern = [](const VozurOrude::Speicher&) {};
    VozurOrude regie(std::move(w));
    regie.starten();
    zeit.vorwaerts(1.5);
    SPanelUmgebung u;
    u.regie = &regie;
    u.optionen = &optionen;
    u.vorgaben = &vorgaben;
    u.programmSymbol = [&regie](const std::string& id) {
        for (const auto& p : regie.sichtbar())
            if (p.id == id && p.demoSymbol) {
                QImage kachel(64, 64, QImage::Format_ARGB32_Premultiplied);
                kachel.fill(Qt::transparent);
                QPainter m(&kachel);
                m.setRenderHint(QPainter::Antialiasing);
                m.fillPath(sKontinuierlich(QRectF(0, 0, 64, 64), 14),
                           SFarbe::markeKurz().waagrecht({0, 0, 64, 64}));
                m.drawImage(QRectF(14, 14, 36, 36), sSymbolBild(qs(*p.demoSymbol), 36, Qt::white));
                m.end();
                return QIcon(QPixmap::fromImage(kachel));
            }
        return QIcon();
    };
    regie.aendere("demo.musik", [](SEinstellung& e) { e.eqAn = true; });
    Buehne b(u);
    ASSERT_FALSE(regie.sichtbar().empty());
    b.setzeAuswahl(regie.sichtbar().front().id);
    b.resize(560, 900);
    b.show();
    b.resize(560, b.sizeHint().height());
    const QImage bild = rendere(b, "buehne-schaufenster");
    EXPECT_GT(gezeichnetePixel(bild), 20000);
    EXPECT_GE(b.kapseln().size(), 3u);
    std::filesystem::remove(datei);
}

} // namespace

// Whatever changes a setting (a remote command, a key, a rule, a profile),
// the stage on screen shows it without being touched: the pixels it last put
// on screen equal a fresh rendering. A silent program's bubble has no clock
// of its own that would repaint it anyway.
TEST(Buehne, BildschirmFolgtDerSteuerung) {
    BuehneStand st;
    const auto pid = st.naechstePid++;
    st.platz.liste.push_back({pid, "org.still", "Still", SArbeitsplatz::Art::regulaer});
    st.sim.starteProzess({pid, "org.still", "Still", {}, false, false, ""});
    st.regie->favoritUmschalten("org.still");
    st.zeit.abarbeiten();
    Buehne b(st.u);
    b.resize(540, 520);
    b.show();
    const auto gleich = [&](const char* schritt) { EXPECT_EQ(testhilfe::veraltetePixel(b), 0) << schritt; };
    gleich("Start");
    st.regie->aendere("org.still", [](SEinstellung& e) { e.stumm = true; });
    gleich("stumm");
    st.regie->aendere("org.still", [](SEinstellung& e) { e.lautstaerke = 0.3f; });
    gleich("Lautstärke");
    st.regie->aendere("org.still", [](SEinstellung& e) { e.stumm = false; });
    gleich("hörbar");
}

// The stage from the keyboard: Tab visits the chevron, the zone capsules,
// the group button, every bubble, the add button and the switch; on a bubble
// Space selects it, the arrows turn its ring and M mutes it.
TEST(Buehne, TastaturErreichtUndBedientJedeKugel) {
    BuehneStand st;
    st.programm("org.musik", "Musik");
    st.programm("org.video", "Video");
    st.laufe(1.5);
    Buehne b(st.u);
    b.resize(560, 700);
    b.show();
    b.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&b));
    ASSERT_NE(b.karte(), nullptr);
    std::vector<QWidget*> erwartet(b.kapseln().begin(), b.kapseln().end());
    erwartet.insert(erwartet.end(), b.karte()->blasen().begin(), b.karte()->blasen().end());
    erwartet.push_back(b.alleZeigenSchalter());
    std::set<QWidget*> besucht;
    QWidget* erstes = nullptr;
    QTest::keyClick(&b, Qt::Key_Tab);
    for (int i = 0; i < 40; ++i) {
        QWidget* f = QApplication::focusWidget();
        ASSERT_NE(f, nullptr);
        if (f == erstes) break;
        if (!erstes) erstes = f;
        besucht.insert(f);
        QTest::keyClick(f, Qt::Key_Tab);
    }
    for (QWidget* w : erwartet)
        EXPECT_TRUE(besucht.count(w)) << typeid(*w).name();

    Blase* blase = b.karte()->blasen().front();
    const std::string id = blase->programm().id;
    blase->setFocus(Qt::TabFocusReason);
    // The ring shows ice blue just outside the volume ring, and only with the focus.
    const QPoint ring = (blase->mitte() - QPointF(0, Blase::d / 2 + 6)).toPoint();
    const auto eisblau = [&] {
        const QColor c = blase->grab().toImage().pixelColor(ring);
        return c.blue() > 200 && c.red() < 150;
    };
    EXPECT_TRUE(eisblau());
    QTest::keyClick(blase, Qt::Key_Space);
    EXPECT_EQ(b.auswahl(), std::optional<std::string>(id));
    QTest::keyClick(blase, Qt::Key_Down);
    EXPECT_FLOAT_EQ(st.s(id).lautstaerke, 0.95f);
    QTest::keyClick(blase, Qt::Key_Up);
    QTest::keyClick(blase, Qt::Key_Up);
    EXPECT_FLOAT_EQ(st.s(id).lautstaerke, 1.0f);
    QTest::keyClick(blase, Qt::Key_M);
    EXPECT_TRUE(st.s(id).stumm);
    QTest::keyClick(blase, Qt::Key_M);
    EXPECT_FALSE(st.s(id).stumm);
    QTest::keyClick(blase, Qt::Key_Return);
    EXPECT_EQ(b.auswahl(), std::nullopt);
    rendere(*b.karte(), "buehne-fokus");
    b.alleZeigenSchalter()->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(eisblau());
}

namespace {

// The panel with the stage as its first section, as the shell builds it.
std::unique_ptr<SoundPanel> panelMitBuehne(BuehneStand& st) {
    st.u.buehne = [&st](QWidget* eltern) { return new Buehne(st.u, eltern); };
    auto p = std::make_unique<SoundPanel>(st.u);
    p->show();
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    return p;
}

// A turn of the mouse wheel over `w`, positive downwards. Delivered as one
// from the window system (sendEvent would mark it as the program's own):
// only such an event goes on to the parents that `w` leaves it to.
void rad(QWidget* w, int stufen) {
    const QPointF wo = QRectF(w->rect()).center();
    QWheelEvent e(wo, w->mapToGlobal(wo), {}, QPoint(0, -120 * stufen), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&e);
    QApplication::instance()->notify(w, &e);
}

} // namespace

// Forty programs on one device: the bubbles' area stays at two and a half
// rows and scrolls inside the card, Tab reaches every bubble and scrolls it
// fully into sight, and the panel scrolls as a whole with a visible bar.
TEST(Buehne, VierzigProgrammeBleibenBedienbar) {
    BuehneStand st;
    for (int i = 0; i < 40; ++i)
        st.programm("org.example.p" + std::to_string(i), "Programm " + std::to_string(i));
    st.laufe(1.5);
    auto panel = panelMitBuehne(st);
    auto* b = dynamic_cast<Buehne*>(panel->findChild<QWidget*>(QStringLiteral("buehne")));
    ASSERT_NE(b, nullptr);
    ZoneAnsicht* karte = b->karte();
    ASSERT_NE(karte, nullptr);
    ASSERT_EQ(karte->blasen().size(), 40u);
    QScrollArea* innen = karte->blasenRolle();
    EXPECT_LE(innen->height(), ZoneAnsicht::hoechsteFeldHoehe());
    EXPECT_GT(innen->verticalScrollBar()->maximum(), 0);
    // The whole stage stays within the panel's own height.
    EXPECT_LT(b->height(), panel->height());
    EXPECT_TRUE(panel->rolle()->verticalScrollBar()->isVisible());

    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    karte->blasen().front()->setFocus(Qt::TabFocusReason);
    for (std::size_t i = 0; i < karte->blasen().size(); ++i) {
        Blase* blase = karte->blasen()[i];
        ASSERT_EQ(QApplication::focusWidget(), blase) << i;
        // Scrolled fully into sight, its row's top aura margin aside (the
        // columns' auras overlap sideways by design).
        const QRect r(blase->mapTo(innen->viewport(), QPoint(0, 0)), blase->size());
        EXPECT_GE(r.top(), -int(Blase::auraRand)) << i;
        EXPECT_LE(r.bottom(), innen->viewport()->rect().bottom()) << i;
        QTest::keyClick(blase, Qt::Key_Tab);
    }
}

// The wheel over the bubbles scrolls them to their end, then the panel.
TEST(Buehne, RadGehtAmEndeDerBlasenAnsPanel) {
    BuehneStand st;
    for (int i = 0; i < 40; ++i)
        st.programm("org.example.p" + std::to_string(i));
    st.laufe(1.5);
    auto panel = panelMitBuehne(st);
    auto* b = dynamic_cast<Buehne*>(panel->findChild<QWidget*>(QStringLiteral("buehne")));
    ASSERT_NE(b, nullptr);
    QScrollBar* innen = b->karte()->blasenRolle()->verticalScrollBar();
    QScrollBar* aussen = panel->rolle()->verticalScrollBar();
    ASSERT_GT(aussen->maximum(), 0);
    Blase* blase = b->karte()->blasen()[2];
    rad(blase, 1);
    EXPECT_GT(innen->value(), 0);
    EXPECT_EQ(aussen->value(), 0);
    for (int i = 0; i < 40 && innen->value() < innen->maximum(); ++i)
        rad(blase, 1);
    ASSERT_EQ(innen->value(), innen->maximum());
    rad(blase, 1);
    EXPECT_GT(aussen->value(), 0);
    // Back up: the bubbles first again.
    const int stand = aussen->value();
    rad(blase, -1);
    EXPECT_LT(innen->value(), innen->maximum());
    EXPECT_EQ(aussen->value(), stand);
}

// The panel with none, three and forty programs, in both languages, for a look.
TEST(Buehne, BilderMitNullDreiUndVierzigProgrammen) {
    for (const char* sprache : {"de", "en"})
        for (int n : {0, 3, 40}) {
            BuehneStand st;
            st.optionen->setzeSprache(sprache);
            for (int i = 0; i < n; ++i)
                st.programm("org.example.p" + std::to_string(i), "Programm " + std::to_string(i));
            st.laufe(1.5);
            auto panel = panelMitBuehne(st);
            auto* b = dynamic_cast<Buehne*>(panel->findChild<QWidget*>(QStringLiteral("buehne")));
            ASSERT_NE(b, nullptr);
            if (n > 0) {
                ASSERT_NE(b->karte(), nullptr);
                EXPECT_EQ(int(b->karte()->blasen().size()), n);
                EXPECT_LE(b->karte()->blasenRolle()->height(), ZoneAnsicht::hoechsteFeldHoehe());
                // The card makes room for the bubbles: the dock sits below them.
                EXPECT_GT(b->karte()->dock()->geometry().top(),
                          b->karte()->blasenRolle()->geometry().bottom());
                // Up to two rows, the bubbles' area shows them all without scrolling.
                if (n <= 10) {
                    EXPECT_EQ(b->karte()->blasenRolle()->verticalScrollBar()->maximum(), 0);
                }
            }
            const QImage bild = rendere(*panel, QStringLiteral("panel-%1-programme-%2").arg(n).arg(sprache));
            EXPECT_GT(gezeichnetePixel(bild, QColor(15, 20, 43)), 10000);
        }
    SoundSprache::setzeAktuell("de");
}
