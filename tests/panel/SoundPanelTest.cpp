// The panel's views against the controller on the simulated audio system:
// what a control writes reaches the stored setting and the route's chain; the
// sections open, close and scroll; and the whole panel rendered offscreen.
#include "PanelStand.h"
#include "tests/hilfe/BildschirmHilfe.h"
#include "tests/hilfe/MalZaehler.h"

#include "main/einstellungen/SProfiKlang.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/panel/GeraeteKnopf.h"
#include "main/panel/GesamtKlangKarte.h"
#include "main/panel/KlangKarte.h"
#include "main/panel/ProgrammAuswahl.h"
#include "main/panel/ProgrammDetails.h"
#include "main/panel/ProgrammeKarte.h"
#include "main/panel/SDrehregler.h"
#include "main/panel/SEQKurve.h"
#include "main/panel/SPanelRahmen.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SSchalter.h"
#include "main/panel/SSchieber.h"
#include "main/panel/SoundPanel.h"
#include "tests/hilfe/TextHilfe.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <fstream>

namespace {

// Drives the panel's widgets with simulated clicks, drags, menu triggers and direct calls, then
// reads the outcome back from the stored setting, the program's processing chain and the widgets
// themselves. A typical test builds a PanelStand, registers a program, runs the stand, builds one
// view and acts on it; the store is read at once, the chain after the stand has run again. Other
// tests render a view offscreen and look at its pixels or drawn texts. The animation switch and
// the interface language are static state shared between tests, so the fixture sets both
// beforehand, and tests that switch the language end on German again.
class Panel : public ::testing::Test {
protected:
    void SetUp() override {
        testApp();
        // With animations immediate, a test can read an end value right after the event that
        // starts the change, as the plus button's scale of 1.0 is read straight after the pointer
        // enters.
        SAnimiert::sofort = true;
        // The expected texts are written in German, so the language must not depend on what ran
        // before.
        SoundSprache::setzeAktuell("de");
    }
    // The flag is taken back for tests that do not use this fixture. The language is not restored
    // here, which is why a test that changes it has to do so itself.
    void TearDown() override { SAnimiert::sofort = false; }
};

// Searches depth first: an entry's own title is compared before its submenu is entered, and the
// first match wins. With two entries of the same title the upper one is returned, and nullptr if
// no entry has it.
QAction* aktion(QMenu& m, const QString& titel) {
    for (QAction* a : m.actions()) {
        if (a->text() == titel) return a;
        if (a->menu())
            if (QAction* b = aktion(*a->menu(), titel)) return b;
    }
    return nullptr;
}

// Children of a kind; the kit's classes carry no meta-object of their own,
// so findChildren cannot tell them apart.
template <class T> std::vector<T*> alle(const QWidget& w) {
    // The order is the one findChildren delivers, and the tests rely on it: they take the bass
    // knob as number 0 and the mute chip as number 0.
    std::vector<T*> r;
    // The search goes down through nested children too, so a knob inside a row inside a card is
    // found; the widget passed in is not part of the result.
    for (QWidget* k : w.findChildren<QWidget*>())
        if (auto* t = dynamic_cast<T*>(k)) r.push_back(t);
    return r;
}

// Lists the top level alone, so the entries of a submenu are missing and the submenu appears as
// one title. Entries without text are skipped.
QStringList titel(QMenu& m) {
    QStringList r;
    for (QAction* a : m.actions())
        if (!a->text().isEmpty()) r << a->text(); // sections are separators with a title
    return r;
}

// ---- program list, sound tab ------------------------------------------------------

TEST_F(Panel, LautstaerkeStummUndAusgabeErreichenSpeicherUndKette) {
    PanelStand st;
    st.programm("org.example.Player", "Player");
    st.laufe(1.5);
    ProgrammeKarte karte(st.u);
    karte.resize(540, 400);
    karte.show();
    ASSERT_EQ(karte.ids(), std::vector<std::string>{"org.example.Player"});
    ASSERT_EQ(alle<SSchieber>(karte).size(), 1u);
    auto* schieber = alle<SSchieber>(karte)[0];
    // A click at half the width has to set about half the volume; the tolerance of 0.05 means the
    // position need not map to exactly 0.5.
    klick(*schieber, QPointF(schieber->width() * 0.5, schieber->height() / 2.0));
    EXPECT_NEAR(st.s("org.example.Player").lautstaerke, 0.5, 0.05);
    // The slider has already written the store; the chain is looked at after the stand has run,
    // and its presence is asserted before it is dereferenced.
    st.laufe(1.5);
    ASSERT_TRUE(st.kette("org.example.Player"));
    EXPECT_NEAR(st.kette("org.example.Player")->lautstaerke, 0.5, 0.05);

    // Mute, then the second output device.
    std::vector<SKapsel*> chips = alle<SKapsel>(karte);
    // Two chips are expected, with mute first; the second one carries the name of the output
    // device, which the last check reads.
    ASSERT_EQ(chips.size(), 2u);
    chips[0]->tippe();
    EXPECT_TRUE(st.s("org.example.Player").stumm);
    const auto ausgaben = karte.ausgaben();
    ASSERT_EQ(ausgaben.size(), 3u);
    EXPECT_EQ(ausgaben[0].second, "");
    EXPECT_EQ(ausgaben[2].second, "boxen");
    // The device is changed through the controller and not through the chip. The chip pointers
    // were collected before this, so the row has to keep its widgets and update their text in
    // place.
    st.regie->aendere("org.example.Player", [](SEinstellung& e) { e.ausgabeUID = "boxen"; });
    st.laufe(1.5);
    ASSERT_NE(st.regie->weg("org.example.Player"), nullptr);
    EXPECT_EQ(st.regie->weg("org.example.Player")->ausgabeUID(), "boxen");
    EXPECT_EQ(chips[1]->text(), "Studio Boxen");
}

// Takes one program through a chain of edits in the sound tab, where each stage builds on the
// state the previous one left: untouched, curve edit, turbo, preset, a turbo value from outside,
// flat.
TEST_F(Panel, KlangReiterSchreibtDurchDieSteuerung) {
    PanelStand st;
    const std::string id = "org.example.Player";
    st.programm(id);
    st.laufe(1.5);
    KlangReiter k(st.u, id);
    k.resize(520, 400);
    k.show();
    // Never edited: neutral values, turbo 1 lit, preset label "Flach (Aus)".
    EXPECT_EQ(k.presetKnopf()->text(), "Flach (Aus)");
    EXPECT_TRUE(k.turbo()[0]->stil().markeFuellung);
    // Opening the tab must not create an entry in the store; the program gets one with the first
    // real edit.
    EXPECT_FALSE(st.regie->speicher().programme.count(id));

    // A curve edit while the equalizer is off switches it on under its own name.
    auto* kurve = k.kurve();
    const QPointF griff = kurve->griffMitte(0);
    druecken(*kurve, griff);
    // The drag ends 10 pixels above the widget's upper edge. The value has to stop at the upper
    // limit of 12 instead of following the pointer beyond it.
    ziehen(*kurve, QPointF(griff.x(), -10));
    loslassen(*kurve, QPointF(griff.x(), -10));
    EXPECT_TRUE(st.s(id).eqAn);
    EXPECT_EQ(st.s(id).eqName, "Eigene Einstellung");
    EXPECT_FLOAT_EQ(st.s(id).eq[0], 12.0f);
    st.laufe(1.5);
    ASSERT_TRUE(st.kette(id));
    EXPECT_FLOAT_EQ(st.kette(id)->eq[0], 12.0f);

    // Turbo chip 3, balance kept through a preset, flat keeps turbo.
    k.turbo()[2]->tippe();
    EXPECT_EQ(st.s(id).verstaerkung, 3);
    // The balance is moved off its neutral value before the preset is applied, otherwise the later
    // check that it survives would hold for a preset that resets it as well.
    st.regie->aendere(id, [](SEinstellung& e) { e.balance = 0.5f; });
    QMenu m;
    k.presetMenue(m);
    QAction* club = aktion(m, "Club / Festival");
    ASSERT_NE(club, nullptr);
    club->trigger();
    const SProfiKlang* p = nullptr;
    // The expected turbo and effect count come from the preset table itself, so retuning this
    // preset does not break the test while renaming it does.
    for (const auto& q : SProfiKlang::alle())
        if (q.name == "Club / Festival") p = &q;
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(st.s(id).eqAn);
    EXPECT_EQ(st.s(id).eqName, "Club / Festival");
    EXPECT_EQ(st.s(id).verstaerkung, p->turbo);
    EXPECT_FLOAT_EQ(st.s(id).balance, 0.5f);
    EXPECT_EQ(st.s(id).effekte.size(), p->effekte.size());
    EXPECT_EQ(k.presetKnopf()->text(), "Club / Festival");
    // None of the turbo chips stands for 6, so the loop below expects all their marks to be unlit,
    // and the tab has to notice a change it did not make itself.
    st.regie->aendere(id, [](SEinstellung& e) { e.verstaerkung = 6; });
    for (auto* c : k.turbo())
        EXPECT_FALSE(c->stil().markeFuellung);
    QMenu m2;
    k.presetMenue(m2);
    // Flat switches the equalizer off and clears the bass, but the turbo of 6 and the balance of
    // 0.5 set above have to come through unchanged.
    aktion(m2, "Flach (Aus)")->trigger();
    EXPECT_FALSE(st.s(id).eqAn);
    EXPECT_EQ(st.s(id).eqName, "Flach (Aus)");
    EXPECT_FLOAT_EQ(st.s(id).bass, 0.0f);
    EXPECT_EQ(st.s(id).verstaerkung, 6);
    EXPECT_FLOAT_EQ(st.s(id).balance, 0.5f);

    // The preset menu: every group as a section, flat last.
    QStringList t = titel(m2);
    EXPECT_EQ(t.front(), "Telko & Sprache");
    EXPECT_EQ(t.back(), "Flach (Aus)");
}

// Follows one knob from the drag to the store and on to the chain, and then checks that a double
// click brings back the neutral value.
TEST_F(Panel, DrehreglerBassSchreibtUndDoppelklickSetztZurueck) {
    PanelStand st;
    const std::string id = "org.example.Player";
    st.programm(id);
    st.laufe(1.5);
    KlangReiter k(st.u, id);
    k.resize(520, 400);
    k.show();
    auto regler = alle<SDrehregler>(k);
    // Three knobs are expected and the first is taken as the bass, so reordering them in the tab
    // changes what this test turns.
    ASSERT_EQ(regler.size(), 3u);
    SDrehregler& bass = *regler[0];
    const QPointF mitte = bass.scheibe().center();
    // Screen coordinates grow downwards, so subtracting from y turns the knob up. The whole range
    // takes 170 pixels: 42.5 / 170 is a quarter, and since that gives 6, the range spans 24.
    druecken(bass, mitte);
    ziehen(bass, mitte - QPointF(0, 42.5)); // a quarter of the range up
    loslassen(bass, mitte - QPointF(0, 42.5));
    EXPECT_NEAR(st.s(id).bass, 6.0, 0.01);
    st.laufe(1.5);
    ASSERT_TRUE(st.kette(id));
    EXPECT_NEAR(st.kette(id)->bass, 6.0, 0.01);
    doppelklick(bass, mitte);
    EXPECT_FLOAT_EQ(st.s(id).bass, 0.0f);
}

TEST_F(Panel, DetailsReiterUndZuruecksetzen) {
    PanelStand st;
    const std::string id = "org.example.Player";
    st.programm(id);
    st.laufe(1.5);
    int reiter = 0;
    // The selected tab lives in the local variable and the view writes through the binding, so the
    // variable has to be declared before the view in order to outlive it.
    ProgrammDetails d(st.u, id, SBindung<int>::auf(reiter));
    d.resize(520, 600);
    d.show();
    EXPECT_NE(d.klang(), nullptr);
    d.waehle(1);
    EXPECT_EQ(reiter, 1);
    // The page of the tab just left is gone and not merely hidden: its accessor returns null, so a
    // pointer kept from before the switch must not be used.
    EXPECT_EQ(d.klang(), nullptr);
    ASSERT_NE(d.effekte(), nullptr);
    // Writes a real entry first, so that its absence after the reset shows something. Resetting
    // has to remove the entry from the store, not overwrite it with neutral values.
    st.regie->aendere(id, [](SEinstellung& e) {
        e.stumm = true;
        e.lautstaerke = 0.3f;
    });
    d.zuruecksetzen();
    EXPECT_FALSE(st.regie->speicher().programme.count(id));
}

// ---- effects tab and effect card -------------------------------------------------------

TEST_F(Panel, EffekteHinzufuegenSchaltenEntfernen) {
    PanelStand st;
    const std::string id = "org.example.Player";
    st.programm(id);
    st.laufe(1.5);
    EffekteReiter r(st.u, id);
    r.resize(520, 800);
    r.show();
    EXPECT_TRUE(r.karten().empty());
    // The cards follow the order of adding: loop, width, width, mono. Width is added twice on
    // purpose for the checks below, since two entries of one kind can be told apart by nothing but
    // their ids.
    r.fuegeHinzu(SEffektArt::schleife);
    r.fuegeHinzu(SEffektArt::breite);
    r.fuegeHinzu(SEffektArt::breite);
    r.fuegeHinzu(SEffektArt::mono);
    ASSERT_EQ(r.karten().size(), 4u);
    const auto s = st.s(id);
    // A new loop starts switched off while a new width effect starts switched on.
    EXPECT_FALSE(s.effekte[0].an);
    EXPECT_TRUE(s.effekte[1].an);
    EXPECT_NE(s.effekte[1].id, s.effekte[2].id);
    // Knobs: loop three (also while off), width two, mono one.
    EXPECT_EQ(r.karten()[0]->anzahlRegler(), 3);
    EXPECT_EQ(r.karten()[1]->anzahlRegler(), 2);
    EXPECT_EQ(r.karten()[3]->anzahlRegler(), 1);
    EXPECT_EQ(r.karten()[0]->schleifenZeile(), "Wiederholt die letzten 3 Sekunden – das Original läuft "
                                               "weiter, die Wiederholung kommt als Echo dazu.");
    // Switching one card touches only its own entry; off hides its knobs.
    EffektKarte* zweite = r.karten()[2];
    // Card 2 is the second of the two width effects, so entry 1, of the same kind, has to stay on.
    zweite->schalte();
    EXPECT_TRUE(st.s(id).effekte[1].an);
    EXPECT_FALSE(st.s(id).effekte[2].an);
    // The same card object must survive the switch. The pointer is used again below, and
    // rebuilding the cards would leave it dangling.
    EXPECT_EQ(r.karten()[2], zweite);
    EXPECT_EQ(zweite->anzahlRegler(), 0);
    st.laufe(1.5);
    ASSERT_TRUE(st.kette(id));
    // Two of the four entries, the loop and the second width, are switched off at this point, yet
    // the chain still holds four effects: off entries stay in it with their place.
    EXPECT_EQ(st.kette(id)->effekte.size(), 4u);
    // The loop button starts it; remove by identity.
    r.karten()[0]->schalte();
    EXPECT_TRUE(st.s(id).effekte[0].an);
    // Removes the first width effect, card 1. The second one moves from place 2 to place 1 and
    // must keep its id, which shows that the right one of the two twins was taken out.
    r.karten()[1]->entferne();
    ASSERT_EQ(st.s(id).effekte.size(), 3u);
    EXPECT_EQ(st.s(id).effekte[1].id, zweite->fx().id);
    EXPECT_EQ(r.karten().size(), 3u);
}

TEST_F(Panel, SchleifenZeileNachErstemParameter) {
    struct Fall {
        float p0;
        int sekunden;
    };
    // A lower bound belongs to its own step: 0.09 still gives 1 second and 0.1 gives 2, 0.89 gives
    // 6 and 0.9 gives 8. Values outside 0 to 1 take the nearest end. As 0.9f is slightly smaller
    // than the double 0.9, comparing against a double bound of 0.9 would put it one step too low.
    for (const Fall f : {Fall{0.0f, 1},
                         {0.09f, 1},
                         {0.1f, 2},
                         {0.29f, 2},
                         {0.3f, 3},
                         {0.4f, 3},
                         {0.5f, 4},
                         {0.7f, 6},
                         {0.89f, 6},
                         {0.9f, 8},
                         {1.0f, 8},
                         {-3.0f, 1},
                         {7.0f, 8}})
        EXPECT_EQ(sSchleifenSekunden(f.p0), f.sekunden) << f.p0;
}

// An entry with fewer than four parameters reads the kind's defaults instead
// of reading past its end, and a knob write fills the missing ones.
TEST_F(Panel, KurzeParameterListeLiestStandardwerte) {
    PanelStand st;
    const std::string id = "org.example.Player";
    // The entry is written without registering a program; the store takes settings for an id that
    // is not running.
    st.regie->aendere(id, [](SEinstellung& e) {
        SEffektEinstellung fx(SEffektArt::echo);
        // Cuts the parameter list down to a single value, as the one thing that differs from a
        // freshly made echo entry.
        fx.p = {0.9f};
        e.effekte.push_back(fx);
    });
    ASSERT_EQ(st.s(id).effekte[0].p.size(), 1u);
    const auto standard = SEffektArten::standard(SEffektArt::echo);
    const SEffektEinstellung fx = st.s(id).effekte[0];
    EXPECT_FLOAT_EQ(sParameter(fx, 0), 0.9f);
    for (int i = 1; i < 4; ++i)
        EXPECT_FLOAT_EQ(sParameter(fx, i), standard[std::size_t(i)]);
    // Slot 7 exists neither in the entry nor among the defaults, so the fallback of the fallback
    // is zero.
    EXPECT_FLOAT_EQ(sParameter(SEffektEinstellung(SEffektArt::echo), 7), 0.0f);

    EffektKarte karte(st.u, id, fx);
    karte.resize(500, 200);
    karte.show();
    auto regler = alle<SDrehregler>(karte);
    ASSERT_GE(regler.size(), 2u);
    // The knob shows the default although the entry has no second value, so the card has to read
    // through the same fallback and not from the list directly.
    EXPECT_EQ(regler[1]->wertZeile(), QString::number(standard[1], 'f', 2));
    doppelklick(*regler[1], regler[1]->scheibe().center()); // writes slot 1's default
    const auto p = st.s(id).effekte[0].p;
    // The list grows just as far as the written slot: {0.9} becomes {0.9, default of slot 1}, with
    // two values and not four. The value already there stays as it was.
    ASSERT_EQ(p.size(), 2u);
    EXPECT_FLOAT_EQ(p[0], 0.9f);
    EXPECT_FLOAT_EQ(p[1], standard[1]);
}

TEST_F(Panel, PluginMenueNachHerstellerUndPluginKarte) {
    PanelStand st;
    const std::string id = "org.example.Player";
    // The catalogue hook is replaced with four fixed modules, so the test does not depend on the
    // plug-ins installed on the machine.
    st.u.katalog = [] {
        return std::vector<SAUModul>{{"urn:z1", "Zeta Hall", "Zeta"},
                                     {"urn:a1", "alpha Comp", "alpha"},
                                     {"urn:z2", "Zeta Echo", "Zeta"},
                                     {"urn:s1", "Beta", "zeta"}};
    };
    std::vector<std::string> geschlossen;
    st.u.auSchliessen = [&](const SUUID&) { geschlossen.push_back("zu"); };
    const auto gruppen = EffekteReiter::nachHersteller(st.u.katalog());
    // The grouping respects upper and lower case: \"Zeta\" and \"zeta\" remain two groups. Inside
    // a group the catalogue's order is kept, so Zeta Hall stays in front of Zeta Echo, which
    // sorting by name would swap.
    ASSERT_EQ(gruppen.size(), 3u);
    EXPECT_EQ(gruppen[0].first, "Zeta");
    EXPECT_EQ(gruppen[1].first, "alpha");
    EXPECT_EQ(gruppen[2].first, "zeta");
    EXPECT_EQ(gruppen[0].second[1].name, "Zeta Echo");

    EffekteReiter r(st.u, id);
    QMenu m;
    r.pluginMenue(m);
    aktion(m, "Zeta Echo")->trigger();
    // Takes a copy of the new entry, and at() throws if the menu added nothing. The entry carries
    // both identifier and name, and has no saved plug-in state yet.
    const auto fx = st.s(id).effekte.at(0);
    EXPECT_EQ(fx.art, SEffektArt::audioUnit);
    EXPECT_EQ(fx.auKennung, "urn:z2");
    EXPECT_EQ(fx.auName, "Zeta Echo");
    EXPECT_FALSE(fx.auZustand);
    EXPECT_TRUE(fx.an);
    ASSERT_EQ(r.karten().size(), 1u);
    // The card is titled with the plug-in's name instead of the effect kind, and it offers no
    // knobs of its own.
    EXPECT_EQ(r.karten()[0]->titel(), "Zeta Echo");
    EXPECT_EQ(r.karten()[0]->anzahlRegler(), 0);
    r.karten()[0]->entferne();
    // Removing the entry has to call the closing hook exactly once, as well as deleting the entry
    // from the store.
    EXPECT_EQ(geschlossen.size(), 1u);
    EXPECT_TRUE(st.s(id).effekte.empty());
}

// A plug-in entry whose plug-in is not installed shows it switched off and
// says why on the card and on its settings button, which still hands the
// hint to the controller; the stored entry keeps its switch. An installed
// one looks as ever. Rendered in both languages.
TEST_F(Panel, FehlendesPluginSagtEsAufDerKarte) {
    for (const char* sprache : {"de", "en"}) {
        SCOPED_TRACE(sprache);
        PanelStand st;
        st.optionen->setzeSprache(sprache);
        const std::string id = "org.example.Player";
        // This hook alone decides what counts as installed: of the identifiers used below, just
        // the first is known.
        st.u.auVorhanden = [](const std::string& kennung) { return kennung == "urn:da"; };
        std::vector<std::string> gezeigt;
        st.u.auZeigen = [&](const std::string&, const SEffektEinstellung& fx) {
            gezeigt.push_back(fx.auName.value_or("?"));
        };
        st.regie->aendere(id, [](SEinstellung& e) {
            for (const auto& [kennung, name] : {std::pair{"urn:da", "Da Hall"}, {"urn:weg", "Weg Echo"}}) {
                SEffektEinstellung fx(SEffektArt::audioUnit);
                fx.auKennung = kennung;
                fx.auName = name;
                e.effekte.push_back(fx);
            }
            // The third entry has a name but no identifier at all, so there is nothing to look up;
            // it has to be treated like one whose plug-in is gone.
            SEffektEinstellung ohne(SEffektArt::audioUnit);
            ohne.auName = "Ohne Kennung";
            e.effekte.push_back(ohne);
        });
        EffekteReiter r(st.u, id);
        // The tab is laid out at the width of the panel at factor 1.0 less 40, so that line breaks
        // in the hint fall as they would there.
        const int breite = SoundPanel::groesseFuer(1.0).width() - 40;
        r.resize(breite, 400);
        r.show();
        QApplication::processEvents();
        // As tall as it asks to be, as the panel's scrolling section lets it.
        r.resize(breite, r.heightForWidth(breite) > 0 ? r.heightForWidth(breite) : r.sizeHint().height());
        // The new height takes effect in the layout once the events have run; the positions
        // measured below depend on it.
        QApplication::processEvents();
        ASSERT_EQ(r.karten().size(), 3u);
        // Fetched after the language was set, since the result depends on it. The check that
        // follows makes sure an English text really exists, as otherwise the English round would
        // quietly compare German with German.
        const QString warum = tq("Das Zusatzmodul ist auf diesem Rechner nicht mehr vorhanden.");
        EXPECT_EQ(warum != "Das Zusatzmodul ist auf diesem Rechner nicht mehr vorhanden.",
                  std::string(sprache) == "en");
        const QString einstellungen = tq("Einstellungen");
        // Belongs to the entries in the order they were added: installed, unknown identifier, no
        // identifier.
        const bool fehlt[] = {false, true, true};
        for (std::size_t i = 0; i < 3; ++i) {
            EffektKarte& k = *r.karten()[i];
            SCOPED_TRACE(k.titel().toStdString());
            EXPECT_EQ(k.pluginFehlt(), fehlt[i]);
            EXPECT_EQ(k.hinweis(), fehlt[i] ? warum : QString());
            const auto schalter = alle<SSchalter>(k);
            ASSERT_EQ(schalter.size(), 1u);
            // The switch is disabled, so the user cannot toggle an effect that cannot run, and its
            // tooltip gives the same reason as the card.
            EXPECT_EQ(schalter[0]->isEnabled(), !fehlt[i]);
            EXPECT_EQ(schalter[0]->toolTip(), fehlt[i] ? warum : QString());
            SKapsel* knopf = nullptr;
            for (SKapsel* c : alle<SKapsel>(k))
                if (c->text() == einstellungen) knopf = c;
            // The button is found by its translated label, so a missing button and a label left in
            // the wrong language both stop the test here.
            ASSERT_NE(knopf, nullptr);
            EXPECT_EQ(knopf->toolTip(), fehlt[i] ? warum : QString());
            // The hint line is whole inside the card.
            if (fehlt[i]) {
                SText* zeile = nullptr;
                for (SText* t : alle<SText>(k))
                    if (t->text() == warum) zeile = t;
                ASSERT_NE(zeile, nullptr);
                // The line may sit in a nested layout, so its corner is first mapped into the
                // card's coordinates and then compared with the card's rectangle.
                EXPECT_TRUE(k.rect().contains(QRect(zeile->mapTo(&k, QPoint(0, 0)), zeile->size())));
                EXPECT_TRUE(zeile->isVisible());
            }
            // Called for the missing plug-ins too. The list below expects three names in order, so
            // the call has to reach the hook even where the plug-in is not there.
            k.oeffnePlugin();
        }
        EXPECT_EQ(gezeigt, (std::vector<std::string>{"Da Hall", "Weg Echo", "Ohne Kennung"}));
        // Shown off, stored as it was.
        for (const auto& fx : st.s(id).effekte)
            EXPECT_TRUE(fx.an);
        const QImage bild = rendere(r, QStringLiteral("plugin-fehlt-%1").arg(sprache));
        EXPECT_EQ(bild.size(), r.size());
    }
    SoundSprache::setzeAktuell("de");
}

// ---- master card -------------------------------------------------------------------

// Every group chip of the master card is whole inside the card, in both
// languages (the English names are longer: a chip wraps to a second row).
TEST_F(Panel, GesamtKarteZeigtJedeGruppeGanz) {
    for (const char* sprache : {"de", "en"}) {
        PanelStand st;
        st.optionen->setzeSprache(sprache);
        GesamtKlangKarte k(st.u);
        // The width is the realistic one, while 900 is simply tall enough that a second row of
        // chips is not cut off by the height given here.
        k.resize(SoundPanel::groesseFuer(1.0).width() - 40, 900);
        k.show();
        QApplication::processEvents();
        ASSERT_EQ(k.gruppenChips().size(), SProfiKlang::gruppen().size());
        for (SKapsel* c : k.gruppenChips()) {
            // The chip's position is relative to its own parent; mapTo brings it into the card's
            // coordinates for the comparison.
            const QRect r(c->mapTo(&k, QPoint(0, 0)), c->size());
            EXPECT_TRUE(c->isVisible()) << sprache;
            EXPECT_TRUE(k.rect().contains(r)) << sprache << " " << c->text().toStdString();
            // Lying inside the card is not enough: a layout could squeeze a chip until its label
            // is cut, so it also has to get the width it asks for.
            EXPECT_GE(c->width(), c->sizeHint().width()) << sprache << " " << c->text().toStdString();
        }
    }
    SoundSprache::setzeAktuell("de");
}

// A one-line label that does not fit is set smaller first, and cut with
// "…" only below the smallest size.
TEST(PanelText, EingepasstVerkleinertErstUndKuerztDann) {
    // This test does without the fixture, so it has to create the application itself; font metrics
    // need one.
    testApp();
    const QString text = QStringLiteral("Sprachnachrichten");
    // The widths are derived from the measured text and not from fixed pixels, so the cases hold
    // for whatever font is installed. Text at size 8 takes roughly 0.8 of the width at size 10:
    // 0.9 is reached by shrinking alone, 0.5 is not and needs the cut.
    const double voll = QFontMetricsF(sSchrift(10, QFont::DemiBold)).horizontalAdvance(text);
    struct Fall {
        double breite;
        bool kleiner, gekuerzt;
    };
    for (const Fall f :
         {Fall{voll + 5, false, false}, Fall{voll * 0.9, true, false}, Fall{voll * 0.5, true, true}}) {
        // The font is passed in by reference and comes back smaller, so every case needs a fresh
        // one at size 10.
        QFont schrift = sSchrift(10, QFont::DemiBold);
        const QString gezeigt = sEingepasst(schrift, text, f.breite);
        EXPECT_EQ(schrift.pixelSize() < 10, f.kleiner) << f.breite;
        EXPECT_GE(schrift.pixelSize(), 8) << f.breite;
        EXPECT_EQ(gezeigt.endsWith(QChar(0x2026)), f.gekuerzt) << gezeigt.toStdString();
        if (!f.gekuerzt) {
            EXPECT_EQ(gezeigt, text);
        }
        // Measured with the font as it came back, because text and size belong together. Half a
        // pixel is allowed for fractional text widths.
        EXPECT_LE(QFontMetricsF(schrift).horizontalAdvance(gezeigt), f.breite + 0.5) << f.breite;
    }
}

// Walks one master card through its states on a single store: fresh, preset on, preset off, custom
// curve, knob, reset. The order matters, since the later checks start from what the earlier ones
// stored.
TEST_F(Panel, GesamtKarte) {
    PanelStand st;
    GesamtKlangKarte k(st.u);
    k.resize(540, 700);
    k.show();
    EXPECT_EQ(k.gruppe(), "Telko & Sprache");
    EXPECT_EQ(k.namensChip(), "");
    // The lower part is dimmed to 0.42 while the master sound is off and goes to full opacity once
    // it is on.
    EXPECT_DOUBLE_EQ(k.unterDeckkraft(), 0.42);
    EXPECT_EQ(k.erkennung().left(8), "Erkannt:");

    // A preset: written and switched on; tapped again: off, setting kept.
    k.waehleGruppe("Bass & Club");
    k.tippePreset("Club / Festival");
    EXPECT_TRUE(st.regie->speicher().gesamtAn);
    EXPECT_EQ(st.regie->speicher().gesamt.eqName, "Club / Festival");
    EXPECT_EQ(k.namensChip(), "Club / Festival");
    EXPECT_DOUBLE_EQ(k.unterDeckkraft(), 1.0);
    // The copy is taken before the second tap, so the comparison shows that switching off touches
    // the flag and leaves the setting itself alone.
    const SEinstellung vorher = st.regie->speicher().gesamt;
    k.tippePreset("Club / Festival");
    EXPECT_FALSE(st.regie->speicher().gesamtAn);
    EXPECT_EQ(st.regie->speicher().gesamt, vorher);
    EXPECT_EQ(k.namensChip(), "");
    // The description follows the stored name while off, the pointer over it.
    const QString clubText = k.beschreibung();
    EXPECT_FALSE(clubText.startsWith("Wähle"));
    // A pointer to a preset overrides the description for as long as it is set; nullptr gives the
    // text back to the stored name, which is compared with the one read before.
    k.vorschau(&SProfiKlang::alle().front());
    EXPECT_EQ(k.beschreibung(), QString::fromStdString(std::string(SProfiKlang::alle().front().text)));
    k.vorschau(nullptr);
    EXPECT_EQ(k.beschreibung(), clubText);

    // A curve edit while off: on, "Eigene Kurve".
    auto* kurve = k.kurve();
    const QPointF g = kurve->griffMitte(9);
    druecken(*kurve, g);
    // Drags the handle to the widget's last pixel row. The chain was switched off by the second
    // tap, so this also shows the edit switching it on.
    ziehen(*kurve, QPointF(g.x(), kurve->height() - 1.0));
    loslassen(*kurve, QPointF(g.x(), kurve->height() - 1.0));
    EXPECT_TRUE(st.regie->speicher().gesamtAn);
    // The master card stores a different name for a custom curve than a program's sound tab, which
    // writes \"Eigene Einstellung\". The two must not be merged without adapting both tests.
    EXPECT_EQ(st.regie->speicher().gesamt.eqName, "Eigene Kurve");
    EXPECT_EQ(k.namensChip(), "Eigene Kurve");
    // No preset carries the custom name, so the description falls back to the invitation to choose
    // one.
    EXPECT_TRUE(k.beschreibung().startsWith("Wähle eine Voreinstellung"));

    // Turbo knob rounds halves away from zero; knobs do not switch the chain.
    st.regie->gesamtSchalten(false);
    auto regler = alle<SDrehregler>(k);
    ASSERT_EQ(regler.size(), 3u);
    const QPointF m = regler[2]->scheibe().center();
    druecken(*regler[2], m);
    // The turbo range of 3 steps takes 170 pixels, so 1.5 steps are 85 pixels and lead from 1 to
    // 2.5. Rounding to the nearest even number would give 2, the expected result is 3.
    ziehen(*regler[2], m - QPointF(0, 170.0 * 1.5 / 3.0)); // 1 → 2.5
    loslassen(*regler[2], m - QPointF(0, 170.0 * 1.5 / 3.0));
    EXPECT_EQ(st.regie->speicher().gesamt.verstaerkung, 3);
    EXPECT_FALSE(st.regie->speicher().gesamtAn);

    k.zuruecksetzen();
    // A reset has to leave exactly what a newly constructed setting holds, compared as a whole,
    // and the master sound stays off.
    EXPECT_EQ(st.regie->speicher().gesamt, SEinstellung());
    EXPECT_FALSE(st.regie->speicher().gesamtAn);

    // A new card opens on the group of the stored preset.
    st.regie->aendereGesamt([](SEinstellung& e) { SProfiKlang::alle().back().anwenden(e); });
    // Built after the store was changed and asked without being shown, so the group has to be
    // worked out in the constructor.
    GesamtKlangKarte neu(st.u);
    EXPECT_EQ(neu.gruppe(), std::string(SProfiKlang::alle().back().gruppe));
}

// The program has no setting of its own here. The master preset alone must be enough for it to get
// a chain, with the equalizer switched on in it.
TEST_F(Panel, GesamtKarteWirktAufDieKette) {
    PanelStand st;
    const std::string id = "org.example.Player";
    st.programm(id);
    GesamtKlangKarte k(st.u);
    k.tippePreset("Club / Festival");
    st.laufe(1.5);
    ASSERT_TRUE(st.kette(id));
    EXPECT_TRUE(st.kette(id)->eqAn);
}

// ---- visualiser card ------------------------------------------------------------------

TEST_F(Panel, KlangKarteZaehltAlsVerbraucherUndWaehltStil) {
    PanelStand st;
    // Stores a style name that does not exist. The card has to cope with it, and the menu then
    // ticks none of its entries.
    st.vorgaben->setzeText("klangbildStil", "gibtsnicht");
    {
        // The inner block ends the card's life while it is still shown, so the check after it
        // proves that destruction signs the card off as a consumer, not just hiding.
        KlangKarte k(st.u);
        k.show();
        EXPECT_EQ(st.regie->visualZaehler(), 1);
        QMenu m;
        k.stilMenue(m);
        // The actions are used by position, so the count pins the menu down: entry 2 is the wave
        // style.
        ASSERT_EQ(m.actions().size(), 12);
        for (QAction* a : m.actions())
            EXPECT_FALSE(a->text().startsWith(QString::fromUtf8("\u2713")));
        m.actions()[2]->trigger();
        // What is stored is the short key, not the title the menu displays.
        EXPECT_EQ(st.vorgaben->text("klangbildStil", ""), "welle");
        QMenu m2;
        k.stilMenue(m2);
        // The tick is part of the entry's text and is set while the menu is filled, which is why a
        // second menu is built after the choice.
        EXPECT_EQ(m2.actions()[2]->text(), QString::fromUtf8("\u2713 Welle"));
        st.vorgaben->setzeWahr("klangEingeklappt", true);
        // A collapsed card still counts as a consumer. The number follows the visibility of the
        // widget, as hiding and showing it below confirms.
        EXPECT_EQ(st.regie->visualZaehler(), 1);
        k.hide();
        EXPECT_EQ(st.regie->visualZaehler(), 0);
        k.show();
        EXPECT_EQ(st.regie->visualZaehler(), 1);
    }
    EXPECT_EQ(st.regie->visualZaehler(), 0);
    EXPECT_FALSE(st.vorgaben->text("klangbildFarbe", "").size());
}

// ---- frame and sections -------------------------------------------------------------------

// ---- painting at rest ---------------------------------------------------------------

// Nothing plays through a route: once drawn, the panel paints nothing more
// (no drifting glow, no meters and spectra redrawing silence).
TEST_F(Panel, RuhendesPanelZeichnetNichts) {
    PanelStand st;
    st.programm("org.example.Player", "Player");
    st.laufe(1.5);
    // A registered program with no changed setting gets no route, so this is the state in which
    // nothing has to move.
    ASSERT_EQ(st.regie->aktiveWege(), 0);
    SoundPanel p(st.u);
    p.show();
    // The counter is attached after show() but before the event loop runs, so it still sees the
    // first picture being painted.
    testhilfe::MalZaehler zaehler(p);
    testhilfe::laufenLassen(300);
    EXPECT_GT(zaehler.anzahl(), 0); // the first picture
    zaehler.nullen();
    // Runs much longer than the first stretch, so that a repaint on a slow timer is caught as
    // well. If one occurs, the message names the widget that painted.
    testhilfe::laufenLassen(1100);
    EXPECT_EQ(zaehler.anzahl(), 0) << zaehler.wer();
    EXPECT_FALSE(p.glimmerLaeuft());
}

// The glow drifts while a route works and stands where it is once none
// does; a hidden panel never drives it.
TEST_F(Panel, GlimmerNurSolangeEinWegArbeitet) {
    PanelStand st;
    st.programm("org.example.Player", "Player");
    // Half volume is what makes a route necessary; with untouched settings the count would be 0
    // and the glow would have no reason to run.
    st.regie->aendere("org.example.Player", [](SEinstellung& e) { e.lautstaerke = 0.5f; });
    st.laufe(1.5);
    ASSERT_EQ(st.regie->aktiveWege(), 1);
    SoundPanel p(st.u);
    // Building the panel does not start the glow, even though a route is already working; it
    // begins when the panel is shown.
    EXPECT_FALSE(p.glimmerLaeuft());
    p.show();
    EXPECT_TRUE(p.glimmerLaeuft());
    p.hide();
    EXPECT_FALSE(p.glimmerLaeuft());
    p.show();
    // The panel is visible this time, so the glow has to stop because the last route goes away and
    // not because of a hide.
    st.regie->zuruecksetzen("org.example.Player");
    st.laufe(1.5);
    ASSERT_EQ(st.regie->aktiveWege(), 0);
    EXPECT_FALSE(p.glimmerLaeuft());
}

// The glow is drawn in whole steps; its clock wakes exactly when the next
// one is due, on the way up, at the turns and on the way down.
TEST(PanelGlimmer, UhrWecktZurNaechstenStufe) {
    // The times include the turning points 7 and 14 and moments just before and after them, where
    // a wait calculated from the current direction would be wrong. The later values check that the
    // cycle of 14 seconds repeats.
    for (double t : {0.0, 0.4, 1.0, 3.3, 3.5, 6.7, 6.95, 7.0, 7.2, 10.5, 13.6, 13.95, 14.0, 20.1, 29.9}) {
        const double g = SoundPanel::glimmerStufe(t);
        const double warten = SoundPanel::glimmerWarten(t);
        EXPECT_GT(warten, 0) << t;
        EXPECT_LT(warten, 1.5) << t; // even at the turns, where the drift is slowest
        // Brackets the wake-up from both sides: 3 milliseconds earlier the step is still the old
        // one, at the given time it has changed. Waking too early would repaint the same picture,
        // waking too late would skip over a step.
        EXPECT_EQ(SoundPanel::glimmerStufe(t + warten - 0.003), g) << t;
        EXPECT_NE(SoundPanel::glimmerStufe(t + warten), g) << t;
    }
    // 24 steps up in the first 7 seconds, and back down in the next 7.
    int stufen = 0;
    // Hops from one wake-up to the next as the timer would. With 24 steps up and 24 down there are
    // 48 hops in 14 seconds, about 0.29 seconds apart on average.
    for (double t = SoundPanel::glimmerWarten(0); t < 14; t += SoundPanel::glimmerWarten(t))
        ++stufen;
    EXPECT_EQ(stufen, 48);
    EXPECT_EQ(SoundPanel::glimmerStufe(0), 0.0);
    EXPECT_EQ(SoundPanel::glimmerStufe(7), 1.0);
}

TEST_F(Panel, RahmenGroesseBannerUndWege) {
    PanelStand st;
    struct Fall {
        const char* groesse;
        QSize erwartet;
    };
    // The three sizes share one proportion: 580 × 780 times 0.9 gives 522 × 702, and times 1.15
    // gives 667 × 897.
    for (const Fall f : {Fall{"kompakt", {522, 702}}, {"normal", {580, 780}}, {"gross", {667, 897}}}) {
        st.optionen->setzeGroesse(f.groesse);
        // A new panel is built for every size, since the test looks at the size a panel has
        // straight after construction.
        SoundPanel p(st.u);
        EXPECT_EQ(p.size(), f.erwartet) << f.groesse;
    }
    SoundPanel p(st.u);
    p.show();
    EXPECT_EQ(p.wegeText(), "");
    EXPECT_DOUBLE_EQ(p.halo(), 5.0);
    EXPECT_FALSE(p.hinweisSichtbar());
    st.programm("org.example.Player");
    // The changed volume causes a route to be set up, and the open panel has to pick up the new
    // count without being rebuilt.
    st.regie->aendere("org.example.Player", [](SEinstellung& e) { e.lautstaerke = 0.5f; });
    st.laufe(1.5);
    ASSERT_EQ(st.regie->aktiveWege(), 1);
    EXPECT_EQ(p.wegeText(), "1 bearbeitet");
    st.regie->meldeHinweis("Erster");
    st.regie->meldeHinweis("Zweiter");
    EXPECT_TRUE(p.hinweisSichtbar());
    // The second hint takes the place of the first and there is no queue: after 9.5 the banner is
    // gone, and the first text does not come back.
    EXPECT_EQ(p.hinweisText(), "Zweiter");
    st.laufe(9.5);
    EXPECT_FALSE(p.hinweisSichtbar());
    EXPECT_FALSE(p.freigabeSichtbar());
}

// A lasting hint (the one without a tray) stays until the user closes it or
// it is taken back; a passing hint shows over it and it comes back after.
TEST_F(Panel, DauerHinweisBleibtBisErGeschlossenWird) {
    PanelStand st;
    SoundPanel p(st.u);
    p.show();
    // The close button is found by its object name, so that name has to stay in step with the
    // panel.
    auto* schliessen = p.findChild<SKapsel*>(QStringLiteral("hinweisSchliessen"));
    ASSERT_NE(schliessen, nullptr);
    st.regie->meldeDauerHinweis("Bleibt");
    // Far longer than the 9.5 after which a passing hint has disappeared.
    st.laufe(60);
    EXPECT_TRUE(p.hinweisSichtbar());
    EXPECT_EQ(p.hinweisText(), "Bleibt");
    // isVisibleTo asks whether the button would show inside the panel, apart from whether the
    // panel itself is on the screen.
    EXPECT_TRUE(schliessen->isVisibleTo(&p));

    st.regie->meldeHinweis("Kurz");
    // The passing hint covers the lasting one without deleting it. The close button goes
    // meanwhile, because it belongs to the lasting hint underneath.
    EXPECT_EQ(p.hinweisText(), "Kurz");
    EXPECT_FALSE(schliessen->isVisibleTo(&p)) << "a passing hint goes by itself";
    st.laufe(9.5);
    EXPECT_TRUE(p.hinweisSichtbar());
    EXPECT_EQ(p.hinweisText(), "Bleibt");
    EXPECT_TRUE(schliessen->isVisibleTo(&p));

    schliessen->tippe();
    EXPECT_FALSE(p.hinweisSichtbar());
    // Closing in the panel has to clear the hint in the controller too; if it vanished from the
    // view alone, it would return with the next refresh.
    EXPECT_EQ(st.regie->dauerHinweis(), std::nullopt);

    st.regie->meldeDauerHinweis("Wieder");
    EXPECT_TRUE(p.hinweisSichtbar());
    // The opposite direction: the hint is withdrawn at the controller and the panel follows. That
    // it could be announced again shows that closing it once does not suppress it for good.
    st.regie->dauerHinweisSchliessen(); // the user did what it says
    EXPECT_FALSE(p.hinweisSichtbar());
}

// The hint without a tray, as the panel shows it in either language; the
// pictures go to the build folder.
TEST_F(Panel, OhneInfobereichHinweisInBeidenSprachen) {
    // The German text is also the key for the translation, so it has to match the table's entry
    // character for character.
    const std::string deutsch = "Kein Infobereich gefunden: Kalvero zeigt sein Panel darum als Fenster. "
                                "Wieder öffnen mit „kalvero kalvero://fenster“ oder mit einem Kürzel, das du "
                                "auf der Einstellungsseite „Tastenkürzel“ für „Kalvero öffnen“ festlegst.";
    for (const char* sprache : {"de", "en"}) {
        PanelStand st;
        st.optionen->setzeSprache(sprache);
        SoundPanel p(st.u);
        p.show();
        st.regie->meldeDauerHinweis(T(deutsch));
        // Several rounds, because handling one event can post the next, for instance when the
        // banner's height changes the layout around it.
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
        const QImage bild = rendere(p, QStringLiteral("panel-ohne-infobereich-%1").arg(sprache));
        EXPECT_EQ(bild.size(), p.size());
        // Both sides have to agree: the text equals the German one in German and differs in
        // English, which fails if the translation is missing.
        EXPECT_EQ(p.hinweisText().toStdString() == deutsch, std::string_view(sprache) == "de") << sprache;
        EXPECT_TRUE(p.hinweisText().contains(QStringLiteral("kalvero://fenster")));
    }
    SoundSprache::setzeAktuell("de");
}

// While the audio server is away the panel says so, in both languages; the
// line goes once the connection is back.
TEST_F(Panel, BannerSolangeDieVerbindungFehlt) {
    for (const char* sprache : {"de", "en"}) {
        PanelStand st;
        st.optionen->setzeSprache(sprache);
        SoundPanel p(st.u);
        p.show();
        EXPECT_FALSE(p.verbindungSichtbar());
        st.sim.setzeVerbunden(false);
        // The panel is already open when the connection drops; the stand has to run a little
        // before the controller has noticed and passed it on.
        st.laufe(0.5);
        ASSERT_TRUE(p.verbindungSichtbar()) << sprache;
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
        const QImage bild = rendere(p, QString("panel-%1-verbindung").arg(sprache));
        // The additional line must not make the panel grow; it has to find its room within the
        // fixed size.
        EXPECT_EQ(bild.size(), SoundPanel::groesseFuer(st.optionen->faktor()));
        st.sim.setzeVerbunden(true);
        st.laufe(0.5);
        EXPECT_FALSE(p.verbindungSichtbar()) << sprache;
    }
    SoundSprache::setzeAktuell("de");
}

// Saves profiles through the input field and deletes one through the menu. A new menu object is
// filled after the saves, since a menu shows the state at the time of filling.
TEST_F(Panel, ProfileSpeichernUndMenue) {
    PanelStand st;
    SoundPanel p(st.u);
    QMenu leer;
    p.profilMenue(leer);
    ASSERT_EQ(leer.actions().size(), 1);
    EXPECT_EQ(leer.actions()[0]->text(), "Noch keine Profile");
    // The placeholder is an ordinary entry and has to be disabled, so that it cannot be chosen
    // like a profile.
    EXPECT_FALSE(leer.actions()[0]->isEnabled());

    // Space, tab and no-break space together still count as an empty name. Nothing is saved and
    // the field keeps its text, whereas a successful save trims the name and clears the field.
    p.profilFeld()->setText(" \t\u00a0 ");
    p.profilSpeichern();
    EXPECT_TRUE(st.regie->speicher().profile.empty());
    EXPECT_EQ(p.profilFeld()->text(), " \t\u00a0 ");
    p.profilFeld()->setText("  Abend\t");
    p.profilSpeichern();
    p.profilFeld()->setText("Abend");
    p.profilSpeichern();
    // Saving under an existing name adds a second profile instead of overwriting the first.
    ASSERT_EQ(st.regie->speicher().profile.size(), 2u);
    EXPECT_EQ(st.regie->speicher().profile[0].name, "Abend");
    EXPECT_EQ(p.profilFeld()->text(), "");
    QMenu m;
    p.profilMenue(m);
    EXPECT_EQ(titel(m), (QStringList{"Abend", "Abend", "Profil löschen"}));
    // Entry 2 is the delete submenu, and its second entry belongs to the second \"Abend\". As the
    // names are equal, the deletion has to go by the profile and not by its name, or both would
    // disappear.
    m.actions()[2]->menu()->actions()[1]->trigger();
    ASSERT_EQ(st.regie->speicher().profile.size(), 1u);
    // Line breaks are not treated as margin: the leading space goes, the one in the middle and the
    // trailing newline stay.
    EXPECT_EQ(sOhneRandLeerzeichen(" a b\n"), "a b\n");
}

TEST_F(Panel, BereicheEinAusUndLeerHinweis) {
    PanelStand st;
    // The console comes from a hook that returns a widget belonging to the parent passed in; it is
    // set before the panel is built so that the section can be created.
    st.u.djPult = [](QWidget* e) { return new QWidget(e); };
    SoundPanel p(st.u);
    p.show();
    // Fresh: stage and master card; the DJ console from its hook.
    EXPECT_TRUE(p.bereiche().count("buehne"));
    EXPECT_TRUE(p.bereiche().count("kalveroDJ"));
    EXPECT_TRUE(p.bereiche().count("kalveroGesamt"));
    EXPECT_FALSE(p.bereiche().count("klang"));
    EXPECT_FALSE(p.leerHinweisSichtbar());

    QMenu m;
    p.bereichsMenue(m);
    EXPECT_EQ(titel(m), (QStringList{"Anzeigen", "Klangbühne (Programme)", "DJ-Pult", "Sound-Pads",
                                     "Gesamt-Equalizer", "Eingabe (Mikrofon)", "Klang-Anzeige"}));
    // Toggling the menu entry has to remove the section from the open panel at once.
    aktion(m, "DJ-Pult")->toggle();
    EXPECT_FALSE(p.bereiche().count("kalveroDJ"));
    for (const char* k : {"zeigeBuehne", "zeigePads", "zeigeGesamt"})
        st.vorgaben->setzeWahr(k, false);
    // With the console already gone, switching off the remaining three leaves no section, and that
    // is when the note about the empty panel appears.
    EXPECT_TRUE(p.bereiche().empty());
    EXPECT_TRUE(p.leerHinweisSichtbar());
    // This setting is written directly into the store, bypassing the menu. The panel has to listen
    // to the store, bring the section in and take the note away.
    st.vorgaben->setzeWahr("zeigeKlang", true);
    EXPECT_FALSE(p.leerHinweisSichtbar());
    EXPECT_TRUE(p.bereiche().count("klang"));
    // The sound card now sits in a visible panel, so it counts as a consumer without further
    // action.
    EXPECT_EQ(st.regie->visualZaehler(), 1);
}

TEST_F(Panel, RollenZuEinemBereich) {
    PanelStand st;
    for (int i = 0; i < 8; ++i)
        st.programm("org.example.P" + std::to_string(i));
    // Eight programs make the list long enough that the master card lies below the visible part;
    // with few entries the scroll position could rightly remain 0.
    st.laufe(1.5);
    SoundPanel p(st.u);
    p.show();
    // The layout has to be done before scrolling, since the target position is taken from where
    // the section lies.
    QApplication::processEvents();
    EXPECT_TRUE(p.rolleZu("kalveroGesamt"));
    EXPECT_GT(p.rolle()->verticalScrollBar()->value(), 0);
    st.vorgaben->setzeWahr("zeigeGesamt", false);
    // A section that is switched off and a name that does not exist are answered alike, with
    // false.
    EXPECT_FALSE(p.rolleZu("kalveroGesamt"));
    EXPECT_FALSE(p.rolleZu("kalveroLabor"));
}

TEST(PanelStartSchalter, NurDerErsteWirkt) {
    using Plan = std::vector<std::pair<double, QString>>;
    struct Fall {
        QStringList argumente;
        Plan plan;
    };
    // A fixed ranking decides, not the order of the arguments: \"--dj --pads\" leads to the pads
    // alone. \"--mischpultkarte\" by itself plans nothing but still takes the turn, so
    // \"--gesamt\" behind it has no effect. \"--dj\" first switches the console on at 1.0 and goes
    // to it at 1.6, and with \"--djaus\" it goes there at 1.0 without switching on. Arguments have
    // to match as a whole.
    const std::vector<Fall> faelle = {
        {{}, {}},
        {{"--gesamt"}, {{0.6, "kalveroGesamt"}}},
        {{"--mischpultkarte", "--gesamt"}, {}},
        {{"--mischpultkarte", "--mischpultdateien"}, {{1.0, "kalveroPlayer"}}},
        {{"--dj", "--pads"}, {{1.0, "kalveroPads"}}},
        {{"--dj"}, {{1.0, "pult:an"}, {1.6, "kalveroDJ"}}},
        {{"--djaus", "--dj"}, {{1.0, "kalveroDJ"}}},
        {{"--gesamtx", "-dj"}, {}},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(SoundPanel::startSchalterPlan(f.argumente), f.plan) << f.argumente.join(' ').toStdString();
}

// ---- screenshots ---------------------------------------------------------------------

// The showcase panel at both sizes in German and English, kept as PNG files
// under the build folder; each must be drawn and exactly the panel's size.
TEST_F(Panel, BildschirmfotosImSchaufenster) {
    for (const char* sprache : {"de", "en"})
        for (const char* groesse : {"normal", "gross"}) {
            // With true the stand brings programs of its own, which the assertion below confirms;
            // no program is registered by hand here.
            PanelStand st(true);
            st.optionen->setzeSprache(sprache);
            st.laufe(1.5);
            ASSERT_FALSE(st.regie->programme().empty());
            st.optionen->setzeGroesse(groesse);
            st.regie->gesamtSchalten(true);
            SoundPanel p(st.u);
            p.show();
            // Opens the card of the first program so that the picture shows it. at() throws if the
            // stage section is missing, while a section of another type is simply left closed.
            if (auto* karte = dynamic_cast<ProgrammeKarte*>(p.bereiche().at("buehne").data()))
                karte->waehle(st.regie->programme().front().id);
            st.regie->meldeHinweis(T("Kalvero arbeitet wieder."));
            for (int i = 0; i < 4; ++i)
                QApplication::processEvents();
            const QString name = QString("panel-%1-%2").arg(sprache, groesse);
            const QImage bild = rendere(p, name);
            EXPECT_EQ(bild.size(), SoundPanel::groesseFuer(st.optionen->faktor())) << name.toStdString();
            EXPECT_EQ(p.wegeText(), "") << name.toStdString();
            EXPECT_EQ(p.hinweisText(), sprache == std::string("en") ? "Kalvero is working again."
                                                                    : "Kalvero arbeitet wieder.");
            // More than a tenth of the area has to differ from the background, which an empty or
            // barely painted panel would not reach.
            EXPECT_GT(gezeichnetePixel(bild), bild.width() * bild.height() / 10) << name.toStdString();
            // Something is drawn in the header and in the footer.
            EXPECT_GT(gezeichnetePixel(bild, QColor(15, 20, 43), QRect(0, 0, bild.width(), 60)), 500);
            EXPECT_GT(
                gezeichnetePixel(bild, QColor(15, 20, 43), QRect(0, bild.height() - 40, bild.width(), 40)),
                200);
        }
    SoundSprache::setzeAktuell("de");
}

} // namespace

// ---- device knob, automation row ---------------------------------------------------

namespace {

TEST_F(Panel, GeraeteKnopfLiestUndSchreibtDieGeraetelautstaerke) {
    PanelStand st;
    st.sim.setzeLautstaerken("lautsprecher", AudioRichtung::ausgang, {0.5f});
    // The device list has to be read again after the simulated device was changed behind its back,
    // otherwise it would still work with the earlier state.
    st.regie->geraete().neuLesen();
    GeraeteKnopf k(st.regie->geraete(), "Ausgang", true, 50);
    // The knob does not touch the device before it is shown, so there is no value yet.
    EXPECT_FALSE(k.hat());
    k.show(); // reads at once
    EXPECT_TRUE(k.hat());
    // The device counts from 0 to 1 and the knob in percent, so 0.5 appears as 50 and the double
    // click on the knob writes 1.0 back.
    EXPECT_DOUBLE_EQ(k.wert(), 50.0);
    EXPECT_EQ(k.regler()->wertZeile(), "50 %");
    doppelklick(*k.regler(), k.regler()->scheibe().center()); // back to 100 %
    EXPECT_FLOAT_EQ(st.sim.lautstaerken("lautsprecher", AudioRichtung::ausgang)->at(0), 1.0f);
    // A change elsewhere shows within a second.
    st.sim.setzeLautstaerken("lautsprecher", AudioRichtung::ausgang, {0.25f});
    k.lesen();
    // The reading is triggered by hand here, so the test does not have to wait for the knob's own
    // timer.
    EXPECT_DOUBLE_EQ(k.wert(), 25.0);
    // Without a default device: the note, the last value kept.
    st.sim.ziehe("lautsprecher");
    st.sim.ziehe("boxen");
    st.zeit.abarbeiten();
    st.regie->geraete().neuLesen();
    k.lesen();
    EXPECT_FALSE(k.hat());
    // The last value stays at 25 instead of dropping to 0, as a lost device does not mean silence.
    EXPECT_DOUBLE_EQ(k.wert(), 25.0);
    EXPECT_EQ(k.sizeHint(), QSize(70, 50));
}

TEST_F(Panel, AutomatikZeileSchaltetDenMerker) {
    PanelStand st;
    // The flag is on from the start, so the test switches off first; switching on first would pass
    // without any effect.
    EXPECT_TRUE(st.regie->speicher().autoUmschalten);
    AutomatikZeile z(*st.regie);
    z.schalte(false);
    EXPECT_FALSE(st.regie->speicher().autoUmschalten);
    z.schalte(true);
    EXPECT_TRUE(st.regie->speicher().autoUmschalten);
}

// ---- application picker ------------------------------------------------------------

TEST_F(Panel, ProgrammAuswahlSuchtMarkiertUndReichtWeiter) {
    PanelStand st;
    // The process number in the folder's name keeps test runs that happen at the same time from
    // deleting each other's files.
    const auto ordner = std::filesystem::temp_directory_path() / ("auswahl-" + std::to_string(::getpid()));
    std::filesystem::create_directories(ordner);
    const auto player = ordner / "org.example.Player.desktop";
    // The stream is a temporary and is closed at the end of the statement, so the file is complete
    // on disk before anything reads it.
    std::ofstream(player) << "[Desktop Entry]\nType=Application\nName=Player\nExec=/bin/false\n";
    std::ofstream(ordner / "kaputt.desktop") << "nichts\n";
    const std::vector<SInstalliertesProgramm> liste = {{"org.example.Editor", "Editor", "/x/e.desktop"},
                                                       {"org.example.Player", "Player", player.string()}};
    std::vector<std::string> gewaehlt;
    int geschlossen = 0;
    // The two callbacks report a choice and the wish to close. The third function delivers the
    // list and holds its own copy, because it is called on a worker.
    ProgrammAuswahl a(
        *st.regie, [&](const SInstalliertesProgramm& p) { gewaehlt.push_back(p.id); }, [&] { ++geschlossen; },
        [liste] { return liste; });
    // Typed while the scan is still running: the filter has to apply to the list when it arrives.
    // Blanks around the term and upper or lower case make no difference, so this finds \"Player\".
    a.suchfeld()->setText("  PLAY ");
    // The scan runs on a worker; its result arrives through the event loop.
    for (int i = 0; i < 5000 && a.laedt(); ++i) {
        // The number of rounds is limited, so a scan that does not finish fails at the assertion
        // below instead of blocking the run.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ASSERT_FALSE(a.laedt());
    ASSERT_EQ(a.gefiltert().size(), 1u);
    EXPECT_FALSE(a.markiert("org.example.Player"));
    // The mark is looked up in the controller at the time of asking: it appears as soon as the
    // program has been added, without a new scan.
    st.regie->programmHinzufuegen(player.string());
    EXPECT_TRUE(a.markiert("org.example.Player"));
    a.waehle(a.gefiltert()[0]);
    a.waehle(a.gefiltert()[0]);
    // Choosing the same program twice reports it twice; the picker neither filters repeats nor
    // closes by itself.
    EXPECT_EQ(gewaehlt.size(), 2u);
    // A term of nothing but blanks counts as no filter and brings back the full list.
    a.suchfeld()->setText(" \t");
    EXPECT_EQ(a.gefiltert().size(), 2u);
    a.suchfeld()->setText("xyz");
    EXPECT_TRUE(a.gefiltert().empty());
    gewaehlt.clear();
    a.dateienGewaehlt({QString::fromStdString((ordner / "kaputt.desktop").string()),
                       QString::fromStdString(player.string())});
    // The broken file comes first in the list and is dropped; it must not stop the valid one
    // behind it from being reported.
    EXPECT_EQ(gewaehlt, std::vector<std::string>{"org.example.Player"});
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers the event before it returns, so the event may live on the stack and the
    // result can be checked at once.
    QApplication::sendEvent(&a, &enter);
    EXPECT_EQ(geschlossen, 1);
    std::filesystem::remove_all(ordner);
}

TEST_F(Panel, PlusKnopfWaechstUnterDemZeiger) {
    int geklickt = 0;
    ProgrammPlusKnopf k([&] { ++geklickt; });
    k.resize(k.sizeHint());
    QEnterEvent rein(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&k, &rein);
    EXPECT_TRUE(k.darueber());
    EXPECT_DOUBLE_EQ(k.skala(), 1.0);
    klick(k, QPointF(k.width() / 2.0, k.height() / 2.0));
    EXPECT_EQ(geklickt, 1);
    QEvent raus(QEvent::Leave);
    QApplication::sendEvent(&k, &raus);
    EXPECT_FALSE(k.darueber());
    EXPECT_DOUBLE_EQ(k.skala(), 0.0);
    // Rendered after the pointer has left, so this is the button at its resting size.
    const QImage bild = rendere(k, "programm-plus");
    EXPECT_GT(gezeichnetePixel(bild), 200);
}

} // namespace

namespace {
TEST_F(Panel, GemeinsameUmgebungFuerDieShell) {
    // Checks the one shared set of surroundings that the program itself uses, where the other
    // tests build their own through the stand.
    SPanelUmgebung& u = SPanelUmgebung::gemeinsam();
    EXPECT_EQ(u.regie, &VozurOrude::gemeinsam());
    EXPECT_NE(u.optionen, nullptr);
    EXPECT_NE(u.vorgaben, nullptr);
    EXPECT_TRUE(u.katalog);
    // The function returns a plain pointer without a parent, so the caller owns the panel and has
    // to delete it.
    std::unique_ptr<QWidget> p(SoundPanel::bauen());
    EXPECT_EQ(p->size(), SoundPanel::groesseFuer(u.optionen->faktor()));
}
} // namespace

namespace {
TEST_F(Panel, ProgrammlisteNimmtAusDerAuswahlAuf) {
    PanelStand st;
    const auto ordner = std::filesystem::temp_directory_path() / ("liste-" + std::to_string(::getpid()));
    std::filesystem::create_directories(ordner);
    const auto player = ordner / "org.example.Ruhend.desktop";
    std::ofstream(player) << "[Desktop Entry]\nType=Application\nName=Ruhend\nExec=/bin/false\n";
    ProgrammeKarte k(st.u);
    k.resize(540, 400);
    k.show();
    EXPECT_TRUE(k.ids().empty());
    k.auswahlZeigen();
    ASSERT_NE(k.auswahl(), nullptr);
    auto auswahl = alle<ProgrammAuswahl>(*k.auswahl());
    ASSERT_EQ(auswahl.size(), 1u);
    // Chooses directly at the picker inside the opened window, which runs the same path as a
    // click: add the program, then select it in the list.
    auswahl[0]->waehle({"org.example.Ruhend", "Ruhend", player.string()});
    // A favourite that does not run is listed and chosen.
    EXPECT_TRUE(st.regie->favorit("org.example.Ruhend"));
    EXPECT_EQ(k.ids(), std::vector<std::string>{"org.example.Ruhend"});
    EXPECT_EQ(k.gewaehlt(), "org.example.Ruhend");
    k.auswahl()->close();
    // Closing deletes the window through deleteLater, and that waits for the event loop. The
    // pending deletions are carried out here explicitly, so that the card's pointer to the window
    // is null afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(k.auswahl(), nullptr);
    std::filesystem::remove_all(ordner);
}
} // namespace

TEST_F(Panel, StilleBannerKnopfOeffnetDieHilfe) {
    PanelStand st;
    int geoeffnet = 0;
    // The hook is set before the panel is built, so the button finds it in either case, whether it
    // is read on building or on tapping.
    st.u.freigabeOeffnen = [&] { ++geoeffnet; };
    SoundPanel p(st.u);
    // Looked up by name as a plain widget and then cast, because the kit's classes have no
    // meta-object of their own that findChild could go by.
    auto* knopf = dynamic_cast<SKapsel*>(p.findChild<QWidget*>(QStringLiteral("freigabeHilfe")));
    ASSERT_NE(knopf, nullptr);
    knopf->tippe();
    EXPECT_EQ(geoeffnet, 1);
}

// The whole panel with a program's card open, in both languages: in English
// no drawn text is still a German key of the table.
TEST_F(Panel, GanzesPanelInBeidenSprachen) {
    for (const char* sprache : {"de", "en"}) {
        PanelStand st;
        st.optionen->setzeSprache(sprache);
        // Confirms that the option has really reached the translation; otherwise the search for
        // leftover German below would report the whole panel.
        ASSERT_EQ(SoundSprache::englisch(), std::string_view(sprache) == "en");
        st.programm("org.example.Player", "Player");
        st.regie->aendere("org.example.Player", [](SEinstellung& e) { e.lautstaerke = 0.5f; });
        st.laufe(1.5);
        SoundPanel p(st.u);
        p.show();
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        rendere(p, QStringLiteral("panel-ganz-%1").arg(sprache));
        QStringList texte = testhilfe::gezeichneteTexte(p);
        for (auto* karte : alle<ProgrammeKarte>(p)) {
            karte->waehle("org.example.Player");
            for (int i = 0; i < 3; ++i)
                QApplication::processEvents();
            // In the panel the card is limited by the scrolling area. It is brought to its full
            // size here, so that the parts further down are drawn and their texts collected too.
            karte->adjustSize();
            rendere(*karte, QStringLiteral("panel-programmkarte-%1").arg(sprache));
            texte << testhilfe::gezeichneteTexte(*karte);
        }
        EXPECT_FALSE(texte.isEmpty());
        if (std::string_view(sprache) == "en") {
            // Comparing the joined texts with an empty one, instead of asking for a count, puts
            // the leftover words themselves into the failure message.
            EXPECT_EQ(testhilfe::deutscheReste(texte).join(" | ").toStdString(), "");
        }
    }
    SoundSprache::setzeAktuell("de");
}

// A change of the interface language reaches the panel that is open at
// once, as it reaches the settings window: its frame builds it anew in the
// new language, scrolled where it was, and back again.
TEST_F(Panel, EinOffenesPanelWechseltDieSpracheSofort) {
    PanelStand st;
    st.optionen->setzeSprache("de");
    st.programm("org.example.Player", "Player");
    st.laufe(1.5);
    // The frame receives a function and not a finished panel, because it has to build another one
    // whenever the language changes.
    SPanelRahmen rahmen(*st.optionen, [&st] { return new SoundPanel(st.u); });
    rahmen.show();
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    SoundPanel* vorher = rahmen.panel();
    ASSERT_NE(vorher, nullptr);
    QScrollBar* leiste = vorher->rolle()->verticalScrollBar();
    // The content has to be long enough to be scrolled by 20, or the bar would limit the value and
    // the later comparison would prove nothing.
    ASSERT_GT(leiste->maximum(), 20);
    leiste->setValue(20);
    // Collected after scrolling, so the list is comparable with the one taken from the rebuilt
    // panel at the same position. The old panel's pointer is not used after this, as the switch
    // replaces the panel.
    const QStringList deutsch = testhilfe::gezeichneteTexte(*vorher);
    ASSERT_FALSE(deutsch.isEmpty());

    for (const char* sprache : {"en", "de"}) {
        st.optionen->setzeSprache(sprache);
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        // The replaced panel is removed by deferred deletion. Without carrying it out here the
        // count below could still find two panels.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SoundPanel* p = rahmen.panel();
        ASSERT_NE(p, nullptr) << sprache;
        int panels = 0;
        for (QWidget* w : rahmen.findChildren<QWidget*>())
            panels += dynamic_cast<SoundPanel*>(w) != nullptr;
        EXPECT_EQ(panels, 1) << sprache;
        // The frame has to be found again from a widget and lead to the new panel, not to the one
        // it replaced.
        EXPECT_EQ(SPanelRahmen::in(&rahmen)->panel(), p) << sprache;
        EXPECT_TRUE(p->isVisible()) << sprache;
        // The rebuilt panel starts a new scroll area, so the old position has to be carried over
        // and set once the content has its height.
        EXPECT_EQ(p->rolle()->verticalScrollBar()->value(), 20) << sprache;
        rendere(*p, QStringLiteral("panel-sprachwechsel-%1").arg(sprache));
        const QStringList texte = testhilfe::gezeichneteTexte(*p);
        if (std::string_view(sprache) == "en") {
            EXPECT_EQ(testhilfe::deutscheReste(texte).join(" | ").toStdString(), "");
            EXPECT_NE(texte, deutsch);
        } else {
            // Back in German the drawn texts must be identical to those from the start, so nothing
            // may be lost or left in English on the way.
            EXPECT_EQ(texte, deutsch);
        }
    }
    // The same language once more leaves the panel as it is.
    SoundPanel* jetzt = rahmen.panel();
    st.optionen->setzeSprache("de");
    QApplication::processEvents();
    // Comparing the pointers shows that no rebuild took place; setting the same language must not
    // discard the state of an open panel.
    EXPECT_EQ(rahmen.panel(), jetzt);
}

// A setting changed from outside (a remote command, a key, a rule) shows in
// the list row and in the open program card without a touch.
TEST_F(Panel, ProgrammkarteFolgtDerSteuerung) {
    PanelStand st;
    st.programm("org.example.Player", "Player");
    st.laufe(1.5);
    ProgrammeKarte karte(st.u);
    karte.resize(540, 700);
    karte.show();
    // Opens the program's card first, so that both the row and the open card have to follow the
    // changes below.
    karte.waehle("org.example.Player");
    EXPECT_EQ(testhilfe::veraltetePixel(karte), 0) << "offen";
    // The setting is changed at the controller and the card is not touched, repainted or told
    // about it by the test.
    st.regie->aendere("org.example.Player", [](SEinstellung& e) { e.stumm = true; });
    EXPECT_EQ(testhilfe::veraltetePixel(karte), 0) << "stumm";
    st.regie->aendere("org.example.Player", [](SEinstellung& e) {
        // Two values change in one step, and they are shown in different places.
        e.lautstaerke = 0.3f;
        e.bass = 6;
    });
    EXPECT_EQ(testhilfe::veraltetePixel(karte), 0) << "Lautstärke und Bass";
}

// Why a program is not processed shows in its row, in both languages, its
// status code kept; the row with the note still fits the card.
TEST_F(Panel, MeldungStehtInDerProgrammzeile) {
    for (const char* sprache : {"de", "en"}) {
        PanelStand st;
        st.optionen->setzeSprache(sprache);
        // The error has to be in place before the stand runs, since it is the attempt to set up
        // the route that must fail and leave the message behind.
        st.sim.setzeFehler(AudioFehler::Stufe::abgriff, -5);
        st.programm("org.example.Player", "Player");
        // Without a changed setting there would be no attempt to tap the program, and so no
        // message either.
        st.regie->aendere("org.example.Player", [](SEinstellung& e) { e.lautstaerke = 0.5f; });
        st.laufe(1.5);
        ASSERT_TRUE(st.regie->meldungen().count("org.example.Player"));
        ProgrammeKarte karte(st.u);
        karte.resize(540, 300);
        karte.show();
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        rendere(karte, QStringLiteral("panel-meldung-%1").arg(sprache));
        const QStringList texte = testhilfe::gezeichneteTexte(karte);
        const QString erwartet =
            std::string_view(sprache) == "en"
                ? "Tapping not possible (status -5) – the “Audio recording” permission may be missing"
                : "Abgriff nicht möglich (Status -5) – evtl. fehlt die Freigabe „Audioaufnahme“";
        // A long note is drawn in several pieces when it wraps. Joining the pieces and reducing
        // the blanks between them makes the full sentence findable wherever the lines break.
        EXPECT_TRUE(texte.join(" ").simplified().contains(erwartet)) << texte.join(" | ").toStdString();
        if (std::string_view(sprache) == "en") {
            EXPECT_EQ(testhilfe::deutscheReste(texte).join(" | ").toStdString(), "");
        }
    }
    SoundSprache::setzeAktuell("de");
}
