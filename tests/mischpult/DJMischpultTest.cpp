/*
 * Drives the DJ desk and the views built around it: the bare desk, the card that switches it on,
 * the enlarged view and the showcase root. Tests set plain lists, beat values or channels on
 * fakes, let the mix run for a given time, and read the widgets' texts, states and pictures. The
 * views hold references into those fakes, so the fakes have to outlive them, also where the desk
 * is handed on to another owner. The language is global and is put back after each test that sets
 * it.
 */
#include "main/mischpult/DJMischpult.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/mischpult/DJMischpultKarte.h"
#include "main/mischpult/Plattenteller.h"
#include "main/panel/KartenPfeil.h"
#include "main/panel/SChip.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SSchieber.h"
#include "main/panel/SZeichnung.h"
#include "tests/hilfe/FokusHilfe.h"
#include "tests/hilfe/TextHilfe.h"
#include "tests/mischpult/MischpultTestHilfe.h"

#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QGraphicsView>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <iterator>
#include <set>

namespace {

// Each pair is a process number and whether it plays; the number fills both leading fields of the
// process.
SProgramm prog(std::string id, std::string name, std::vector<std::pair<std::int32_t, bool>> prozesse,
               std::optional<std::string> symbol = std::nullopt) {
    SProgramm p{std::move(id), std::move(name), {}, std::nullopt, std::move(symbol)};
    for (auto [pid, spielt] : prozesse)
        p.prozesse.push_back(SProzess{static_cast<std::uint32_t>(pid), pid, "", spielt, false, {}});
    return p;
}

// The desk view on a binding with fakes, and the controller's lists as plain vectors.
struct Ansicht {
    // Declared before the desk, which is built on its mix, so that the desk is destroyed first.
    MixStand s;
    std::vector<SProgramm> sichtbar;
    std::vector<std::string> favoriten;
    std::vector<std::string> favoritGemacht;
    // Empty stands for a cancelled choice.
    std::optional<std::pair<std::string, std::string>> wahl;
    std::vector<std::string> gezeigt;
    std::unique_ptr<DJMischpult> pult;

