/*
 * Works the rules page of the settings window as a user would and checks the rules that end up in
 * the controller. A test first prepares programs, devices or rules in its stand, then opens the
 * window, and from there goes through suggestion chips, rule cards or the form for a new rule. The
 * form's widgets write into a form state that the page keeps, and the create button turns that
 * state into a stored rule. One test goes on to let time pass and checks that the new rule takes
 * effect on volumes. Widgets are fetched again after a change, since the page may rebuild them.
 */
#include "EinstellStand.h"

#include "main/einstellfenster/ProgrammeSeite.h"
#include "main/einstellfenster/RegelnSeite.h"
#include "main/panel/SSchalter.h"
#include "main/panel/SSchieber.h"
#include "main/steuerung/SRegelMaschine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <fstream>
#include <gtest/gtest.h>

using AA = SAusloeser::Art;
using RA = SRegelAktion::Art;

namespace {

// The stand is declared first so that it outlives the window built from it. Until oeffnen() has
// run, seite is null, and the helpers that go through it must not be called.
struct Regeln {
    EinstellStand st;
    std::unique_ptr<SoundEinstellungenAnsicht> fenster;
    RegelnSeite* seite = nullptr;

    Regeln() {}
    // Kept apart from the constructor so that a test can put programs, devices and rules in place
    // before the page is first built.
    void oeffnen() {
        st.u.argumente << QStringLiteral("--seite") << QStringLiteral("regeln");
        fenster = std::make_unique<SoundEinstellungenAnsicht>(st.u);
        fenster->resize(760, 580);
        fenster->show();
        weiter();
        seite = dynamic_cast<RegelnSeite*>(fenster->seitenAnsicht());
    }
    // Asks the page on each call, because the card may be replaced after a change. Do not hold its
    // widgets across aktion() or weiter().
    NeueRegelKarte& karte() const { return *seite->neueRegel(); }
    const std::vector<SRegel>& regeln() const { return st.regie->speicher().regeln; }
    // When the row of suggestions is gone altogether this gives an empty list, so a test can treat
    // no row and no chips alike.
    std::vector<SKapsel*> chips() const {
        auto* k = seite->findChild<QWidget*>(QStringLiteral("vorschlaege"));
        return k ? alle<SKapsel>(k) : std::vector<SKapsel*>{};
    }
    bool hat(const char* name) const {
        return seite->findChild<QWidget*>(QString::fromUtf8(name)) != nullptr;
    }
    // Picks an entry of a picker as the user does.
    static void waehle(QComboBox* w, const QString& daten) {
        const int i = w->findData(daten);
        ASSERT_GE(i, 0) << daten.toStdString();
        w->setCurrentIndex(i);
        // Qt sends activated only for a choice made by the user; setCurrentIndex alone does not,
        // so the signal is sent by hand.
        emit w->activated(i);
    }
    // The number is the position in the menu: 0 output, 1 input, 2 program volume, 3 program mute,
    // 4 volume cap. Reordering the menu breaks the tests that call this.
    void aktion(int eintrag) {
        karte().aktionsMenue()->actions().at(eintrag)->trigger();
        weiter();
    }
    QString prozent(int zeile) const {
        return karte().aktionsZeile(zeile)->findChild<SText*>(QStringLiteral("prozent"))->text();
    }
};

} // namespace

TEST(RegelnSeite, OhneRegelnNurNachtruheUndLeerzeile) {
    Regeln r;
    r.oeffnen();
    ASSERT_NE(r.seite, nullptr);
    const auto chips = r.chips();
    ASSERT_EQ(chips.size(), 1u);
    EXPECT_EQ(chips[0]->text(), QStringLiteral("Nachtruhe"));
    EXPECT_EQ(chips[0]->toolTip(),
              QStringLiteral("Wenn es zwischen 22:00 und 06:30 Uhr ist: Lautstärke höchstens 30 %"));
    EXPECT_TRUE(r.hat("keineRegel"));
    rendere(*r.fenster, QStringLiteral("regeln-leer"));

    const int gesichert = r.st.gesichert;
    // A chip stores its rule directly, with no detour through the form; the list is checked before
    // the next turn.
    klicke(chips[0]);
    ASSERT_EQ(r.regeln().size(), 1u);
    EXPECT_EQ(r.regeln()[0].name, "Nachtruhe");
    EXPECT_EQ(r.regeln()[0].ausloeser, (SAusloeser{AA::uhrzeit, "22:00-06:30"}));
    EXPECT_GT(r.st.gesichert, gesichert);
    weiter();
    // The suggestion vanishes because an equal rule now exists, and with it the line saying that
    // there is no rule.
    EXPECT_TRUE(r.chips().empty());
    EXPECT_FALSE(r.hat("keineRegel"));
    // Each rule card is named "regel:" followed by the id of its rule, so the id must be taken
    // from the store.
    auto* karte = r.seite->findChild<QWidget*>(QString::fromStdString("regel:" + r.regeln()[0].id.text()));
    ASSERT_NE(karte, nullptr);
    EXPECT_EQ(karte->findChild<SText*>(QStringLiteral("beschreibung"))->text(),
              QStringLiteral("Wenn es zwischen 22:00 und 06:30 Uhr ist: Lautstärke höchstens 30 %"));
    // This label goes with rules that do not undo themselves, as the next but one test shows; the
    // suggested rule restores the old state.
    EXPECT_EQ(karte->findChild<SText*>(QStringLiteral("bleibt")), nullptr);
}

