// The vocal-swap button on a real DJ player model with the simulated output.
#include "main/djfenster/SDJGesangKnopf.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/ki/SKIKonfig.h"
#include "main/panel/SPanelTeile.h"
#include "tests/djwidgets/DJModellStand.h"
#include "tests/hilfe/BildHilfe.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

using djtest::ModellStand;

namespace {

void klick(QWidget* w) {
    ASSERT_NE(w, nullptr);
    const QPointF p(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent los(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                    Qt::NoModifier);
    QApplication::sendEvent(w, &los);
}

} // namespace

TEST(SDJGesangKnopf, AussehenFolgtDemLaufendenTausch) {
    ModellStand s("gesang-aussehen");
    SoundDJPlayer& m = *s.m;
    QWidget rahmen;
    rahmen.resize(160, 48);
    auto* a_ = new SDJGesangKnopf(m, 0, &rahmen);
    a_->move(14, 10);
    SDJGesangKnopf& a = *a_;
    SDJGesangKnopf b(m, 1);
    rahmen.show();
    EXPECT_EQ(a.text(), tq("Gesang A → B"));
    EXPECT_EQ(b.text(), tq("Gesang B → A"));
    EXPECT_NE(a.toolTip(), b.toolTip());
    struct Fall {
        std::optional<int> quelle;
        bool a, b;
    };
    for (const Fall& f : {Fall{std::nullopt, false, false}, Fall{0, true, false}, Fall{1, false, true}}) {
        if (f.quelle) {
            SDJGesangStand g;
            g.quelle = *f.quelle;
            m.gesang = g;
        } else {
            m.gesang = std::nullopt;
        }
        s.ruhen();
        EXPECT_EQ(a.aktiv(), f.a);
        EXPECT_EQ(b.aktiv(), f.b);
        // Lit: filled in its colour; otherwise dark with a coloured outline.
        const QImage bild = testhilfe::rendere(rahmen, "djfenster-bilder",
                                               QString("gesang-a-%1").arg(f.quelle.value_or(-1)), Qt::black);
        const QColor mitte = bild.pixelColor(14 + 8, 10 + 14);
        if (f.a)
            EXPECT_GT(mitte.red(), 200);
        else
            EXPECT_LT(mitte.red(), 60);
    }
    m.gesang = std::nullopt;
}

TEST(SDJGesangKnopf, KlickSchaltetUeberDasModell) {
    ModellStand s("gesang-klick");
    SoundDJPlayer& m = *s.m;
    SDJGesangKnopf a(m, 0), b(m, 1);
    // Without the AI module no swap starts; the refusal stands in the status line.
    // The model folder is process-wide: earlier tests may have set one.
    const auto vorher = SKIKonfig::modellURL();
    SKIKonfig::setzeModellURL(std::nullopt);
    struct Zurueck {
        std::optional<std::filesystem::path> pfad;
        ~Zurueck() { SKIKonfig::setzeModellURL(pfad); }
    } zurueck{vorher};
    klick(&a);
    EXPECT_FALSE(m.gesang().has_value());
    EXPECT_EQ(m.meldung(), T("Dafür braucht Kalvero das KI-Modul (Einstellungen → KI)."));

    // "A → B" while "B → A" runs: the running swap ends, then A is tried (and refused).
    SDJGesangStand g;
    g.quelle = 1;
    m.gesang = g;
    m.meldung = std::nullopt;
    klick(&a);
    EXPECT_FALSE(m.gesang().has_value());
    EXPECT_EQ(m.meldung(), T("Dafür braucht Kalvero das KI-Modul (Einstellungen → KI)."));

    // The lit button pressed again only ends the swap.
    m.gesang = g;
    m.meldung = std::nullopt;
    b.tippe();
    EXPECT_FALSE(m.gesang().has_value());
    EXPECT_FALSE(m.meldung().has_value());
}
