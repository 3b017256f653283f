/*
 * Drives the desk card, the beat display and the key field as live widgets against a console on
 * simulated services, and checks both what they show and what the console then holds. Clicks go
 * from a widget into the console, and changes made on the console or in the options have to come
 * back to the card. Key presses go to an unrelated line edit, which tells whether the key field
 * took them. Beat values and language outlive a test stand, so tests that change them put them
 * back.
 */
#include "main/djpult/DJPultKarte.h"
#include "main/djpult/DJTastenFeld.h"
#include "main/djpult/SDJKern.h"
#include "main/djpult/TaktAnzeige.h"
#include "main/einstellungen/SEinstellung.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/klang/STaktEffekte.h"
#include "main/panel/SChip.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SSchalter.h"
#include "tests/djpult/DJPultStand.h"
#include "tests/hilfe/TextHilfe.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace {

// Adds what a card needs around it to the console stand: panel options on the same store, and
// counters in place of the actions a card asks of its owner.
struct KartenStand : DJStand {
    std::unique_ptr<SPanelVorgaben> panel;
    int ausgelagert = 0;
    int kiGeladen = 0;
    std::vector<bool> erlaubt;

    KartenStand() {
        baue();
        panel = std::make_unique<SPanelVorgaben>(*vorgaben);
    }
    // The panel options were built on the store the base owns, so they go before the base takes
    // down the console and the store.
    ~KartenStand() { panel.reset(); }

    // The callbacks capture this stand, so a card must not outlive it. The tests declare the stand
    // first and the card after it, and locals are destroyed in reverse order.
    std::unique_ptr<DJPultKarte> karte(bool imFenster = false) {
        DJPultKarte::Umgebung u;
        u.dj = dj.get();
        u.regie = &regie();
        u.vorgaben = panel.get();
        u.imFenster = imFenster;
        u.auslagern = [this] { ++ausgelagert; };
        u.kiLaden = [this] { ++kiGeladen; };
        u.kiErlauben = [this](bool an) { erlaubt.push_back(an); };
        auto k = std::make_unique<DJPultKarte>(std::move(u));
        k->resize(560, 400);
        const int h = k->heightForWidth(560);
        k->resize(560, h > 0 ? h : k->sizeHint().height());
        k->show();
        QApplication::processEvents();
        return k;
    }
};