TEST(RegelnSeite, VorschlaegeFuerInstallierteProgrammeUndGleicheRegelVerdecktSie) {
    Regeln r;
    // Zoom is known only as installed and Discord only as a running program; both have to lead to
    // a suggestion. Spotify is needed as the program that the suggested rule turns down.
    r.st.installiert = {{"com.spotify.client", "Spotify", "/x/spotify.desktop"},
                        {"us.zoom.xos", "Zoom", "/x/zoom.desktop"}};
    r.st.programm("com.hnc.Discord", "Discord");
    // The new program is only announced to the stand here; time has to pass for the controller to
    // take notice.
    r.st.laufe(1.5);
    // A stored rule equal in trigger and actions, though off and named otherwise.
    SRegel gleich;
    gleich.name = "meine";
    gleich.an = false;
    gleich.ausloeser = {AA::uhrzeit, "22:00-06:30"};
    gleich.aktionen = {{RA::obergrenze, "-", 0.3f}};
    r.st.regie->regelnAendern([&](std::vector<SRegel>& l) { l.push_back(gleich); });
    r.oeffnen();
    QStringList namen;
    for (auto* c : r.chips())
        namen << c->text();
    EXPECT_EQ(namen, (QStringList{"Besprechung: Zoom", "Besprechung: Discord"}));
    klicke(r.chips().at(1));
    ASSERT_EQ(r.regeln().size(), 2u);
    // The new rule goes to the end of the list, behind the user's own.
    EXPECT_EQ(r.regeln()[1].name, "Besprechung: Discord");
    EXPECT_EQ(r.regeln()[1].aktionen,
              (std::vector<SRegelAktion>{{RA::programmLautstaerke, "com.spotify.client", 0.25f}}));
    weiter();
    // Suggestions are hidden one by one: taking the Discord one leaves the Zoom one, although both
    // are called a meeting.
    ASSERT_EQ(r.chips().size(), 1u);
    EXPECT_EQ(r.chips()[0]->text(), QStringLiteral("Besprechung: Zoom"));
}

