#include "main/djplayer/SoundDJPlayer.h"
#include "main/djwidgets/DJPlayerKompakt.h"
#include "main/djwidgets/SDJStellenZeile.h"
#include "main/djwidgets/SDJStemKnopf.h"
#include "main/djwidgets/SDJVorhoerKnopf.h"
#include "main/einstellungen/SoundSprache.h"
#include "tests/djwidgets/LeistungsBuehne.h"

#include <gtest/gtest.h>

using namespace djtest;

namespace {

// The program's hook: a press toggles the effect in the model.
void stemEffekteAnmelden() {
    SDJBedienung::gemeinsam().stemEffektUmschalten = [](SoundDJPlayer& m, SDJStemEffekt art,
                                                        std::optional<int> deck) {
        m.stemEffektUmschalten(art, deck);
    };
}

} // namespace

// A press starts its effect on whichever deck plays; the button of the
// running effect is lit; a second press ends it, another button switches.
TEST(SDJStemKnopf, SchaltetDenEffektDesSpielendenDecks) {
    LeistungsBuehne b("stemknopf");
    stemEffekteAnmelden();
    std::array<std::unique_ptr<SDJStemKnopf>, 3> k;
    for (std::size_t i = 0; i < 3; ++i) {
        k[i] = std::make_unique<SDJStemKnopf>(*b.m, SDJStemEffektText::knoepfe()[i]);
        k[i]->resize(k[i]->sizeHint());
        k[i]->show();
    }
    EXPECT_EQ(k[0]->width(), 112) << "the default width";
    EXPECT_EQ(k[0]->height(), 28);
    EXPECT_EQ(k[1]->toolTip().toStdString(), T(std::string(SDJStemEffektText::hilfe(k[1]->art()))));
    EXPECT_EQ(k[2]->aussehen().text.toStdString(), T(std::string(SDJStemEffektText::titel(k[2]->art()))));

    // Nothing to separate with yet: the press explains itself.
    klickMitte(*k[0]);
    EXPECT_EQ(b.m->meldung(), "Dafür braucht Kalvero das KI-Modul (Einstellungen → KI).");

    for (int d = 0; d < 2; ++d)
        b.legen(d, rasterTitel(60, 120, 0, d == 0 ? "/musik/a.wav" : "/musik/b.wav"));
    MitStems s(*b.m);
    b.m->meldung = std::nullopt;
    klickMitte(*k[0]);
    EXPECT_EQ(b.m->meldung(), "Erst ein Lied starten.");
    EXPECT_FALSE(k[0]->an());

    b.m->abspielen(1);
    b.laufen(0.1);
    struct Schritt {
        int knopf;
        int lit; // −1: none
    };
    for (const Schritt sc : {Schritt{0, 0}, {1, 1}, {1, -1}, {2, 2}, {2, -1}}) {
        klickMitte(*k[std::size_t(sc.knopf)]);
        for (int i = 0; i < 3; ++i) {
            const bool an = i == sc.lit;
            EXPECT_EQ(k[std::size_t(i)]->an(), an) << sc.knopf << "→" << i;
            EXPECT_EQ(k[std::size_t(i)]->aussehen().marke, an);
            EXPECT_EQ(k[std::size_t(i)]->aussehen().schrift, an ? QColor(Qt::black) : QColor(Qt::white));
        }
        ASSERT_EQ(b.m->stemEffekt().has_value(), sc.lit >= 0);
        if (sc.lit >= 0) {
            EXPECT_EQ(b.m->stemEffekt()->deck, 1) << "no deck given: the one that plays";
            EXPECT_EQ(b.m->stemEffekt()->art, SDJStemEffektText::knoepfe()[std::size_t(sc.lit)]);
        }
    }
    EXPECT_EQ(b.m->stemGain()[1], (std::array<float, 4>{1, 1, 1, 1})) << "every end restores the gains";

    // An effect started for a deck elsewhere lights the button as well.
    ASSERT_EQ(b.m->stemEffektStarten(SDJStemEffekt::ohneGesang, 1), std::nullopt);
    EXPECT_TRUE(k[1]->an());
    djtest::rendere(*k[1], "stemknopf-an");
}

// The headphone key follows the model's pre-listened deck and calls the
// deck's pre-listening; without that layer the status line says so.
TEST(SDJVorhoerKnopf, FolgtDemVorgehoertenDeck) {
    LeistungsBuehne b("vorhoerknopf");
    SDJVorhoerKnopf a(*b.m, 0), bb(*b.m, 1);
    for (auto* k : {&a, &bb}) {
        k->resize(k->sizeHint());
        k->show();
    }
    EXPECT_EQ(a.width(), 24);
    EXPECT_EQ(a.height(), 22);
    EXPECT_EQ(a.toolTip(), "DJ-Kopfhörer: diesen Plattenteller nur für dich anhören. Taste V.");

    klickMitte(bb);
    EXPECT_EQ(b.m->meldung(), "Diese Funktion steht gerade nicht zur Verfügung.");

    std::vector<int> gerufen;
    SDJBedienung::gemeinsam().vorhoerenUmschalten = [&](SoundDJPlayer& m, int d) {
        gerufen.push_back(d);
        m.vorhoerDeck = m.vorhoerDeck() == d ? std::nullopt : std::optional<int>(d);
    };
    for (auto [k, lit] : {std::pair{&bb, 1}, {&a, 0}, {&a, -1}}) {
        klickMitte(*k);
        EXPECT_EQ(a.an(), lit == 0);
        EXPECT_EQ(bb.an(), lit == 1);
        EXPECT_EQ(a.aussehen().marke, lit == 0);
        EXPECT_EQ(bb.aussehen().schrift, lit == 1 ? QColor(Qt::black) : QColor(Qt::white));
    }
    EXPECT_EQ(gerufen, (std::vector<int>{1, 0, 0}));
    b.m->vorhoerDeck = 1;
    djtest::rendere(bb, "vorhoerknopf-an");
}

// The compact player shows the three stem effects, in their order and 104
// wide, and each deck's headphone key in its spot row.
TEST(SDJStemKnopf, ImKompaktenPlayer) {
    LeistungsBuehne b("knoepfe-kompakt");
    auto& teile = DJPlayerKompakt::Teile::gemeinsam();
    teile.stellenZeile = [](SoundDJPlayer& m, int deck, bool klein) -> QWidget* {
        return new SDJStellenZeile(m, deck, klein);
    };
    {
        DJPlayerKompakt k(*b.m);
        k.resize(560, k.sizeHint().height());
        k.show();
        const auto stems = alle<SDJStemKnopf>(k);
        ASSERT_EQ(stems.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(stems[i]->art(), SDJStemEffektText::knoepfe()[i]);
            EXPECT_EQ(stems[i]->width(), 104);
            EXPECT_FALSE(stems[i]->gekuerzt()) << stems[i]->aussehen().text.toStdString();
        }
        EXPECT_LT(stems[0]->x(), stems[1]->x());
        EXPECT_LT(stems[1]->x(), stems[2]->x());
        EXPECT_EQ(alle<SDJVorhoerKnopf>(k).size(), 2u);
    }
    teile = {};
}
