#include "BuehneStand.h"

#include "main/buehne/BuehneRechnung.h"
#include "main/buehne/GruppeErstellen.h"
#include "main/einstellungen/SoundSprache.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

struct BlattStand : BuehneStand {
    int zu = 0;
    std::unique_ptr<GruppeErstellen> blatt = std::make_unique<GruppeErstellen>(*regie, [this] { ++zu; });
};

TEST(GruppeErstellen, BietetKeineVirtuellenGeraeteAn) {
    BlattStand st;
    std::vector<std::string> erwartet;
    for (const auto& g : st.geraete().ausgaenge())
        if (g.art != "Virtuell") erwartet.push_back(g.uid);
    EXPECT_EQ(erwartet.size(), 3u);
    EXPECT_EQ(st.blatt->angeboten(), erwartet);
}

TEST(GruppeErstellen, KnopfNurMitNamenUndZweiGeraeten) {
    BlattStand st;
    struct F {
        QString name;
        std::vector<std::string> haken;
        bool an;
    };
    const std::vector<F> faelle = {
        {"Party", {"boxen"}, false},
        {"  \t ", {"boxen", "lautsprecher"}, false},
        {"Party", {"boxen", "lautsprecher"}, true},
        {"", {"boxen", "kopfhoerer"}, false},
        // The controller's trim rule: white space of every kind counts as none.
        {"\n\n", {"boxen", "lautsprecher"}, false},
        {" \r\n\t", {"boxen", "lautsprecher"}, false},
        {QString::fromUtf8("\u00a0\u2003"), {"boxen", "lautsprecher"}, false},
        {QString::fromUtf8("\u00a0Party\n"), {"boxen", "lautsprecher"}, true},
    };
    for (const auto& f : faelle) {
        for (const auto& u : st.blatt->angeboten())
            st.blatt->setzeGewaehlt(u, false);
        for (const auto& u : f.haken)
            st.blatt->setzeGewaehlt(u, true);
        st.blatt->namensFeld()->setText(f.name);
        EXPECT_EQ(st.blatt->anlegenKnopf()->isEnabled(), f.an) << f.name.toStdString();
    }
    st.blatt->namensFeld()->setText("");
    st.blatt->anlegenKnopf()->click();
    EXPECT_TRUE(st.regie->speicher().gruppen.empty());
    EXPECT_EQ(st.zu, 0);
}

TEST(GruppeErstellen, AnlegenInListenfolgeMitGetrimmtemNamen) {
    BlattStand st;
    // Ticked against the list's order (headphones come first there).
    st.blatt->setzeGewaehlt("boxen", true);
    st.blatt->setzeGewaehlt("kopfhoerer", true);
    st.blatt->namensFeld()->setText("  Party ");
    st.blatt->anlegenKnopf()->click();
    ASSERT_EQ(st.regie->speicher().gruppen.size(), 1u);
    const SGruppe g = st.regie->speicher().gruppen.front();
    EXPECT_EQ(g.name, "Party");
    EXPECT_EQ(g.uids, (std::vector<std::string>{"kopfhoerer", "boxen"}));
    EXPECT_EQ(g.id.size(), 8u);
    EXPECT_EQ(st.zu, 1);

    // The same devices again make a second group with its own id.
    GruppeErstellen zweites(*st.regie, [&st] { ++st.zu; });
    zweites.setzeGewaehlt("kopfhoerer", true);
    zweites.setzeGewaehlt("lautsprecher", true);
    zweites.namensFeld()->setText("Noch eine");
    zweites.anlegen();
    ASSERT_EQ(st.regie->speicher().gruppen.size(), 2u);
    EXPECT_NE(st.regie->speicher().gruppen[1].id, g.id);
}