TEST(RegelnSeite, SchaltenLoeschenUndBleibtSo) {
    Regeln r;
    SRegel a, b;
    // The ids are set here because the cards are looked up by them further down.
    a.id = SUUID::neu();
    b.id = SUUID::neu();
    a.ausloeser = {AA::programmLaeuft, "org.example.Gibtsnicht"};
    a.aktionen = {{RA::programmStumm, "com.spotify.client", 1.0f}};
    // Rule a does not restore, which should show as "(bleibt so)" in its text and as a label of
    // its own on the card; b keeps the default.
    a.zurueck = false;
    b.ausloeser = {AA::geraetDa, "boxen"};
    b.aktionen = {{RA::ausgang, "boxen", 0.0f}};
    r.st.regie->regelnAendern([&](std::vector<SRegel>& l) {
        l.push_back(a);
        l.push_back(b);
    });
    // Points the program id to a desktop entry in the stand's folder, so the description can use
    // the name written there.
    r.st.platz.orte["com.spotify.client"] = (r.st.ordner / "spotify.desktop").string();
    std::ofstream(r.st.ordner / "spotify.desktop") << "[Desktop Entry]\nType=Application\nName=Spotify.app\n";
    r.oeffnen();
    auto* karteA = r.seite->findChild<QWidget*>(QString::fromStdString("regel:" + a.id.text()));
    auto* karteB = r.seite->findChild<QWidget*>(QString::fromStdString("regel:" + b.id.text()));
    ASSERT_NE(karteA, nullptr);
    ASSERT_NE(karteB, nullptr);
    // An unknown program by the last piece of its id, a desktop name without ".app".
    EXPECT_EQ(karteA->findChild<SText*>(QStringLiteral("beschreibung"))->text(),
              QStringLiteral("Wenn Gibtsnicht läuft: Spotify stumm (bleibt so)"));
    ASSERT_NE(karteA->findChild<SText*>(QStringLiteral("bleibt")), nullptr);
    EXPECT_EQ(karteB->findChild<SText*>(QStringLiteral("beschreibung"))->text(),
              QStringLiteral("Wenn Studio Boxen angeschlossen ist: Ausgabe Studio Boxen"));
    rendere(*r.fenster, QStringLiteral("regeln"));

    // Off and on again: only `an` changes, the order stays.
    klicke(erstes<SSchalter>(karteA));
    EXPECT_FALSE(r.regeln()[0].an);
    EXPECT_EQ(r.regeln()[0].id, a.id);
    klicke(erstes<SSchalter>(karteA));
    // Compares the whole rule, so switching off and on must leave no trace in any other field.
    EXPECT_EQ(r.regeln()[0], a);
    EXPECT_EQ(r.regeln()[1], b);
    // Both clicks went to the same karteA with no turn in between. After this turn the card may be
    // a new widget, so it is looked up again.
    weiter();
    // Delete without confirmation.
    klicke(r.seite->findChild<QWidget*>(QString::fromStdString("regel:" + a.id.text()))
               ->findChild<QWidget*>(QStringLiteral("loeschen")));
    // The store loses the rule at once; the card only has to be gone after the next turn.
    ASSERT_EQ(r.regeln().size(), 1u);
    EXPECT_EQ(r.regeln()[0].id, b.id);
    weiter();
    EXPECT_EQ(r.seite->findChild<QWidget*>(QString::fromStdString("regel:" + a.id.text())), nullptr);
}

