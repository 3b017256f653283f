/*
 * Checks which deck counts as the silent one and how keys pressed in the DJ window act on it. The
 * first test covers the pure choice of deck; the second sends key events into a small window and
 * reads the result back from the model, as the published spot number and the loop length. The spot
 * service is registered on the model first, because the test reaches its moves through
 * SDJStellenDienst::fuer.
 */
#include "main/autodj/SDJStellenTasten.h"
#include "main/autodj/SDJStellenDienst.h"
#include "tests/djplayer/SoundDJPlayerHilfe.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using djtest::Aufbau;

// If one deck plays alone, the other is silent, whatever the crossfader says. If both play, the
// crossfader decides: at 0.5 B is silent, at 0.51 A is. If neither plays, the deck that does not
// lead is silent.
TEST(SDJStellenTasten, StillesDeck) {
    struct Fall {
        bool a, b;
        double cf;
        int fuehrend;
        int still;
    };
    for (const Fall& f :
         {Fall{true, false, 0.9, 0, 1}, Fall{false, true, 0.1, 1, 0}, Fall{true, true, 0.5, 0, 1},
          Fall{true, true, 0.51, 0, 0}, Fall{false, false, 0.5, 0, 1}, Fall{false, false, 0.5, 1, 0}})
        EXPECT_EQ(SDJStellenTasten::stillesDeck(f.a, f.b, f.cf, f.fuehrend), f.still)
            << f.a << f.b << " " << f.cf << " " << f.fuehrend;
}

// Keys sent into a window: which of them step the silent deck's spots,
// start a transition (which releases running loops), or pass to the window.
TEST(SDJStellenTasten, TastenImDJFenster) {
    // What a key should leave behind: vor and zurueck change the spot number, uebergang releases
    // the loop, nichts leaves both as they were.
    enum class Folge { vor, zurueck, uebergang, nichts };
    struct Fall {
        const char* name;
        Qt::Key taste;
        Qt::KeyboardModifiers mod;
        bool imFeld;
        const char* fenster;
        Folge folge;
    };
    const char* dj = "kalveroDJMischpult3";
    // Shift with Return and the keypad flag with Enter still start the transition, while Alt and
    // Control let the key pass. In the search field, Tab and Return stay with the text input.
    for (const Fall& f : {
             Fall{"Tab", Qt::Key_Tab, Qt::NoModifier, false, dj, Folge::vor},
             Fall{"Umschalt+Tab", Qt::Key_Backtab, Qt::ShiftModifier, false, dj, Folge::zurueck},
             Fall{"Return", Qt::Key_Return, Qt::NoModifier, false, dj, Folge::uebergang},
             Fall{"Umschalt+Return", Qt::Key_Return, Qt::ShiftModifier, false, dj, Folge::uebergang},
             Fall{"Enter", Qt::Key_Enter, Qt::KeypadModifier, false, dj, Folge::uebergang},
             Fall{"Alt+Tab", Qt::Key_Tab, Qt::AltModifier, false, dj, Folge::nichts},
             Fall{"Strg+Return", Qt::Key_Return, Qt::ControlModifier, false, dj, Folge::nichts},
             Fall{"Tab im Suchfeld", Qt::Key_Tab, Qt::NoModifier, true, dj, Folge::nichts},
             Fall{"Return im Suchfeld", Qt::Key_Return, Qt::NoModifier, true, dj, Folge::nichts},
             Fall{"anderes Fenster", Qt::Key_Return, Qt::NoModifier, false, "einstellungen", Folge::nichts},
             Fall{"anderer Buchstabe", Qt::Key_X, Qt::NoModifier, false, dj, Folge::nichts},
         }) {
        SCOPED_TRACE(f.name);
        Aufbau a(std::string("tasten"));
        auto& m = a.baue();
        m.leistungAnmelden(std::make_unique<SDJStellenDienst>(m));
        SDJStellenTasten::tastenAnmelden(m, dj);
        SDJStellenTasten::tastenAnmelden(m, "anders"); // the first name stays
        EXPECT_EQ(m.findChildren<SDJStellenTasten*>().size(), 1);

        // Neither deck plays and A leads: B is the silent deck.
        auto t = djtest::rasterTitel(60, 120);
        m.mischer().deck(1).laden(t);
        // Fills the cache under the key of the loaded track, so the finder does not run and the
        // number of spots is known: three, with none chosen yet (-1).
        m.stellenMerker[1] = {
            SDJStellen::schluessel(*t, false),
            {{16, SDJStelle::Art::abschnitt}, {48, SDJStelle::Art::hoehepunkt}, {80, SDJStelle::Art::gesang}},
            -1};
        // The running loop is the probe for a transition: Return has to bring it from 4 to 0, and
        // a key that is passed on has to leave it at 4.
        SDJStellenDienst::fuer(m)->schleifeUmschalten(1, 4);
        ASSERT_EQ(m.schleife()[1], 4);

        QWidget fenster;
        // The object name is what ties the window to the registered keys; under "einstellungen"
        // the same Return does nothing.
        fenster.setObjectName(f.fenster);
        auto* lage = new QVBoxLayout(&fenster);
        auto* feld = new QLineEdit(&fenster);
        // A second focusable widget gives an unconsumed Tab somewhere to go, so the focus check at
        // the end can fail.
        auto* knopf = new QPushButton(QStringLiteral("x"), &fenster);
        lage->addWidget(feld);
        lage->addWidget(knopf);
        fenster.show();
        QWidget* ziel = f.imFeld ? static_cast<QWidget*>(feld) : knopf;
        ziel->setFocus();
        QTest::keyClick(ziel, f.taste, f.mod);

        // With no spot chosen, a step forward lands on index 0 and a step back wraps to the last
        // of the three, index 2.
        const int nummer = m.stellenStand()[1].nummer;
        switch (f.folge) {
        case Folge::vor:
            EXPECT_EQ(nummer, 0);
            break;
        case Folge::zurueck:
            EXPECT_EQ(nummer, 2);
            break;
        case Folge::uebergang:
            EXPECT_EQ(nummer, -1);
            EXPECT_EQ(m.schleife()[1], 0);
            break;
        case Folge::nichts:
            EXPECT_EQ(nummer, -1);
            EXPECT_EQ(m.schleife()[1], 4);
            break;
        }
        // A consumed Tab does not move the keyboard focus.
        if (f.folge == Folge::vor) {
            EXPECT_EQ(fenster.focusWidget(), knopf);
        }
    }
}

} // namespace