TEST(GruppeErstellen, VerschwundenesGeraetWirdNichtWeitergegeben) {
    BlattStand st;
    st.blatt->setzeGewaehlt("boxen", true);
    st.blatt->setzeGewaehlt("lautsprecher", true);
    st.blatt->namensFeld()->setText("Party");
    st.sim.ziehe("boxen");
    st.zeit.abarbeiten();
    EXPECT_TRUE(st.blatt->anlegenKnopf()->isEnabled());
    st.blatt->anlegenKnopf()->click();
    EXPECT_TRUE(st.regie->speicher().gruppen.empty());
    // Refused: the sheet stays open and says why.
    EXPECT_EQ(st.zu, 0);
    EXPECT_FALSE(st.blatt->hinweis()->isHidden());
    // Another choice takes the hint away; the creation then succeeds.
    st.blatt->setzeGewaehlt("kopfhoerer", true);
    EXPECT_TRUE(st.blatt->hinweis()->isHidden());
    st.blatt->anlegenKnopf()->click();
    ASSERT_EQ(st.regie->speicher().gruppen.size(), 1u);
    EXPECT_EQ(st.regie->speicher().gruppen.front().uids,
              (std::vector<std::string>{"kopfhoerer", "lautsprecher"}));
    EXPECT_EQ(st.zu, 1);
}

// The sheet and the controller trim alike: what the sheet lets through, the
// controller stores, under the same name.
TEST(GruppeErstellen, EineRegelFuerBlattUndSteuerung) {
    for (const char* name : {"Party", " Party\n", "\u00a0Party\u3000", "Par ty"}) {
        BlattStand st;
        st.blatt->setzeGewaehlt("boxen", true);
        st.blatt->setzeGewaehlt("lautsprecher", true);
        st.blatt->namensFeld()->setText(QString::fromUtf8(name));
        ASSERT_TRUE(st.blatt->anlegenKnopf()->isEnabled()) << name;
        st.blatt->anlegenKnopf()->click();
        ASSERT_EQ(st.regie->speicher().gruppen.size(), 1u) << name;
        EXPECT_EQ(st.regie->speicher().gruppen.front().name, BuehneRechnung::ohneRand(name)) << name;
        EXPECT_EQ(st.zu, 1) << name;
    }
}

TEST(GruppeErstellen, HinweisBild) {
    BlattStand st;
    st.sim.ziehe("boxen");
    st.zeit.abarbeiten();
    for (const char* sprache : {"de", "en"}) {
        SoundSprache::setzeAktuell(sprache);
        GruppeErstellen blatt(*st.regie, [] {});
        blatt.setzeGewaehlt("kopfhoerer", true);
        blatt.setzeGewaehlt("boxen", true);
        blatt.namensFeld()->setText("Party");
        blatt.anlegen();
        ASSERT_FALSE(blatt.hinweis()->isHidden());
        blatt.resize(420, blatt.sizeHint().height());
        EXPECT_GT(gezeichnetePixel(rendere(blatt, QStringLiteral("gruppe-hinweis-") + sprache)), 3000);
    }
    SoundSprache::setzeAktuell("system");
}

TEST(GruppeErstellen, Bild) {
    BlattStand st;
    st.blatt->setzeGewaehlt("boxen", true);
    st.blatt->namensFeld()->setText("Party");
    st.blatt->resize(420, st.blatt->sizeHint().height());
    EXPECT_GT(gezeichnetePixel(rendere(*st.blatt, "gruppe-erstellen")), 3000);
}

// In the kit's look in both languages: a set check box shows the accent
// colour, the create button its brand gradient once it can be pressed.
TEST(GruppeErstellen, BildInBeidenSprachenImStilDesProgramms) {
    for (const char* sprache : {"de", "en"}) {
        SoundSprache::setzeAktuell(sprache);
        BlattStand st;
        st.blatt->setzeGewaehlt("boxen", true);
        st.blatt->setzeGewaehlt("lautsprecher", true);
        st.blatt->namensFeld()->setText("Party");
        st.blatt->resize(420, st.blatt->sizeHint().height());
        st.blatt->show();
        const QImage bild = rendere(*st.blatt, QStringLiteral("gruppe-erstellen-%1").arg(sprache));
        auto* knopf = st.blatt->findChild<QPushButton*>(QStringLiteral("anlegen"));
        ASSERT_NE(knopf, nullptr);
        ASSERT_TRUE(knopf->isEnabled());
        // Inside the capsule's left end, left of the label.
        const QPoint mitte = knopf->mapTo(st.blatt.get(), QPoint(8, knopf->height() / 2));
        const QColor c = bild.pixelColor(mitte);
        EXPECT_GT(c.red(), 180) << sprache; // the gradient's warm start, not the grey of a plain button
        EXPECT_GT(c.red() - c.blue(), 60) << sprache;
    }
    SoundSprache::setzeAktuell("de");
}

} // namespace
