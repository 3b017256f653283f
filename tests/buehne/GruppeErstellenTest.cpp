#include "BuehneStand.h"

#include "main/buehne/Buehne.h"
#include "main/buehne/BuehneRechnung.h"
#include "main/buehne/GruppeErstellen.h"
#include "main/einstellungen/SoundSprache.h"
#include "tests/hilfe/TextHilfe.h"

#include <QCheckBox>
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
        BlattStand st;
        SoundSprache::setzeAktuell(sprache);
        // The sheet is built in the language.
        st.blatt = std::make_unique<GruppeErstellen>(*st.regie, [&st] { ++st.zu; });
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

// The sheet as the stage opens it, in English: empty, then with the refusal
// hint. No drawn text, tool tip or title is still a German key, nothing is
// cut off, and the sheet fits a 1,280 × 800 screen. The device names are the
// sound system's and stay as they are.
TEST(GruppeErstellen, EnglischOhneDeutscheResteUndGanz) {
    {
        BuehneStand st;
        st.optionen->setzeSprache("en");
        Buehne b(st.u);
        b.resize(420, 600);
        b.show();
        b.gruppeDialogOeffnen();
        QCoreApplication::processEvents();
        QWidget* d = b.gruppeDialog();
        ASSERT_NE(d, nullptr);
        GruppeErstellen* blatt = nullptr;
        for (QWidget* w : d->findChildren<QWidget*>())
            if (auto* g = dynamic_cast<GruppeErstellen*>(w)) blatt = g;
        ASSERT_NE(blatt, nullptr);
        EXPECT_EQ(d->windowTitle(), tq("Neue Gerätegruppe"));
        QStringList geraete;
        for (const auto& g : st.geraete().ausgaenge())
            geraete << QString::fromStdString(g.name);

        const auto pruefe = [&](const QString& name) {
            d->adjustSize();
            QCoreApplication::processEvents();
            EXPECT_LE(d->width(), 1280) << name.toStdString();
            EXPECT_LE(d->height(), 800) << name.toStdString();
            // Every line of text gets the height it asks for.
            EXPECT_GE(d->height(), d->sizeHint().height()) << name.toStdString();
            for (auto* k : blatt->findChildren<QWidget*>())
                if (k->isVisibleTo(blatt) && k->hasHeightForWidth()) {
                    EXPECT_GE(k->height(), k->heightForWidth(k->width())) << name.toStdString();
                }
            rendere(*d, name, QColor(30, 30, 34));
            QStringList texte = testhilfe::gezeichneteTexte(*d);
            texte << testhilfe::hinweisTexte(*d);
            for (const QString& g : geraete)
                texte.removeAll(g);
            EXPECT_TRUE(texte.contains(tq("Gruppe anlegen"))) << texte.join(" | ").toStdString();
            EXPECT_EQ(testhilfe::deutscheReste(texte).join(" | ").toStdString(), "") << name.toStdString();
        };
        pruefe("gruppe-blatt-leer-en");
        EXPECT_TRUE(testhilfe::gezeichneteTexte(*d).contains(tq("Name der Gruppe")));

        blatt->setzeGewaehlt("boxen", true);
        blatt->setzeGewaehlt("lautsprecher", true);
        blatt->namensFeld()->setText("Party");
        st.sim.ziehe("boxen");
        st.zeit.abarbeiten();
        blatt->anlegen();
        ASSERT_FALSE(blatt->hinweis()->isHidden());
        // The list shows the devices there are, each once.
        QCoreApplication::processEvents();
        QStringList gezeigt;
        for (auto* h : blatt->findChildren<QCheckBox*>())
            if (!h->isHidden()) gezeigt << h->text();
        gezeigt.sort();
        EXPECT_EQ(gezeigt, (QStringList{"Kopfhörer", "Lautsprecher"}));
        pruefe("gruppe-blatt-hinweis-en");
        d->close();
    }
    SoundSprache::setzeAktuell("de");
}

} // namespace