    explicit Ansicht(bool demo = false) : s(demo) {
        testApp();
        DJMischpult::Quellen q;
        // The sources are asked on each call rather than copied, so a test may fill the lists
        // after the desk is built. They capture this, so the object must stay where it is.
        q.sichtbar = [this] { return sichtbar; };
        q.programme = [this] { return s.programme; };
        q.favorit = [this](const std::string& id) {
            return std::find(favoriten.begin(), favoriten.end(), id) != favoriten.end();
        };
        q.favoritMachen = [this](const std::string& id, const std::string&) { favoritGemacht.push_back(id); };
        q.programmWaehlen = [this](QWidget*) { return wahl; };
        q.dateiZeigen = [this](const std::string& pfad) { gezeigt.push_back(pfad); };
        pult = std::make_unique<DJMischpult>(*s.mix, q);
        // 560 is also the width the enlarged view divides by when it works out its scale.
        pult->setFixedWidth(560);
        pult->adjustSize();
    }
};

TEST(DJMischpult, BeideKanaeleLeer) {
    Ansicht a;
    // The desk itself is not shown here, so plain isVisible() would be false for everything;
    // isVisibleTo() asks only about the way up to the desk.
    EXPECT_FALSE(a.pult->zuruecksetzenKnopf()->isVisibleTo(a.pult.get()));
    for (SMixKanal k : SMixKanaele::alle) {
        EXPECT_EQ(a.pult->tempoText(k)->text(), "—");
        EXPECT_FALSE(a.pult->lautstaerkeBalken(k)->isVisibleTo(a.pult.get()));
        EXPECT_EQ(a.pult->teller(k)->dreher().ziel(), 0);
    }
    EXPECT_FALSE(a.pult->startKnopf()->isEnabled());
    EXPECT_FALSE(a.pult->aufnahmeKnopf()->isEnabled());
    EXPECT_EQ(a.pult->statusZeile()->text(), "Überblend-Regler");
    EXPECT_EQ(Plattenteller::deckkraft(0.2), 0.45 + 0.55 * 0.2);
    rendere(*a.pult, "mischpult-leer");
}

TEST(DJMischpult, TempoZeilen) {
    struct Fall {
        bool belegt;
        double bpm, sicher;
        QString text;
        QColor punkt;
    };
    // The sample colours come from the function itself, so shades may change as long as a sure
    // beat stays distinct from an unsure one and from none.
    const QColor gruen = DJMischpult::tempoZeile(true, 120, 1).punkt;
    const QColor gelb = DJMischpult::tempoZeile(true, 120, 0.1).punkt;
    const QColor grau = DJMischpult::tempoZeile(false, 0, 0).punkt;
    EXPECT_NE(gruen, gelb);
    EXPECT_NE(gruen, grau);
    // A confidence of 0.5 is already enough, 0.49 is not. A tempo of 0 counts as no beat however
    // high the confidence, and a free channel shows a dash even with a tempo. 127.6 rounds to 128.
    for (const Fall& f :
         {Fall{false, 127.6, 0.9, "—", grau}, Fall{true, 127.6, 0.5, "128 BPM", gruen},
          Fall{true, 120, 0.49, "Takt unsicher", gelb}, Fall{true, 0, 0.9, "kein Takt", grau}}) {
        const auto z = DJMischpult::tempoZeile(f.belegt, f.bpm, f.sicher);
        EXPECT_EQ(z.text, f.text);
        EXPECT_EQ(z.punkt, f.punkt) << f.text.toStdString();
    }
}

TEST(DJMischpult, KanalMitUnsicheremUndSicheremTakt) {
    Ansicht a;
    a.s.programme = {prog("org.musik", "Musik", {{10, true}}, "music.note")};
    a.s.mix->waehle(SMixKanal::a, "org.musik");
    // The mix takes an id without a program behind it, and the channel then counts as taken.
    a.s.mix->waehle(SMixKanal::b, "gibt.es.nicht");
    a.s.takt[0] = {127.6, 0.5, 0.1, true};
    a.s.takt[1] = {120, 0.49, 0.1, true};
    // The beats were set in the fake after the channels were chosen; a short run lets the desk
    // pick them up.
    a.s.laufe(0.05);
    EXPECT_EQ(a.pult->tempoText(SMixKanal::a)->text(), "128 BPM");
    // A beat is a quarter turn, which makes 1.5 degrees per second for each BPM, here 191.4.
    EXPECT_DOUBLE_EQ(a.pult->teller(SMixKanal::a)->dreher().ziel(), 1.5 * 127.6);
    EXPECT_EQ(a.pult->tempoText(SMixKanal::b)->text(), "Takt unsicher");
    // Not playing and not resolved: the turntable stands.
    EXPECT_EQ(a.pult->teller(SMixKanal::b)->dreher().ziel(), 0);
    // B holds an id that resolves to nothing: the label asks for a program, the bar is there.
    EXPECT_TRUE(a.pult->lautstaerkeBalken(SMixKanal::b)->isVisibleTo(a.pult.get()));
    EXPECT_TRUE(a.pult->zuruecksetzenKnopf()->isVisibleTo(a.pult.get()));
    // Two taken channels are enough to start, even though B resolves to nothing.
    EXPECT_TRUE(a.pult->startKnopf()->isEnabled());
    QMenu m;
    a.pult->menueBauen(SMixKanal::a, m);
    EXPECT_EQ(m.actions().first()->text(), "— leer —");
}

TEST(DJMischpult, WaehlbarOrdnetSpielendeZuerstOhneGrossKlein) {
    Ansicht a;
    // Both lists are merged: alpha is in both but appears once, and "nichts" drops out as it has
    // no process. The playing alpha and Beta come before Ceres and zeta; by plain byte order Beta
    // would precede alpha.
    a.sichtbar = {prog("b", "Beta", {{1, true}}), prog("z", "zeta", {{2, false}}),
                  prog("a", "alpha", {{3, true}})};
    a.s.programme = {prog("c", "Ceres", {{4, false}}), prog("a", "alpha", {{3, true}}),
                     prog("n", "nichts", {})};
    std::vector<std::string> ids;
    for (const auto& p : a.pult->waehlbar())
        ids.push_back(p.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c", "z"}));
}

TEST(DJMischpult, MenueBietetTeileEinesProgramms) {
    Ansicht a;
    // Parts are numbered by ascending process number, not in the order given: 100 is the first,
    // 200 the second, 300 the third. The silent first part is not listed, yet it still counts, so
    // 300 is "Ton 3". Musik has a single process and gets no sub-entries.
    a.sichtbar = {prog("web", "Web", {{300, true}, {100, false}, {200, true}}),
                  prog("musik", "Musik", {{5, true}})};
    QMenu m;
    a.pult->menueBauen(SMixKanal::b, m);
    QStringList texte;
    for (auto* act : m.actions())
        if (!act->isSeparator()) texte << act->text();
    EXPECT_EQ(texte, (QStringList{"— leer —", "Musik  ♪", "Web  ♪", "      ↳ Web – Ton 2  ♪",
                                  "      ↳ Web – Ton 3  ♪", "Andere App wählen …"}));
    // Choosing the second part puts it on B.
    for (auto* act : m.actions())
        if (act->text().contains("Ton 3")) act->trigger();
    // A part is stored as the program's id, a hash sign and the process number.
    EXPECT_EQ(a.s.mix->kanal[1], "web#300");
    for (auto* act : m.actions())
        if (act->text() == "— leer —") act->trigger();
    EXPECT_FALSE(a.s.mix->kanal[1]);
}

TEST(DJMischpult, EigeneAppWaehlen) {
    Ansicht a;
    a.pult->eigeneAppWaehlen(SMixKanal::a); // cancelled
    EXPECT_FALSE(a.s.mix->kanal[0]);
    // The choice is the program's id and the path of its desktop file; the id goes on the channel.
    a.wahl = std::make_pair(std::string("org.neu"), std::string("/x/org.neu.desktop"));
    a.pult->eigeneAppWaehlen(SMixKanal::a);
    EXPECT_EQ(a.s.mix->kanal[0], "org.neu");
    EXPECT_EQ(a.favoritGemacht, (std::vector<std::string>{"org.neu"}));
    // Already a favourite: left as it is.
    a.favoriten = {"org.alt"};
    a.wahl = std::make_pair(std::string("org.alt"), std::string("/x/org.alt.desktop"));
    a.pult->eigeneAppWaehlen(SMixKanal::b);
    EXPECT_EQ(a.s.mix->kanal[1], "org.alt");
    EXPECT_EQ(a.favoritGemacht.size(), 1u);
}

TEST(DJMischpult, StatusTexte) {
    struct Fall {
        SMixStatus s;
        std::int64_t phase;
        bool gleicht;
        QString text;
    };
    // The percentage is rounded, so 0.005 shows 1 and 0.004 shows 0. Phase 0 leaves out the stage.
    // The flag for matching tempo decides the text only between the last two rows, where the mix
    // is quiet.
    for (const Fall& f : {Fall{SMixStatus::laeuft(0.005), 0, false, "Übergang läuft 1 %"},
                          Fall{SMixStatus::laeuft(0.004), 0, false, "Übergang läuft 0 %"},
                          Fall{SMixStatus::laeuft(1.0), 0, false, "Übergang läuft 100 %"},
                          Fall{SMixStatus::laeuft(0.42), 2, false, "Übergang läuft 42 % · Stufe 2/3"},
                          Fall{SMixStatus::laeuft(0.9), 3, false, "Übergang läuft 90 % · Stufe 3/3"},
                          Fall{SMixStatus::wartet(0.3), 0, false, "wartet auf den Schlag …"},
                          Fall{SMixStatus::auslauf(), 0, false, "Übergang endet …"},
                          Fall{SMixStatus::ruhig(), 0, true, "Tempo und Schläge werden angeglichen …"},
                          Fall{SMixStatus::ruhig(), 0, false, "Überblend-Regler"}})
        EXPECT_EQ(DJMischpult::statusText(f.s, f.phase, f.gleicht), f.text);
    // Minutes are not folded into hours: 3725 seconds are 62 * 60 + 5.
    EXPECT_EQ(DJMischpult::aufnahmeZeit(3725), "62:05");
    EXPECT_EQ(DJMischpult::aufnahmeZeit(0), "0:00");
}

TEST(DJMischpult, StimmenArtZeigtDenAblauf) {
    Ansicht a;
    a.s.beide();
    EXPECT_TRUE(a.pult->laengenZeile()->isVisibleTo(a.pult.get()));
    EXPECT_FALSE(a.pult->planText()->isVisibleTo(a.pult.get()));
    // Locked without the AI, still selectable.
    EXPECT_TRUE(a.pult->gesperrt(SMixArt::stimmen));
    EXPECT_TRUE(a.pult->artChip(SMixArt::stimmen)->toolTip().endsWith(" (ohne KI-Modul nicht möglich)"));
    EXPECT_FALSE(a.pult->artChip(SMixArt::filter)->toolTip().contains("ohne KI"));
    // The lock shows in the tooltip only; choosing still works and swaps the row of lengths for
    // the text of the plan.
    a.pult->setzeArt(SMixArt::stimmen);
    EXPECT_TRUE(a.pult->artChip(SMixArt::stimmen)->gewaehlt());
    EXPECT_FALSE(a.pult->laengenZeile()->isVisibleTo(a.pult.get()));
    EXPECT_TRUE(a.pult->planText()->isVisibleTo(a.pult.get()));
    EXPECT_EQ(a.pult->schlaege(), 16);
    a.s.ki = true;
    // The AI's arrival is noticed on the next refresh, and the kind chosen while it was locked
    // stays chosen.
    a.pult->aktualisieren();
    EXPECT_FALSE(a.pult->gesperrt(SMixArt::stimmen));
    EXPECT_TRUE(a.pult->artChip(SMixArt::stimmen)->gewaehlt());
}

TEST(DJMischpult, StartAbbrechenUndRegler) {
    Ansicht a;
    a.s.mix->waehle(SMixKanal::a, "x");
    // One channel is enough to record but not for a transition.
    EXPECT_FALSE(a.pult->startKnopf()->isEnabled());
    EXPECT_TRUE(a.pult->aufnahmeKnopf()->isEnabled());
    a.s.mix->waehle(SMixKanal::b, "y");
    // The length in beats has no effect without a sure beat; the fallback counts in seconds, so 3
    // of its 6 seconds give the 50 % below.
    a.pult->setzeSchlaege(4);
    a.pult->startKnopf()->tippe(); // no sure beat: the fallback crossfade runs
    EXPECT_EQ(a.pult->startKnopf()->text(), "Abbrechen");
    EXPECT_FALSE(a.pult->crossfader()->isEnabled());
    EXPECT_EQ(a.pult->meldungZeile()->text(),
              "Kein sicherer Takt erkannt – einfaches Überblenden über 6 Sekunden.");
    EXPECT_TRUE(a.pult->meldungZeile()->isVisibleTo(a.pult.get()));
    a.s.laufe(3);
    EXPECT_EQ(a.pult->statusZeile()->text(), "Übergang läuft 50 %");
    rendere(*a.pult, "mischpult-uebergang");
    a.pult->startKnopf()->tippe();
    // Leaves the cancelled transition a good second to fade out before the desk must be back at
    // rest.
    a.s.laufe(1.05);
    EXPECT_EQ(a.pult->startKnopf()->text(), "Übergang starten");
    EXPECT_TRUE(a.pult->crossfader()->isEnabled());
}

TEST(DJMischpult, AufnahmeZeile) {
    Ansicht a;
    a.s.mix->waehle(SMixKanal::a, "x");
    a.pult->aufnahmeKnopf()->tippe();
    ASSERT_TRUE(a.s.mix->aufnahmeLaeuft());
    EXPECT_EQ(a.pult->aufnahmeKnopf()->text(), "Aufnahme beenden");
    // The button to show the file stays away while recording, even though a recording exists, and
    // appears once it has ended.
    EXPECT_FALSE(a.pult->zeigenKnopf()->isVisibleTo(a.pult.get()));
    a.pult->aufnahmeKnopf()->tippe();
    EXPECT_EQ(a.pult->aufnahmeKnopf()->text(), "Mix aufnehmen");
    ASSERT_TRUE(a.pult->zeigenKnopf()->isVisibleTo(a.pult.get()));
    a.pult->zeigenKnopf()->tippe();
    // The desk passes on the path of the last recording unchanged.
    EXPECT_EQ(a.gezeigt, (std::vector<std::string>{*a.s.mix->letzteAufnahme()}));
}

TEST(DJMischpult, SchaustueckBild) {
    Ansicht a(true);
    a.s.programme = {prog("demo.musik", "Musik", {{1, true}}, "music.note"),
                     prog("demo.browser", "Browser", {{2, true}}, "globe")};
    a.s.mix->demoEinrichten();
    a.s.mix->aufnahmeStarten();
    EXPECT_EQ(a.pult->tempoText(SMixKanal::a)->text(), "124 BPM");
    EXPECT_EQ(a.pult->statusZeile()->text(), "Übergang läuft 45 %");
    // Turns the platter by hand, as no event loop runs the animation here; otherwise the picture
    // would show it at its starting angle.
    for (int i = 0; i < 20; ++i)
        a.pult->teller(SMixKanal::a)->dreher().schritt();
    const QImage bild = rendere(*a.pult, "mischpult-schaustueck");
    EXPECT_EQ(bild.width(), 560);
    a.s.mix->aufnahmeStoppen();
}

TEST(Plattenteller, AnlaufAuslaufUndDeckkraft) {
    testApp();
    SPlattenDreher d(nullptr, false);
    struct Ziel {
        bool spielt;
        double bpm, ziel;
    };
    // The speed is 1.5 times the tempo up to and including 200 BPM, giving 300. Above that, or
    // without a tempo, a playing channel turns at a fixed 200.
    for (const Ziel z : {Ziel{true, 60, 90}, Ziel{true, 200, 300}, Ziel{true, 201, 200}, Ziel{true, 0, 200},
                         Ziel{false, 120, 0}})
        EXPECT_EQ(SPlattenDreher::zielFuer(z.spielt, z.bpm), z.ziel);
    d.setzeZiel(true, 120);
    // A step closes a tenth of the gap to 180. After 21 steps 0.9^21, about 0.109, of it is left,
    // and after 22 about 0.098, so the 90 % mark falls exactly between them.
    for (int i = 0; i < 21; ++i)
        d.schritt();
    EXPECT_LT(d.tempo(), 0.9 * 180);
    d.schritt();
    EXPECT_GE(d.tempo(), 0.9 * 180);
    for (int i = 0; i < 200; ++i) {
        d.schritt();
        EXPECT_LE(d.tempo(), 180);
    }
    d.setzeZiel(false, 120);
    int schritte = 0;
    // The bound keeps the test from hanging if the platter never came to rest.
    while (d.tempo() > 0 && schritte < 1000) {
        d.schritt();
        ++schritte;
    }
    // From 180 °/s a tenth per step runs down below 0.5 °/s in about 56 steps (1.9 s).
    EXPECT_NEAR(schritte, 56, 2);
    // At rest a further step must not move the angle, which also has to stay within one turn.
    const double halt = d.winkel();
    d.schritt();
    EXPECT_EQ(d.winkel(), halt);
    EXPECT_GE(halt, 0);
    EXPECT_LT(halt, 360);
    struct Deck {
        double v, d;
    };
    // Levels outside 0 to 1 are clamped, and NaN gives the lowest opacity rather than spreading
    // into the painting.
    for (const Deck x : {Deck{0, 0.45}, Deck{1, 1}, Deck{3, 1}, Deck{-1, 0.45}, Deck{std::nan(""), 0.45}})
        EXPECT_DOUBLE_EQ(Plattenteller::deckkraft(x.v), x.d);
}

TEST(Plattenteller, Bild) {
    testApp();
    Plattenteller mit(sSymbolBild("music.note", 32, Qt::white), true, 120, 1, nullptr, false);
    Plattenteller ohne({}, false, 0, 0.2, nullptr, false);
    const QImage a = rendere(mit, "plattenteller-mit-symbol");
    const QImage b = rendere(ohne, "plattenteller-ohne-symbol");
    EXPECT_EQ(a.size(), QSize(64, 64));
    EXPECT_NE(a, b);
}

// --- Card, large view, showcase root.

struct Karte {
    bool zu = false;
    bool an = false;
    int auslagern = 0;
    // The card's desk works on the mix and lists in here, so this has to live until the card is
    // deleted; the destructor's body runs before the members go.
    Ansicht a;
    DJMischpultKarte* karte;
    Karte() {
        DJMischpultKarte::Umgebung u;
        // Bound to the field itself, so a test sets zu directly and then refreshes the card.
        u.zu = SBindung<bool>::auf(zu);
        u.pultAn = [this] { return an; };
        u.pultSchalten = [this](bool x) { an = x; };
        u.auslagern = [this] { ++auslagern; };
        // The card takes over the desk. From here on a.pult is empty and the desk is reached
        // through the card.
        karte = new DJMischpultKarte(u, a.pult.release());
        karte->setFixedWidth(596);
        karte->adjustSize();
    }
    // Does nothing once a test has handed the card on and set the pointer to null.
    ~Karte() { delete karte; }
};

TEST(DJMischpultKarte, PultAusDimmtUndSperrt) {
    Karte k;
    auto* wirkung = static_cast<QGraphicsOpacityEffect*>(k.karte->pult()->graphicsEffect());
    EXPECT_DOUBLE_EQ(wirkung->opacity(), 0.42);
    // Clicks pass through the dimmed desk, so it cannot be worked while it is off.
    EXPECT_TRUE(k.karte->pult()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(k.karte->einschaltKnopf()->isVisibleTo(k.karte));
    zeige(*k.karte, "mischpultkarte-aus");
    // Pressing goes through pultSchalten, and the card refreshes itself; the test does not call
    // aktualisieren() for it.
    k.karte->einschaltKnopf()->tippe();
    EXPECT_TRUE(k.an);
    EXPECT_DOUBLE_EQ(wirkung->opacity(), 1.0);
    EXPECT_FALSE(k.karte->pult()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(k.karte->einschaltKnopf()->isVisibleTo(k.karte));
    rendere(*k.karte, "mischpultkarte-an");
}

TEST(DJMischpultKarte, EingeklapptNurKopf) {
    // Folding wins over the power state: the button to switch on, otherwise shown while the desk
    // is off, disappears too.
    for (bool an : {false, true}) {
        Karte k;
        k.an = an;
        k.zu = true;
        k.karte->aktualisieren();
        EXPECT_FALSE(k.karte->pult()->isVisibleTo(k.karte));
        EXPECT_FALSE(k.karte->einschaltKnopf()->isVisibleTo(k.karte));
    }
}

TEST(DJMischpultGross, Skala) {
    struct Fall {
        double breite, skala;
    };
    // The scale is the width less 40, divided by 560, held between 1 and 2.4. 800 gives 760 / 560,
    // 300 would fall below 1, and 1384 reaches the upper limit exactly with 1344 / 560.
    for (const Fall f :
         {Fall{800, 760.0 / 560}, Fall{600, 1}, Fall{300, 1}, Fall{2000, 2.4}, Fall{1384, 2.4}})
        EXPECT_DOUBLE_EQ(DJMischpultGross::skala(f.breite), f.skala) << f.breite;
    Ansicht a(true);
    a.s.mix->demoEinrichten();
    DJMischpultGross gross(a.pult.release());
    gross.resize(1120, 780);
    gross.show();
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(gross.skala(), 1080.0 / 560);
    rendere(gross, "mischpult-gross");
}

TEST(DJMischpultFoto, ImmerSechshundertVierzigBreit) {
    Karte k;
    k.an = true;
    k.karte->aktualisieren();
    // Lifts the fixed width set by the helper, so that the width found below is the showcase's
    // doing.
    k.karte->setMinimumWidth(0);
    k.karte->setMaximumWidth(QWIDGETSIZE_MAX);
    DJMischpultFoto foto(k.karte);
    // The showcase owns the card now; without this the helper would delete it a second time.
    k.karte = nullptr;
    foto.adjustSize();
    EXPECT_EQ(foto.width(), 640);
    EXPECT_EQ(foto.karte()->width(), 596);
    zeige(foto, "mischpult-foto");
}

// The desk window with the desk on and both channels taken, shown and
// active, closing on Escape and Ctrl+W as the program's secondary windows do.
struct TastaturFenster {
    // Declared before the window, so the window and its desk are destroyed while the mix they use
    // still exists.
    Karte k;
    std::unique_ptr<DJMischpultFoto> foto;
    TastaturFenster() {
        k.an = true;
        k.a.s.mix->waehle(SMixKanal::a, "x");
        k.a.s.mix->waehle(SMixKanal::b, "y");
        k.karte->aktualisieren();
        k.karte->setMinimumWidth(0);
        k.karte->setMaximumWidth(QWIDGETSIZE_MAX);
        foto = std::make_unique<DJMischpultFoto>(k.karte);
        k.karte = nullptr;
        // Installs the closing keys, on which the Escape and Ctrl+W checks depend.
        sSchliesstMitTasten(foto.get());
        foto->adjustSize();
        foto->show();
        foto->activateWindow();
    }
    DJMischpult& pult() const { return *foto->karte()->pult(); }
};

// One round of Tab reaches every control that can be worked, channel A
// before B, then the crossfader, the kinds, the lengths, start and
// recording; each shows a ring while it has the focus. In both languages,
// and still in order after the AI models came and the desk built its vocal
// kind anew.
TEST(DJMischpultFoto, TabErreichtJedesBedienelement) {
    for (const char* sprache : {"de", "en"}) {
        SCOPED_TRACE(sprache);
        SoundSprache::setzeAktuell(sprache);
        // Built after the language is set and anew for each one, so the whole desk is made with
        // that language's texts.
        TastaturFenster t;
        // Focus and key handling need an active window; without one the round below would tell
        // nothing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(t.foto.get()));
        for (bool ki : {false, true}) {
            t.k.a.s.ki = ki;
            t.pult().aktualisieren();
            // A control new in a shown layout shows once the events ran.
            QApplication::processEvents();
            const auto elemente = testhilfe::bedienelemente(*t.foto, [](QWidget* w) {
                return dynamic_cast<SSchieber*>(w) || dynamic_cast<SChip*>(w) ||
                       dynamic_cast<KartenPfeil*>(w);
            });
            // Guards against an empty search, with which the checks below would pass without
            // testing anything.
            ASSERT_GT(elemente.size(), 10u);
            t.foto->setFocus();
            // The limit leaves some slack above the number of controls, so a focus chain that
            // never closes ends the walk instead of hanging it.
            const auto runde = testhilfe::tabRunde(Qt::NoModifier, elemente.size() + 20);
            EXPECT_TRUE(runde.rund);
            // A control that was not reached gets the position past the end, which is not smaller
            // than any other and so fails the comparison with its successor.
            const auto stelle = [&](QWidget* w) {
                return std::find(runde.folge.begin(), runde.folge.end(), w) - runde.folge.begin();
            };
            DJMischpult& p = t.pult();
            const QWidget* reihe[] = {p.menueKnopf(SMixKanal::a),
                                      p.menueKnopf(SMixKanal::b),
                                      p.crossfader(),
                                      p.artChip(SMixArt::ueberblenden),
                                      p.artChip(SMixArt::stimmen),
                                      p.startKnopf(),
                                      p.aufnahmeKnopf()};
            for (std::size_t i = 1; i < std::size(reihe); ++i)
                EXPECT_LT(stelle(const_cast<QWidget*>(reihe[i - 1])), stelle(const_cast<QWidget*>(reihe[i])))
                    << i << (ki ? " with the AI models" : "");
            t.foto->setFocus();
            testhilfe::erwarteErreichtMitRing(elemente, runde);
        }
        // The focus is set as if by Tab, so that the saved picture shows the ring.
        t.pult().startKnopf()->setFocus(Qt::TabFocusReason);
        zeige(*t.foto, QString("mischpult-fokus-%1").arg(sprache));
    }
    // The language is shared by the whole process and would carry over into the tests that follow.
    SoundSprache::setzeAktuell("system");
}

// With the focus the keys work the desk as clicks do, through the desk's
// own operations; a chip keeps the focus when the desk builds it anew, and
// Escape and Ctrl+W reach the window past a focused control.
TEST(DJMischpultFoto, TastenBedienenDasPult) {
    TastaturFenster t;
    ASSERT_TRUE(QTest::qWaitForWindowActive(t.foto.get()));
    DJMischpult& p = t.pult();
    auto& mix = *t.k.a.s.mix;

    p.crossfader()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(p.crossfader(), Qt::Key_End);
    EXPECT_DOUBLE_EQ(mix.ausgabe().crossfader, 1.0);
    QTest::keyClick(p.crossfader(), Qt::Key_Left);
    // One arrow press moves the crossfader by a hundredth.
    EXPECT_NEAR(mix.ausgabe().crossfader, 0.99, 1e-9);

    p.artChip(SMixArt::stimmen)->setFocus(Qt::TabFocusReason);
    // The refresh builds the vocal chip anew, so it is fetched again from the desk afterwards; a
    // pointer kept from before would be stale.
    t.k.a.s.ki = true;
    p.aktualisieren();
    ASSERT_TRUE(p.artChip(SMixArt::stimmen)->hasFocus());
    QTest::keyClick(p.artChip(SMixArt::stimmen), Qt::Key_Space);
    EXPECT_EQ(p.art(), SMixArt::stimmen);

    p.artChip(SMixArt::ueberblenden)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(p.artChip(SMixArt::ueberblenden), Qt::Key_Return);
    EXPECT_EQ(p.art(), SMixArt::ueberblenden);

    p.startKnopf()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(p.startKnopf(), Qt::Key_Space);
    EXPECT_EQ(p.startKnopf()->text(), tq("Abbrechen"));
    // The keypad's Enter arrives with its own modifier and must press the button all the same. The
    // same button cancels what it started.
    QTest::keyClick(p.startKnopf(), Qt::Key_Enter, Qt::KeypadModifier);
    t.k.a.s.laufe(1.05);
    EXPECT_EQ(p.startKnopf()->text(), tq("Übergang starten"));

    QTest::keyClick(p.startKnopf(), Qt::Key_Escape);
    EXPECT_FALSE(t.foto->isVisible());
    // Escape only hid the window, so the same object can be shown again for the second key.
    t.foto->show();
    t.foto->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(t.foto.get()));
    p.artChip(SMixArt::ueberblenden)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(p.artChip(SMixArt::ueberblenden), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(t.foto->isVisible());
}

} // namespace

// The desk in English: no drawn text is still a German key of the table.
TEST(DJMischpult, EnglischOhneDeutscheReste) {
    SoundSprache::setzeAktuell("en");
    {
        // The inner block destroys the desk before the language is switched back.
        Ansicht a;
        rendere(*a.pult, "mischpult-en");
        // Joined into one text, so that a failure names the words left in German.
        EXPECT_EQ(testhilfe::deutscheReste(testhilfe::gezeichneteTexte(*a.pult)).join(" | ").toStdString(),
                  "");
    }
    SoundSprache::setzeAktuell("system");
}

// The detached desk window, where the desk lies in a graphics scene: Tab
// goes round every control of the desk in order, with the ring on each, and
// starts over after the last one.
TEST(DJMischpultGross, TabGehtReihumDurchDasPult) {
    // Has to outlive the enlarged view below, which takes over the desk but not the mix and lists
    // behind it.
    Ansicht a;
    a.s.mix->waehle(SMixKanal::a, "x");
    a.s.mix->waehle(SMixKanal::b, "y");
    DJMischpult* pult = a.pult.release();
    DJMischpultGross gross(pult);
    gross.resize(1120, 780);
    ASSERT_TRUE(testhilfe::zeigeAktiv(gross));
    QApplication::processEvents();
    const auto elemente = testhilfe::bedienelemente(
        *pult, [](QWidget* w) { return dynamic_cast<SSchieber*>(w) || dynamic_cast<SChip*>(w); });
    ASSERT_GT(elemente.size(), 10u);
    auto* sicht = gross.findChild<QGraphicsView*>();
    ASSERT_NE(sicht, nullptr);
    // The desk lies inside the scene, so the keyboard focus of the application belongs to this
    // view, while the desk keeps track of its own focused control.
    sicht->setFocus();
    std::vector<QWidget*> folge;
    // Two presses more than there are controls, to see the round begin again.
    for (std::size_t i = 0; i < elemente.size() + 2; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Asked from the desk, since the application's focus widget would be the view at each
        // step.
        QWidget* f = pult->focusWidget();
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(sFokusSichtbar(*f)) << testhilfe::beschreibe(f).toStdString();
        folge.push_back(f);
    }
    const std::size_t n = elemente.size();
    // The first n presses must give the same set as all n controls, which is possible only if none
    // is visited twice or left out.
    std::set<QWidget*> runde(folge.begin(), folge.begin() + std::ptrdiff_t(n));
    EXPECT_EQ(runde, std::set<QWidget*>(elemente.begin(), elemente.end()));
    EXPECT_EQ(folge[n], folge[0]) << "starts over";
    EXPECT_EQ(folge[n + 1], folge[1]);
    const auto stelle = [&](QWidget* w) { return std::find(folge.begin(), folge.end(), w) - folge.begin(); };
    EXPECT_LT(stelle(pult->menueKnopf(SMixKanal::b)), stelle(pult->crossfader()));
    EXPECT_LT(stelle(pult->artChip(SMixArt::filter)), stelle(pult->artChip(SMixArt::stimmen)));
    EXPECT_LT(stelle(pult->artChip(SMixArt::stimmen)), stelle(pult->startKnopf()));
    // The walk ended on entry n + 1, so one step back has to land on entry n.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(pult->focusWidget(), folge[n]);
}
