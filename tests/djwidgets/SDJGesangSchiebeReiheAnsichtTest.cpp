/*
 * Checks that the row for shifting swapped vocals follows the model: it appears while m.gesang
 * holds a value, names the singing deck and the deck that supplies the music, and goes away
 * without leaving a gap once the value is cleared. After each change of m.gesang the test lets Qt
 * process its events before it looks at the row. Button presses are judged by the model's status
 * line.
 */
#include "main/djwidgets/SDJGesangSchiebeReihe.h"

#include "main/djwidgets/SDJFarbe.h"
#include "main/djwidgets/SDJKnopf.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/panel/SPanelTeile.h"
#include "main/player/SPlayerMischer.h"
#include "main/player/SPlayerTitel.h"
#include "tests/djwidgets/DJModellStand.h"
#include "tests/djwidgets/DJWidgetsTestHilfe.h"

#include <QVBoxLayout>
#include <gtest/gtest.h>

using djtest::ModellStand;

TEST(SDJGesangSchiebeReihe, NurWaehrendEinGesangsTauschLaeuft) {
    ModellStand s("schiebereihe");
    auto& m = *s.m;
    // Declared after s, so the column and the row it owns are destroyed while the model still
    // exists.
    QWidget spalte;
    auto* l = new QVBoxLayout(&spalte);
    // Without margins the layout's height hint is the row alone, so the 0 expected below shows
    // that a hidden row takes no space.
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    auto* reihe = new SDJGesangSchiebeReihe(m);
    l->addWidget(reihe);
    spalte.resize(640, 40);
    spalte.show();
    QApplication::processEvents();
    EXPECT_FALSE(reihe->isVisible()) << "no swap: the row is empty";
    EXPECT_EQ(l->sizeHint().height(), 0) << "and takes no room";

    struct Fall {
        int quelle;
        const char* zeile;
        QColor farbe;
    };
    for (const Fall& f : {Fall{1, "Es singt B, die Musik kommt von A.", SDJFarbe::cyan()},
                          Fall{0, "Es singt A, die Musik kommt von B.", SDJFarbe::orange()}}) {
        SDJGesangStand g;
        g.quelle = f.quelle;
        m.gesang = g;
        QApplication::processEvents();
        EXPECT_TRUE(reihe->isVisible());
        EXPECT_EQ(reihe->zeile()->text(), tq(f.zeile));
        EXPECT_EQ(SDJFarbe::deck(f.quelle), f.farbe);
    }
    EXPECT_EQ(reihe->knopf(0)->aussehen().text, tq("◀ Gesang 1 Takt zurück"));
    EXPECT_EQ(reihe->knopf(1)->aussehen().text, tq("Gesang 1 Takt vor ▶"));
    EXPECT_EQ(reihe->knopf(2)->aussehen().text, tq("Nächste Gesangsstelle"));
    EXPECT_EQ(reihe->knopf(2)->aussehen().fuellung, SDJFarbe::mit(SDJFarbe::spur(3), 0.28));
    EXPECT_EQ(reihe->knopf(2)->aussehen().hoehe, 24);
    spalte.resize(spalte.sizeHint().expandedTo(QSize(640, 0)));
    const QImage bild = djtest::rendere(spalte, "gesang-schiebereihe");
    EXPECT_TRUE(djtest::gemalt(bild, reihe->knopf(0)->geometry().center()));

    // The buttons call the model: one bar back, the next vocal place.
    reihe->knopf(0)->tippe();
    std::string text = T("Gesang um %d Takt(e) verschoben.");
    // A text without %d would make replace throw std::out_of_range, because find then returns
    // npos.
    text.replace(text.find("%d"), 2, "-1");
    EXPECT_EQ(m.meldung(), text);
    // The loop ended with quelle 0, and deck 0 now holds five seconds (220500 frames) of a track
    // with no vocal places set.
    m.mischer().deck(0).laden(std::make_shared<SPlayerTitel>(std::int64_t(44100 * 5)));
    reihe->knopf(2)->tippe();
    EXPECT_EQ(m.meldung(), T("In diesem Lied wurde keine weitere Gesangsstelle gefunden."));

    m.gesang = std::nullopt;
    QApplication::processEvents();
    EXPECT_FALSE(reihe->isVisible());
}
