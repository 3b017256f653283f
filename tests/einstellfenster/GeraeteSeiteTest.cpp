/*
 * Checks the devices page: its cards, the start output box, custom names, hiding and the headphone
 * automation. Geraete plugs in three more devices beside the two of EinstellStand and opens the
 * window straight on this page. Tests act on widgets found by object name or position, then
 * compare the options and the controller's device list with what the page shows. Changes made
 * behind the page's back need weiter() before its widgets are looked up again.
 */
#include "EinstellStand.h"

#include "main/einstellfenster/GeraeteSeite.h"
#include "main/panel/SSchalter.h"

#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

struct Geraete {
    EinstellStand st;
    std::unique_ptr<SoundEinstellungenAnsicht> fenster;
    GeraeteSeite* seite = nullptr;

    Geraete() {
        // The devices are added before the window exists, so the first build already has cards for
        // them. Together with the two built in by the fixture they cover output, input and both
        // directions.
        st.steckeEin("kopfhoerer", "Kopfhörer", true, false, "Bluetooth");
        st.steckeEin("schleife", "Schleife", true, true, "Virtuell");
        st.steckeEin("mikro", "USB-Mikro", false, true, "USB");
        // Start arguments select the page, so no navigation is needed. They must be added before
        // the window is constructed.
        st.u.argumente << QStringLiteral("--seite") << QStringLiteral("geraete");
        fenster = std::make_unique<SoundEinstellungenAnsicht>(st.u);
        fenster->show();
        weiter();
        seite = dynamic_cast<GeraeteSeite*>(fenster->seitenAnsicht());
    }
    QWidget* karte(const std::string& uid) const {
        // Gives null if the device has no card. The helpers that search inside a card do not check
        // for this, so tests assert the card first where it may be missing.
        return seite->findChild<QWidget*>(QString::fromStdString("geraet:" + uid));
    }
    // The card's switches: "zeigen", then "Auto" when present.
    std::vector<SSchalter*> schalter(const std::string& uid) const { return alle<SSchalter>(karte(uid)); }
    QComboBox* start() const { return seite->findChild<QComboBox*>(QStringLiteral("startAusgabe")); }
    QStringList texte(QWidget* w) const {
        QStringList t;
        for (auto* s : alle<SText>(w))
            t << s->text();
        return t;
    }
};

} // namespace

TEST(GeraeteSeite, KartenRichtungenUndAutoSchalter) {
    Geraete g;
    ASSERT_NE(g.seite, nullptr);
    struct Fall {
        const char* uid;
        const char* zeile;
        bool hatAuto;
    };
    // With no stored choices, the Bluetooth headphones alone have the second switch. "schleife"
    // outputs sound too but is virtual, and has just the first.
    const Fall faelle[] = {
        {"lautsprecher", "Eingebaut · Ausgabe", false},
        {"boxen", "USB · Ausgabe", false},
        {"kopfhoerer", "Bluetooth · Ausgabe", true},
        {"schleife", "Virtuell · Ein- und Ausgabe", false},
        {"mikro", "USB · Eingabe", false},
    };
    for (const auto& f : faelle) {
        QWidget* k = g.karte(f.uid);
        ASSERT_NE(k, nullptr) << f.uid;
        EXPECT_TRUE(g.texte(k).contains(QString::fromUtf8(f.zeile))) << f.uid;
        EXPECT_EQ(g.schalter(f.uid).size(), f.hatAuto ? 2u : 1u) << f.uid;
    }
    // The Bluetooth headphones may be used automatically until told otherwise.
    auto* automatik = g.schalter("kopfhoerer")[1];
    klicke(automatik);
    const SGeraet* kh = g.st.regie->geraete().geraet("kopfhoerer");
    ASSERT_NE(kh, nullptr);
    EXPECT_FALSE(g.st.regie->autoGeraet(*kh));
    // Using at() demands a stored false; a missing entry would throw instead of passing as off.
    EXPECT_EQ(g.st.regie->speicher().autoGeraete.at("kopfhoerer"), false);
    // A device of another kind gets the switch once a choice is stored for it.
    const SGeraet* mikro = g.st.regie->geraete().geraet("mikro");
    g.st.regie->setzeAutoGeraet(*mikro, true);
    weiter();
    EXPECT_EQ(g.schalter("mikro").size(), 2u);
    rendere(*g.fenster, QStringLiteral("geraete"));
}