TEST(RegelnSeite, FormularLegtEineRegelAnDieDerControllerHaelt) {
    Regeln r;
    r.st.programm("com.spotify.client", "Spotify");
    r.st.laufe(1.5);
    r.st.regie->favoritUmschalten("org.videolan.vlc");
    r.oeffnen();
    NeueRegelKarte& k = r.karte();
    // The defaults: the first kind, nothing chosen, no action, restore ticked, button off.
    EXPECT_EQ(k.artWahl()->currentIndex(), 0);
    EXPECT_EQ(k.zielWahl()->currentIndex(), 0);
    EXPECT_EQ(k.zielWahl()->itemText(0), QStringLiteral("– auswählen –"));
    EXPECT_EQ(k.aktionsZeile(0), nullptr);
    EXPECT_TRUE(k.zurueck()->isChecked());
    EXPECT_FALSE(k.anlegenKnopf()->isEnabled());
    // Program pickers offer the sounding program and the favourite, sorted by name.
    QStringList angebot;
    // Entry 0 is the placeholder for no choice, so the offers begin at 1.
    for (int i = 1; i < k.zielWahl()->count(); ++i)
        angebot << k.zielWahl()->itemText(i);
    // vlc has no running instance here to give it a name, so the last piece of its id is shown.
    EXPECT_EQ(angebot, (QStringList{"Spotify", "vlc"}));

    Regeln::waehle(k.zielWahl(), QStringLiteral("com.spotify.client"));
    r.aktion(4); // volume cap: valid at once
    EXPECT_EQ(r.prozent(0), QStringLiteral("50 %"));
    // From the first action on, the card is fetched through r.karte() instead of k, because adding
    // an action may have rebuilt it.
    EXPECT_TRUE(r.karte().anlegenKnopf()->isEnabled());
    r.aktion(2); // program volume: needs a program
    EXPECT_EQ(r.prozent(1), QStringLiteral("30 %"));
    EXPECT_FALSE(r.karte().anlegenKnopf()->isEnabled());
    Regeln::waehle(r.karte().aktionsZeile(1)->findChild<QComboBox*>(QStringLiteral("ziel")),
                   QStringLiteral("org.videolan.vlc"));
    EXPECT_TRUE(r.karte().anlegenKnopf()->isEnabled());
    // The cap slider's left end stores 0.1; the volume slider goes down to 0.
    auto* kappe = erstes<SSchieber>(r.karte().aktionsZeile(0));
    auto* laut = erstes<SSchieber>(r.karte().aktionsZeile(1));
    ASSERT_NE(kappe, nullptr);
    ASSERT_NE(laut, nullptr);
    // A click at x = 0 stands for dragging to the left end; half the height keeps it on the track.
    QTest::mouseClick(kappe, Qt::LeftButton, {}, QPoint(0, kappe->height() / 2));
    QTest::mouseClick(laut, Qt::LeftButton, {}, QPoint(0, laut->height() / 2));
    EXPECT_FLOAT_EQ(r.seite->formular().aktionen[0].wert, 0.1f);
    EXPECT_FLOAT_EQ(r.seite->formular().aktionen[1].wert, 0.0f);
    EXPECT_EQ(r.prozent(0), QStringLiteral("10 %"));
    EXPECT_EQ(r.prozent(1), QStringLiteral("0 %"));
    // The box starts out ticked, so one click clears it and the rule will not restore.
    r.karte().zurueck()->click();
    rendere(*r.fenster, QStringLiteral("regeln-formular"));

    klicke(r.karte().anlegenKnopf());
    ASSERT_EQ(r.regeln().size(), 1u);
    // A reference into the stored list: it stays valid only while no rule is added or removed,
    // which holds for the rest of this test.
    const SRegel& neu = r.regeln()[0];
    EXPECT_EQ(neu.ausloeser, (SAusloeser{AA::programmLaeuft, "com.spotify.client"}));
    EXPECT_EQ(neu.aktionen, (std::vector<SRegelAktion>{{RA::obergrenze, "-", 0.1f},
                                                       {RA::programmLautstaerke, "org.videolan.vlc", 0.0f}}));
    EXPECT_FALSE(neu.zurueck);
    EXPECT_TRUE(neu.an);
    // The form has no field for a name; the rule gets its own description as name.
    EXPECT_EQ(neu.name, "Wenn Spotify läuft: Lautstärke höchstens 10 % · vlc auf 0 % (bleibt so)");
    // The rules engine holds it: while Spotify runs the cap applies.
    const SGeraet* gefunden = r.st.regie->geraete().geraet(r.st.regie->geraete().standardAusgang());
    ASSERT_NE(gefunden, nullptr);
    const SGeraet ausgang = *gefunden; // the list is read anew while time passes
    // Starts well above the cap of 0.1, so that a drop can only come from the rule.
    ASSERT_TRUE(r.st.regie->geraete().setzeLautstaerke(ausgang, true, 0.8f));
    r.st.laufe(2.5);
    // An unreadable volume counts as 1.0 and fails the check; the small margin allows for rounding
    // in float.
    EXPECT_LE(r.st.regie->geraete().lautstaerke(ausgang, true).value_or(1.0f), 0.1f + 1e-4f);
    EXPECT_EQ(r.st.regie->einstellung("org.videolan.vlc").lautstaerke, 0.0f);
    weiter();
    // After creating, the form is back at its defaults and the button is off, so a second click
    // cannot store the rule twice.
    EXPECT_EQ(r.karte().zielWahl()->currentIndex(), 0);
    EXPECT_EQ(r.karte().aktionsZeile(0), nullptr);
    EXPECT_TRUE(r.karte().zurueck()->isChecked());
    EXPECT_FALSE(r.karte().anlegenKnopf()->isEnabled());
    EXPECT_NE(r.seite->findChild<QWidget*>(QString::fromStdString("regel:" + neu.id.text())), nullptr);
}