// Sends press and release straight to the widget without a hit test, so a child over the centre
// cannot catch the click. A disabled widget still drops it, because QWidget ignores mouse events
// while disabled.
void klick(QWidget& w) {
    const QPointF mitte(w.width() / 2.0, w.height() / 2.0);
    QMouseEvent d(QEvent::MouseButtonPress, mitte, w.mapToGlobal(mitte), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(&w, &d);
    QMouseEvent l(QEvent::MouseButtonRelease, mitte, w.mapToGlobal(mitte), Qt::LeftButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(&w, &l);
}

// The new size and style stay on the widget after the grab. Pictures go to the build folder, or to
// the temp folder when KALVERO_BUILD is unset or empty.
QImage bild(QWidget& w, const QString& name) {
    const int h = w.hasHeightForWidth() ? w.heightForWidth(w.width()) : w.sizeHint().height();
    w.resize(w.width(), std::max(h, w.minimumSizeHint().height()));
    QApplication::processEvents();
    // The window's own backing store, as the screen shows it.
    w.setAttribute(Qt::WA_StyledBackground);
    w.setStyleSheet(QStringLiteral("DJPultKarte { background: rgb(15, 20, 43); }"));
    QImage b = w.grab().toImage();
    const QByteArray bau = qgetenv("KALVERO_BUILD");
    const QString ordner =
        (bau.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(bau)) + "/djpult-bilder";
    QDir().mkpath(ordner);
    b.save(ordner + "/" + name + ".png");
    return b;
}

TEST(DJPultKarte, PadZustaendeNachKI) {
    struct Fall {
        const char* pad;
        bool bereit, laeuft;
        const char* aktiv;
        bool nutzen, padAnImMaster;
        bool gesperrt, an;
        const char *abzeichen, *hilfeEnde;
        bool gruen;
    };
    // In the first row the master list has hall on, yet without the AI the pad is locked and shows
    // off. Karaoke with the option off stays usable and keeps its on state; only the badge
    // changes. A ready AI is not enough for beatpause: with "hochwertig" active it stays locked.
    const Fall faelle[] = {
        {"hall", false, false, nullptr, true, true, true, false, "nur mit KI", " (erst das KI-Modul laden)",
         false},
        {"hall", true, true, "standard", true, true, false, true, "mit KI", "", true},
        {"hall", true, true, "standard", false, false, true, false, "nur mit KI",
         " (erst das KI-Modul laden)", false},
        {"beatpause", true, true, "hochwertig", true, false, true, false, "braucht die Standard-KI",
         " (braucht die Standard-KI)", false},
        {"karaoke", true, true, "standard", false, true, false, true, "ohne KI eingeschränkt", "", false},
        {"karaoke", true, false, "standard", true, false, false, false, "mit KI", "", true},
        {"bremse", false, false, nullptr, true, true, false, true, "", "", false},
    };
    for (const auto& f : faelle) {
        std::vector<SEffektEinstellung> master;
        SDJKern::einschalten(master);
        if (f.padAnImMaster) SDJKern::setze(master, f.pad, true);
        SoundDJ::KIStand ki;
        ki.bereit = f.bereit;
        ki.laeuftImmerMit = f.laeuft;
        if (f.aktiv) ki.aktiv = f.aktiv;
        const auto z = DJPultKarte::zustand(*SDJKern::pad(f.pad), master, ki, f.nutzen);
        EXPECT_EQ(z.gesperrt, f.gesperrt) << f.pad;
        EXPECT_EQ(z.an, f.an) << f.pad;
        EXPECT_EQ(z.abzeichen, QString::fromUtf8(f.abzeichen)) << f.pad;
        EXPECT_EQ(z.abzeichenGruen, f.gruen) << f.pad;
        EXPECT_TRUE(z.hilfe.endsWith(QString::fromUtf8(f.hilfeEnde))) << f.pad;
        EXPECT_TRUE(z.hilfe.startsWith(QString::fromStdString(SDJKern::pad(f.pad)->hilfe)));
    }
}

TEST(DJPultKarte, RollChipsNahGewaehlt) {
    struct {
        float wert, chip;
        bool gewaehlt;
    } faelle[] = {{0.5f, 0.5f, true}, {0.7f, 0.5f, true},  {0.8f, 0.5f, false},
                  {0.8f, 1.0f, true}, {0.25f, 0.0f, true}, {0.26f, 0.0f, false}};
    for (const auto& f : faelle)
        EXPECT_EQ(DJPultKarte::naheGewaehlt(f.wert, f.chip), f.gewaehlt) << f.wert << " " << f.chip;
}

// With the desk off the pad grid is dimmed and disabled as a whole, which in Qt disables its
// children too.
TEST(DJPultKarte, PultAusGedimmtUndGesperrt) {
    KartenStand s;
    auto k = s.karte();
    EXPECT_FALSE(s.dj->pultAn());
    EXPECT_TRUE(k->ausText()->isVisible());
    EXPECT_DOUBLE_EQ(k->rasterDeckkraft(), 0.42);
    EXPECT_FALSE(k->raster()->isEnabled());
    bild(*k, "dj-pult-aus");
    // The switch in the header turns the desk on; the card follows.
    klick(*k->schalter());
    EXPECT_TRUE(s.dj->pultAn());
    EXPECT_FALSE(k->ausText()->isVisible());
    EXPECT_DOUBLE_EQ(k->rasterDeckkraft(), 1.0);
    EXPECT_TRUE(k->raster()->isEnabled());
}

TEST(DJPultKarte, KachelSchaltetUndZeigtTastenSchaltungen) {
    KartenStand s;
    s.dj->pultSchalten(true);
    auto k = s.karte();
    klick(*k->kachel("bremse"));
    EXPECT_TRUE(s.dj->ist("bremse"));
    // A key switches the pad: the tile follows without a click.
    s.dj->schalte("roll", true);
    s.dj->schalte("bassweg", true);
    bild(*k, "dj-pult-an");
    klick(*k->kachel("bremse"));
    EXPECT_FALSE(s.dj->ist("bremse"));
    // A locked pad (no AI) takes no click.
    klick(*k->kachel("hall"));
    EXPECT_FALSE(s.dj->ist("hall"));
    EXPECT_FALSE(k->kachel("hall")->isEnabled());
    EXPECT_TRUE(k->kachel("hall")->toolTip().endsWith(" (erst das KI-Modul laden)"));
    EXPECT_EQ(k->abzeichen("hall")->text(), "nur mit KI");
    EXPECT_TRUE(k->abzeichen("bremse")->isHidden());
}

TEST(DJPultKarte, ModusUndLaengenChips) {
    KartenStand s;
    s.dj->pultSchalten(true);
    auto k = s.karte();
    // Defaults: roll ⅛, gate ⅛, ride 4 beats, loop in beats (2).
    EXPECT_TRUE(k->chip("roll", "⅛")->gewaehlt());
    EXPECT_FALSE(k->chip("roll", "¼")->gewaehlt());
    EXPECT_TRUE(k->chip("gate", "⅛")->gewaehlt());
    EXPECT_TRUE(k->chip("filterfahrt", "4")->gewaehlt());
    EXPECT_TRUE(k->chip("schleife", "Takt")->gewaehlt());
    EXPECT_TRUE(k->chip("schleife", "2")->gewaehlt());
    EXPECT_TRUE(k->modus("bremse", true)->gewaehlt());

    klick(*k->chip("roll", "1/16"));
    // The chips write slider values, not note lengths: 1/16 is stored as 1.0, and ⅛ belongs to
    // 0.5.
    EXPECT_EQ(s.dj->wertRegler1("roll", 0.5f), 1.0f);
    EXPECT_TRUE(k->chip("roll", "1/16")->gewaehlt());
    klick(*k->chip("filterfahrt", "16"));
    EXPECT_EQ(s.dj->fahrtSchlaege(), 16.0f);
    EXPECT_FALSE(k->chip("filterfahrt", "4")->gewaehlt());
    klick(*k->modus("bremse", false));
    EXPECT_FALSE(s.dj->halten("bremse"));
    EXPECT_TRUE(k->modus("bremse", false)->gewaehlt());

    // Loop: seconds mode shows the second chips; "Takt" brings 2 beats back,
    // and in beat mode keeps the beats chosen.
    klick(*k->chip("schleife", "Sek."));
    EXPECT_EQ(s.dj->schleifeSchlaege(), std::nullopt);
    EXPECT_TRUE(k->chip("schleife", "Sek.")->gewaehlt());
    EXPECT_TRUE(k->chip("schleife", "3s")->isVisible());
    EXPECT_TRUE(k->chip("schleife", "3s")->gewaehlt());
    EXPECT_FALSE(k->chip("schleife", "½")->isVisible());
    klick(*k->chip("schleife", "6s"));
    EXPECT_EQ(s.dj->schleifeSekunden(), 6.0f);
    bild(*k, "dj-pult-sekunden");
    klick(*k->chip("schleife", "Takt"));
    EXPECT_EQ(s.dj->schleifeSchlaege(), 2.0f);
    klick(*k->chip("schleife", "8"));
    klick(*k->chip("schleife", "Takt"));
    EXPECT_EQ(s.dj->schleifeSchlaege(), 8.0f);
}

// The stored 0.7 is no chip's value. It lies 0.2 from ⅛ at 0.5 and 0.3 from 1/16 at 1.0, so the
// limit of 0.25 lights only the first.
TEST(DJPultKarte, GespeicherteLaengeAusserhalbDerChips) {
    KartenStand s;
    s.dj->pultSchalten(true);
    s.regie().aendereGesamt([](SEinstellung& e) {
        for (auto& fx : e.effekte)
            if (fx.auName == "dj:roll") fx.p[0] = 0.7f;
    });
    auto k = s.karte();
    EXPECT_TRUE(k->chip("roll", "⅛")->gewaehlt());
    EXPECT_FALSE(k->chip("roll", "1/16")->gewaehlt());
}

// Both cards share one option, but only the one in the panel obeys it; the card in its own window
// keeps its lower part open.
TEST(DJPultKarte, EingeklapptNurKopfImFensterAlles) {
    KartenStand s;
    s.panel->setzeWahr("djEingeklappt", true);
    auto imPanel = s.karte();
    EXPECT_TRUE(imPanel->karte()->unterteil()->isHidden());
    bild(*imPanel, "dj-pult-eingeklappt");
    auto imFenster = s.karte(true);
    EXPECT_FALSE(imFenster->karte()->unterteil()->isHidden());
    EXPECT_EQ(imFenster->auslagernKnopf()->text(), "Zurück ins Menü");
    EXPECT_EQ(imPanel->auslagernKnopf()->text(), "Auf den Schreibtisch");
    imPanel->auslagernKnopf()->tippe();
    EXPECT_EQ(s.ausgelagert, 1);
    s.panel->setzeWahr("djEingeklappt", false);
    EXPECT_FALSE(imPanel->karte()->unterteil()->isHidden());
}

TEST(DJPultKarte, KIReiheNurWennAngeboten) {
    KartenStand s;
    auto ohne = s.karte();
    EXPECT_TRUE(ohne->kiReihe()->isHidden());
    // The console asks for the AI state through a callback that returns a copy of ki, so a changed
    // field is seen at the next query. This change is picked up by a new card, the later one by
    // aktualisieren().
    s.ki.oeffentlich = true;
    auto mit = s.karte();
    EXPECT_FALSE(mit->kiReihe()->isHidden());
    s.ki.bereit = true;
    mit->aktualisieren();
    auto* haken = mit->kiReihe()->findChild<QCheckBox*>();
    ASSERT_TRUE(haken);
    EXPECT_TRUE(haken->isChecked());
    // Taking the tick away has three effects at once: the option is stored, the owner is told
    // exactly once, and the karaoke badge changes with no refresh from the test.
    haken->setChecked(false);
    EXPECT_EQ(s.panel->wahr("o.kiNutzen", true), false);
    EXPECT_EQ(s.erlaubt, std::vector<bool>{false});
    EXPECT_EQ(mit->abzeichen("karaoke")->text(), "ohne KI eingeschränkt");
}

// A tempo of 0 wins over a high confidence of 0.9. Above that, confidence decides: 0.49 is still
// unsure, 0.5 is enough, and 124.6 is then rounded to 125.
TEST(TaktAnzeige, PunktUndText) {
    struct {
        float bpm, sicherheit;
        QString text;
        QColor punkt;
    } faelle[] = {{0.0f, 0.9f, "kein Takt", QColor(142, 142, 147)},
                  {124.4f, 0.49f, "Takt unsicher", QColor(255, 204, 0)},
                  {124.6f, 0.5f, "125 BPM", QColor(52, 199, 89)}};
    TaktAnzeige a;
    for (const auto& f : faelle) {
        STaktAnzeige::bpm.store(f.bpm);
        STaktAnzeige::sicherheit.store(f.sicherheit);
        a.lesen();
        EXPECT_EQ(a.text(), f.text);
        EXPECT_EQ(a.punkt(), f.punkt);
    }
    // The two values outlive this widget and test, so they go back to zero for whatever runs next
    // in the same process.
    STaktAnzeige::bpm.store(0.0f);
    STaktAnzeige::sicherheit.store(0.0f);
}

void tippe(QWidget* ziel, int key, Qt::KeyboardModifiers mod, const QString& text = {}) {
    QKeyEvent d(QEvent::KeyPress, key, mod, text);
    QApplication::sendEvent(ziel, &d);
}

// The line edit stands for another widget that might receive the key. While recording, the field
// takes keys sent there. A recording ends with one key or Escape, so the button is pressed again
// before the next.
TEST(DJTastenFeld, NimmtTasteAufEscapeBrichtAb) {
    KartenStand s;
    DJTastenFeld feld("bremse", *s.dj);
    QLineEdit anderes;
    feld.show();
    EXPECT_EQ(feld.knopfText(), "Taste wählen");
    EXPECT_FALSE(feld.loeschKnopf()->isVisibleTo(&feld));
    feld.tastenKnopf()->tippe();
    EXPECT_EQ(feld.knopfText(), "Taste drücken …");
    // Escape: nothing recorded.
    tippe(&anderes, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(feld.nimmtAuf());
    EXPECT_EQ(s.dj->belegung().count("bremse"), 0u);
    EXPECT_EQ(feld.knopfText(), "Taste wählen");
    // The plain key 1 binds; the key reaches nothing else.
    feld.tastenKnopf()->tippe();
    tippe(&anderes, Qt::Key_1, Qt::NoModifier, "1");
    EXPECT_TRUE(anderes.text().isEmpty());
    ASSERT_EQ(s.dj->belegung().count("bremse"), 1u);
    EXPECT_EQ(s.dj->belegung().at("bremse"), (SoundDJ::Kuerzel{18, 0, "1"}));
    EXPECT_EQ(feld.knopfText(), "1");
    EXPECT_TRUE(feld.loeschKnopf()->isVisibleTo(&feld));
    // F5 with Ctrl (⌘): the function key shows its name, not its stored code.
    feld.tastenKnopf()->tippe();
    tippe(&anderes, Qt::Key_F5, Qt::ControlModifier);
    EXPECT_EQ(feld.knopfText(), "⌘F5");
    // Remove.
    feld.loeschKnopf()->tippe();
    EXPECT_EQ(s.dj->belegung().count("bremse"), 0u);
    EXPECT_FALSE(feld.loeschKnopf()->isVisibleTo(&feld));
    // Not armed: keys pass.
    tippe(&anderes, Qt::Key_2, Qt::NoModifier, "2");
    EXPECT_EQ(anderes.text(), "2");
}

TEST(DJTastenFeld, MonitorEndetMitDemFeld) {
    KartenStand s;
    QLineEdit anderes;
    {
        // The field is destroyed while still recording. Its hold on the keys must end with it, or
        // the 3 sent afterwards would not reach the line edit.
        DJTastenFeld feld("gate", *s.dj);
        feld.show();
        feld.tastenKnopf()->tippe();
        EXPECT_TRUE(feld.nimmtAuf());
    }
    tippe(&anderes, Qt::Key_3, Qt::NoModifier, "3");
    EXPECT_EQ(anderes.text(), "3");
    EXPECT_TRUE(s.dj->belegung().empty());
}

} // namespace

// The card in English: no drawn text is still a German key of the table.
TEST(DJPultKarte, EnglischOhneDeutscheReste) {
    // Set before the card is built, and reset only after the inner block has destroyed card and
    // stand, as the language applies to the whole process.
    SoundSprache::setzeAktuell("en");
    {
        KartenStand s;
        s.dj->pultSchalten(true);
        auto k = s.karte();
        bild(*k, "dj-pult-en");
        EXPECT_EQ(testhilfe::deutscheReste(testhilfe::gezeichneteTexte(*k)).join(" | ").toStdString(), "");
    }
    SoundSprache::setzeAktuell("system");
}