TEST(GeraeteSeite, StartausgabeBietetNichtVirtuelleAusgaengeAuchVersteckte) {
    Geraete g;
    // One output is hidden first, to show that the box draws on the full list and not on the
    // visible one.
    g.st.optionen->setzeGeraeteVersteckt({"boxen"});
    g.st.regie->geraete().neuLesen();
    weiter();
    QComboBox* w = g.start();
    ASSERT_NE(w, nullptr);
    QStringList daten;
    for (int i = 0; i < w->count(); ++i)
        daten << w->itemData(i).toString();
    // The full list's order, the virtual device and the input left out.
    QStringList erwartet{""};
    for (const auto& d : g.st.regie->geraete().alle())
        if (d.uid != "schleife" && d.uid != "mikro") erwartet << QString::fromStdString(d.uid);
    EXPECT_EQ(daten, erwartet);
    // The four are the empty "change nothing" entry, lautsprecher, boxen and kopfhoerer.
    EXPECT_EQ(daten.size(), 4);
    EXPECT_TRUE(daten.contains(QStringLiteral("boxen")));
    EXPECT_EQ(w->itemText(0), QStringLiteral("— nichts ändern —"));
    EXPECT_EQ(w->currentIndex(), 0);
    const int kh = w->findData(QStringLiteral("kopfhoerer"));
    // Emitting the signal stands in for a user's pick but does not move the box's index by itself.
    // The index checked after weiter() therefore shows that the page followed the stored option.
    w->activated(kh);
    EXPECT_EQ(g.st.optionen->startAusgabe(), "kopfhoerer");
    weiter();
    EXPECT_EQ(g.start()->currentIndex(), kh);
    g.start()->activated(0);
    EXPECT_EQ(g.st.optionen->startAusgabe(), "");
    // The hidden device keeps its card, with "zeigen" off.
    ASSERT_NE(g.karte("boxen"), nullptr);
    g.fenster->grab();
    EXPECT_DOUBLE_EQ(g.schalter("boxen")[0]->lage(), 0.0);
}

TEST(GeraeteSeite, EigenerNameBeiJedemTastendruckUndLeerBleibtDerEintrag) {
    Geraete g;
    auto* feld = g.karte("boxen")->findChild<QLineEdit*>();
    ASSERT_NE(feld, nullptr);
    EXPECT_EQ(feld->placeholderText(), QStringLiteral("eigener Name"));
    feld->setFocus();
    // Keys go in one at a time and no event loop turn is awaited before the checks, so the alias
    // and the device name must already have followed the typing.
    QTest::keyClicks(feld, QStringLiteral("Regal"));
    EXPECT_EQ(g.st.optionen->geraeteAlias().at("boxen"), "Regal");
    EXPECT_EQ(g.st.regie->geraete().geraet("boxen")->name, "Regal");
    weiter();
    EXPECT_TRUE(g.texte(g.karte("boxen")).contains(QStringLiteral("Regal")));
    // The same field object must survive the refresh; a replaced one would lose focus and cursor
    // in the middle of a word.
    EXPECT_EQ(g.karte("boxen")->findChild<QLineEdit*>(), feld) << "typing keeps the field";
    // Five presses remove the five letters of "Regal". The alias entry then remains with an empty
    // text, while the device goes back to its own name.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(feld, Qt::Key_Backspace);
    ASSERT_EQ(g.st.optionen->geraeteAlias().count("boxen"), 1u);
    EXPECT_EQ(g.st.optionen->geraeteAlias().at("boxen"), "");
    EXPECT_EQ(g.st.regie->geraete().geraet("boxen")->name, "Studio Boxen");
}

TEST(GeraeteSeite, VerbergenUndWiederZeigen) {
    Geraete g;
    // Looks in geraete(), which omits hidden devices, unlike alle() used for the start output box.
    auto sichtbar = [&](const std::string& uid) {
        for (const auto& d : g.st.regie->geraete().geraete())
            if (d.uid == uid) return true;
        return false;
    };
    klicke(g.schalter("mikro")[0]);
    EXPECT_EQ(g.st.optionen->geraeteVersteckt(), std::vector<std::string>{"mikro"});
    EXPECT_FALSE(sichtbar("mikro"));
    weiter();
    ASSERT_NE(g.karte("mikro"), nullptr);
    // Shown again: every occurrence of the UID leaves the list.
    g.st.optionen->setzeGeraeteVersteckt({"mikro", "boxen", "mikro"});
    weiter();
    // From mikro, boxen, mikro the click must leave boxen alone. Removing just the first match
    // would keep the microphone hidden.
    klicke(g.schalter("mikro")[0]);
    EXPECT_EQ(g.st.optionen->geraeteVersteckt(), std::vector<std::string>{"boxen"});
    EXPECT_TRUE(sichtbar("mikro"));
}

TEST(GeraeteSeite, KopfhoererAutomatikSchalter) {
    Geraete g;
    // Searching the whole page puts the two automation switches ahead of those on the cards. The
    // pointers are reused without running the event loop, so no queued rebuild can replace the
    // switches between clicks.
    const auto karte1 = alle<SSchalter>(g.seite);
    ASSERT_GE(karte1.size(), 2u);
    const bool umschalten = g.st.regie->speicher().autoUmschalten;
    const bool mikrofon = g.st.regie->speicher().autoMikrofon;
    // Opening the page may already have saved, so the count is taken as a baseline. Three clicks
    // must add exactly three saves, one per change.
    const int gesichert = g.st.gesichert;
    klicke(karte1[0]);
    EXPECT_EQ(g.st.regie->speicher().autoUmschalten, !umschalten);
    klicke(karte1[1]);
    EXPECT_EQ(g.st.regie->speicher().autoMikrofon, !mikrofon);
    klicke(karte1[0]);
    EXPECT_EQ(g.st.regie->speicher().autoUmschalten, umschalten);
    EXPECT_EQ(g.st.gesichert, gesichert + 3);
}