TEST(RegelnSeite, ArtWechselUndZeitfelder) {
    Regeln r;
    r.st.programm("com.spotify.client", "Spotify");
    r.st.laufe(1.5);
    r.oeffnen();
    Regeln::waehle(r.karte().zielWahl(), QStringLiteral("com.spotify.client"));
    // "ein Programm Ton ausgibt" clears the chosen program.
    r.karte().artWahl()->setCurrentIndex(1);
    emit r.karte().artWahl()->activated(1);
    weiter();
    EXPECT_EQ(r.seite->formular().art, AA::programmSpielt);
    EXPECT_EQ(r.karte().zielWahl()->currentIndex(), 0);
    EXPECT_TRUE(r.seite->formular().ziel.empty());
    // The device kind offers the visible devices.
    r.karte().artWahl()->setCurrentIndex(2);
    emit r.karte().artWahl()->activated(2);
    weiter();
    // findData gives -1 when nothing matches and 0 is the placeholder, so a real offer starts at
    // 1.
    EXPECT_GE(r.karte().zielWahl()->findData(QStringLiteral("boxen")), 1);
    // The time kind: two fields; equal times are not valid.
    r.karte().artWahl()->setCurrentIndex(3);
    emit r.karte().artWahl()->activated(3);
    weiter();
    ASSERT_NE(r.karte().von(), nullptr);
    // The time kind has no target picker at all, so the accessor gives null and must not be
    // followed.
    EXPECT_EQ(r.karte().zielWahl(), nullptr);
    EXPECT_EQ(r.karte().von()->text(), QStringLiteral("22:00"));
    EXPECT_EQ(r.karte().bis()->text(), QStringLiteral("06:30"));
    r.aktion(0);
    Regeln::waehle(r.karte().aktionsZeile(0)->findChild<QComboBox*>(QStringLiteral("ziel")),
                   QStringLiteral("boxen"));
    EXPECT_TRUE(r.karte().anlegenKnopf()->isEnabled());
    // With everything selected, the typed text replaces the old one. Both fields then say 22:00,
    // and the button has to go off while typing, without a turn in between.
    r.karte().bis()->selectAll();
    QTest::keyClicks(r.karte().bis(), QStringLiteral("22:00"));
    EXPECT_FALSE(r.karte().anlegenKnopf()->isEnabled());
    r.karte().von()->clear();
    // The blanks are typed on purpose: they stay in the field but must not get into the stored
    // target, which is expected as "7:05-8:00".
    QTest::keyClicks(r.karte().von(), QStringLiteral(" 7:05 "));
    r.karte().bis()->clear();
    QTest::keyClicks(r.karte().bis(), QStringLiteral("8:00"));
    EXPECT_TRUE(r.karte().anlegenKnopf()->isEnabled());
    // The row's remove button takes the action away.
    klicke(r.karte().aktionsZeile(0)->findChild<QWidget*>(QStringLiteral("entfernen")));
    weiter();
    EXPECT_TRUE(r.seite->formular().aktionen.empty());
    EXPECT_FALSE(r.karte().anlegenKnopf()->isEnabled());
    // A cap needs no target of its own, so with valid times this one action makes the form
    // complete again.
    r.aktion(4);
    klicke(r.karte().anlegenKnopf());
    ASSERT_EQ(r.regeln().size(), 1u);
    EXPECT_EQ(r.regeln()[0].ausloeser.ziel, "7:05-8:00");
    weiter();
    // Kind and time texts stay for the next rule.
    EXPECT_EQ(r.karte().artWahl()->currentIndex(), 3);
    EXPECT_EQ(r.karte().von()->text(), QStringLiteral(" 7:05 "));
}

TEST(RegelnSeite, StummwahlUndGeraeteaktionen) {
    Regeln r;
    // Plugged in as a device with input only, so it may be offered for the input action and not
    // for the output action.
    r.st.steckeEin("mikro", "USB-Mikro", false, true, "USB");
    r.oeffnen();
    r.aktion(3);
    auto* stumm = r.karte().aktionsZeile(0)->findChild<QComboBox*>(QStringLiteral("stumm"));
    ASSERT_NE(stumm, nullptr);
    EXPECT_EQ(stumm->currentIndex(), 0);
    stumm->setCurrentIndex(1);
    emit stumm->activated(1);
    // Entry 0 means mute and is the start value; entry 1 stores 0.0, which takes the mute away.
    EXPECT_EQ(r.seite->formular().aktionen[0].wert, 0.0f);
    r.aktion(0);
    r.aktion(1);
    // Reads the device ids behind the entries instead of the names, and leaves out the placeholder
    // at 0.
    auto angebot = [&](int zeile) {
        QStringList d;
        auto* w = r.karte().aktionsZeile(zeile)->findChild<QComboBox*>(QStringLiteral("ziel"));
        for (int i = 1; i < w->count(); ++i)
            d << w->itemData(i).toString();
        return d;
    };
    EXPECT_FALSE(angebot(1).contains(QStringLiteral("mikro")));
    EXPECT_TRUE(angebot(1).contains(QStringLiteral("boxen")));
    // An exact match: the plugged microphone is the only input on offer in this stand.
    EXPECT_EQ(angebot(2), QStringList{QStringLiteral("mikro")});
}
