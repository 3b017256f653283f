/*
 * Checks the windows that show a plug-in's controls, from opening and titling through moving a
 * control to writing its state back. The fixture gives SAUFenster a fake host's registry and
 * callbacks that record what comes back, so a test acts on the window and then reads those
 * records. The hooks behind this are global, so each test that sets them must clear them before
 * its registry dies. Later tests check the binding to the controller, the slider scale, and the
 * real LV2 host.
 */
#include "main/klangfenster/SAUFenster.h"
#include "main/einstellungen/SEinstellung.h"
#include "main/einstellungen/VozurOrudeSpeicher.h"
#include "main/klang/SAUEffekt.h"
#include "main/klang/SAUInstanz.h"
#include "main/klang/SAUVerwaltung.h"
#include "main/klang/SEffektFabrik.h"
#include "main/klang/SoundKette.h"
#include "main/klangfenster/SAUReglerAnsicht.h"
#include "main/steuerung/VozurOrude.h"
#include "plattform/plugins/SLv2Wirt.h"
#include "plattform/plugins/SPluginAttrappe.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// Created on the first call and shared from then on. QApplication keeps a reference to argc and
// uses argv for its whole life, hence the statics.
QApplication& app() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: the key events' input device of QTest outlives it
    // and must not find it gone at exit.
    static auto* a = new QApplication(argc, argv);
    return *a;
}

// The registry is built on the host, so the host has to be declared before it and is destroyed
// after it.
struct SAUFensterTest : ::testing::Test {
    SPluginAttrappe wirt;
    SAUVerwaltung v{wirt, SoundKette::maxBloecke, [](std::string_view) {}};
    std::vector<std::string> hinweise;
    std::vector<std::pair<SUUID, std::vector<std::uint8_t>>> zurueck;

    void SetUp() override {
        app();
        // With no delay the postponed write-back is due as soon as the event loop turns, so
        // warte() is enough to see it.
        SAUFenster::sicherungsVerzoegerungMs = 0;
        // The callbacks capture the fixture and the factory hook leads to its registry; both would
        // dangle if TearDown left them installed.
        SAUFenster::einrichten(v, {
                                      [this](const SUUID& id, const std::vector<std::uint8_t>& z) {
                                          zurueck.emplace_back(id, z);
                                      },
                                      [this](const std::string& t) { hinweise.push_back(t); },
                                      [](const std::string& p) -> std::optional<std::string> {
                                          if (p == "org.example.player") return "Player";
                                          // No name for a program makes the window title fall back
                                          // to the program's id.
                                          return std::nullopt;
                                      },
                                  });
    }
    void TearDown() override {
        // Closed windows go now, while their registry still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SEffektFabrik::audioUnitFabrik = nullptr;
        SAUVerwaltung::setzeGemeinsam(nullptr);
    }

    // The tests tell entries apart by the id the constructor gives them, since several share the
    // same plug-in.
    SEffektEinstellung eintrag(const char* kennung) {
        SEffektEinstellung e(SEffektArt::audioUnit);
        e.auKennung = kennung;
        return e;
    }
    // Null when no window is open for the entry, so callers assert on it first.
    SAUReglerAnsicht* ansicht(const SUUID& id) {
        auto* f = SAUFenster::fenster(id);
        return f ? f->findChild<SAUReglerAnsicht*>() : nullptr;
    }
    // Several passes, because handling one event can post the next.
    static void warte() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

TEST_F(SAUFensterTest, EinrichtenSetztDenFabrikHaken) {
    // Nothing is handed to the factory but the entry and a rate; that the instance turns up in the
    // registry shows einrichten() connected the two.
    auto e = eintrag(SPluginAttrappe::verstaerker);
    auto fx = SEffektFabrik::neu(e, 48000.0f);
    auto* au = dynamic_cast<SAUEffekt*>(fx.get());
    ASSERT_TRUE(au);
    ASSERT_TRUE(au->instanz());
    EXPECT_EQ(v.vorhanden(e.id).size(), 1u);
}

TEST_F(SAUFensterTest, TitelUndEinFensterJeEintrag) {
    struct Fall {
        std::string programm, titel;
    };
    // The first program has a known name, the second does not and shows its id.
    for (const Fall& f : {Fall{"org.example.player", "Attrappe Verstärker – Player"},
                          Fall{"org.example.unbekannt", "Attrappe Verstärker – org.example.unbekannt"}}) {
        auto e = eintrag(SPluginAttrappe::verstaerker);
        SAUFenster::zeigen(f.programm, e);
        QWidget* w = SAUFenster::fenster(e.id);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->windowTitle().toStdString(), f.titel);
        EXPECT_TRUE(w->isVisible());
        SAUFenster::zeigen(f.programm, e);
        EXPECT_EQ(SAUFenster::fenster(e.id), w);
        // Without a chain the only instance is the window's own, so a second one would mean the
        // repeated call had opened another editor.
        EXPECT_EQ(v.vorhanden(e.id).size(), 1u); // no second editor
        SAUFenster::schliessen(e.id);
    }
    EXPECT_TRUE(hinweise.empty());
}

TEST_F(SAUFensterTest, FehlendesOderKaputtesModulGibtDenHinweis) {
    struct Fall {
        std::optional<std::string> kennung;
        std::string hinweis;
    };
    // No identifier, an empty one and an unknown one give the same fixed note; a plug-in that is
    // found but fails to load gives its name and the reason.
    for (const Fall& f : {
             Fall{std::nullopt, SAUFenster::hinweisFehlt},
             Fall{"", SAUFenster::hinweisFehlt},
             Fall{"urn:nicht:installiert", SAUFenster::hinweisFehlt},
             Fall{SPluginAttrappe::kaputt,
                  "Zusatzmodul „Attrappe kaputt“: Modul konnte nicht geladen werden"},
         }) {
        SEffektEinstellung e(SEffektArt::audioUnit);
        e.auKennung = f.kennung;
        // A saved state is set so that the comparison below would notice if a failed opening
        // cleared or replaced it.
        e.auZustand = std::vector<std::uint8_t>{1, 2, 3};
        const auto vorher = e;
        hinweise.clear();
        SAUFenster::zeigen("org.example.player", e);
        EXPECT_FALSE(SAUFenster::fenster(e.id));
        ASSERT_EQ(hinweise.size(), 1u);
        EXPECT_EQ(hinweise[0], f.hinweis);
        EXPECT_EQ(e, vorher);
    }
    EXPECT_TRUE(zurueck.empty());
}

TEST_F(SAUFensterTest, ReglerBewegenErreichtJedeInstanzUndSchreibtZurueck) {
    auto e = eintrag(SPluginAttrappe::verstaerker);
    // Two chains at different rates plus the window's own instance make three that have to follow
    // a control.
    auto kette1 = SEffektFabrik::neu(e, 48000.0f);
    auto kette2 = SEffektFabrik::neu(e, 44100.0f);
    SAUFenster::zeigen("org.example.player", e);
    auto* a = ansicht(e.id);
    ASSERT_TRUE(a);
    ASSERT_EQ(a->zeilen(), 2);
    ASSERT_TRUE(a->schieber(0));
    ASSERT_TRUE(a->schalter(1));
    // Drops whatever was written so far, so the counts below belong to the moves alone.
    zurueck.clear();

    a->schieber(0)->setValue(SAUReglerAnsicht::schritte / 2); // 2.0 on 0...4
    a->schalter(1)->setChecked(true);
    // Runs over the editor's instance as well as both chains; the change must not stop at the one
    // the window drives.
    for (auto& i : v.vorhanden(e.id)) {
        EXPECT_FLOAT_EQ(i->wert(0), 2.0f);
        EXPECT_FLOAT_EQ(i->wert(1), 1.0f);
    }
    EXPECT_EQ(a->beschriftung(0)->text().toStdString(), "Verstärkung: 2.00 ");
    EXPECT_TRUE(zurueck.empty()); // the write-back waits for the pause
    warte();
    // Two controls moved but one write: changes within the pause are gathered.
    ASSERT_EQ(zurueck.size(), 1u);
    EXPECT_EQ(zurueck[0].first, e.id);
    EXPECT_EQ(zurueck[0].second, v.vorhanden(e.id)[0]->zustand());

    // Closing writes the state again at once.
    SAUFenster::fenster(e.id)->close();
    EXPECT_EQ(zurueck.size(), 2u);
    EXPECT_FALSE(SAUFenster::fenster(e.id));
    warte();
    // The chains' instances stay; only the editor's went with its window.
    EXPECT_EQ(v.vorhanden(e.id).size(), 2u);
}

TEST_F(SAUFensterTest, SchliessenBeimEntfernenGibtAlleInstanzenFrei) {
    auto e = eintrag(SPluginAttrappe::verstaerker);
    auto kette = SEffektFabrik::neu(e, 48000.0f);
    SAUFenster::zeigen("org.example.player", e);
    ASSERT_TRUE(SAUFenster::fenster(e.id));
    zurueck.clear();
    // Unlike closing the window, which leaves the chains' instances alone, this is the path for a
    // removed entry and takes them down as well.
    SAUFenster::schliessen(e.id);
    EXPECT_FALSE(SAUFenster::fenster(e.id));
    EXPECT_EQ(zurueck.size(), 1u); // saved on closing
    EXPECT_TRUE(v.vorhanden(e.id).empty());
    // The effect still holds its instance object; it only stops being ready, so a running chain
    // does not lose the pointer under its feet.
    EXPECT_FALSE(static_cast<SAUEffekt*>(kette.get())->instanz()->bereit());
    warte();
    // Counted after the events have run and while the chain still exists: the host's plug-ins must
    // be gone regardless.
    EXPECT_EQ(wirt.verhalten->lebend.load(), 0);
}

TEST_F(SAUFensterTest, EscapeUndStrgWSchliessenDasFenster) {
    // The key goes to the focused slider first, which has no use for it.
    for (const auto& [taste, mod] :
         {std::pair{Qt::Key_Escape, Qt::NoModifier}, std::pair{Qt::Key_W, Qt::ControlModifier}}) {
        // A fresh entry per key, since the window of the previous one is closed by then.
        auto e = eintrag(SPluginAttrappe::verstaerker);
        SAUFenster::zeigen("org.example.player", e);
        QWidget* f = SAUFenster::fenster(e.id);
        ASSERT_TRUE(f);
        auto* regler = f->findChild<QSlider*>();
        ASSERT_TRUE(regler);
        regler->setFocus();
        QTest::keyClick(regler, taste, mod);
        EXPECT_FALSE(SAUFenster::fenster(e.id)) << taste;
        warte();
    }
    // Other keys leave it open.
    auto e = eintrag(SPluginAttrappe::verstaerker);
    SAUFenster::zeigen("org.example.player", e);
    ASSERT_TRUE(SAUFenster::fenster(e.id));
    // W without Ctrl and Escape with Shift: the modifiers have to match exactly, not just the key.
    QTest::keyClick(SAUFenster::fenster(e.id), Qt::Key_W);
    QTest::keyClick(SAUFenster::fenster(e.id), Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_TRUE(SAUFenster::fenster(e.id));
    SAUFenster::schliessen(e.id);
}

TEST_F(SAUFensterTest, HoechstensVierundzwanzigReglerOderDerLeerHinweis) {
    auto viele = eintrag(SPluginAttrappe::dreissigRegler);
    SAUFenster::zeigen("p", viele);
    ASSERT_TRUE(ansicht(viele.id));
    // The list of controls is cut off at 24 rows.
    EXPECT_EQ(ansicht(viele.id)->zeilen(), 24);
    auto keine = eintrag(SPluginAttrappe::ohneRegler);
    SAUFenster::zeigen("p", keine);
    auto* a = ansicht(keine.id);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->zeilen(), 0);
    bool gefunden = false;
    // The hint is a plain label without an accessor, so it is looked up by its text.
    for (auto* l : a->findChildren<QLabel*>())
        gefunden |= l->text() == QStringLiteral("Dieses Modul hat keine einstellbaren Regler.");
    EXPECT_TRUE(gefunden);
    SAUFenster::schliessen(viele.id);
    SAUFenster::schliessen(keine.id);
}

TEST_F(SAUFensterTest, BeendenSichertJedenZustand) {
    auto e1 = eintrag(SPluginAttrappe::verstaerker);
    auto e2 = eintrag(SPluginAttrappe::verstaerker);
    auto k1 = SEffektFabrik::neu(e1, 48000.0f);
    auto k2 = SEffektFabrik::neu(e2, 48000.0f);
    zurueck.clear();
    // Queued before the loop starts, so exec() begins and ends at once and the program goes
    // through its normal quitting path. No window is open here; the states come from the chains'
    // instances, one write for each entry.
    QTimer::singleShot(0, &app(), &QCoreApplication::quit);
    app().exec();
    EXPECT_EQ(zurueck.size(), 2u);
}

// Stands in for the controller: the calls the binding makes, on a settings record.
struct FalscheSteuerung {
    struct Programm {
        std::string id, name;
    };
    VozurOrudeSpeicher sp;
    std::vector<Programm> laufend{{"org.example.player", "Player"}};
    std::vector<std::string> aenderungen, hinweise;

    const VozurOrudeSpeicher& speicher() const { return sp; }
    const std::vector<Programm>& programme() const { return laufend; }
    // Applies the change to the record directly and logs it, so the log shows how often the
    // binding asked for a change. An id without a record gets one through the map's operator.
    void aendere(const std::string& id, const std::function<void(SEinstellung&)>& f) {
        f(sp.programme[id]);
        aenderungen.push_back(id);
    }
    void aendereGesamt(const std::function<void(SEinstellung&)>& f) {
        f(sp.gesamt);
        aenderungen.push_back("gesamt");
    }
    void meldeHinweis(const std::string& t) { hinweise.push_back(t); }
};

TEST(SAUFensterAnbindung, SchreibtZurueckInProgrammOderGesamt) {
    FalscheSteuerung st;
    SEffektEinstellung a(SEffektArt::audioUnit), m(SEffektArt::audioUnit);
    // One effect sits with a program and one in the overall settings, so the binding has to search
    // both places by id.
    st.sp.programme["org.example.player"].effekte = {a};
    st.sp.gesamt.effekte = {m};
    auto anb = SAUFenster::anbindungFuer(st);
    const std::vector<std::uint8_t> z{1, 2, 3};

    anb.zustandZurueck(a.id, z);
    anb.zustandZurueck(a.id, z); // the same bytes again: nothing to save
    anb.zustandZurueck(m.id, z);
    // An id that belongs to no effect changes nothing. Of the four calls only the first and third
    // leave a trace in the log.
    anb.zustandZurueck(SUUID::neu(), z);
    EXPECT_EQ(st.aenderungen, (std::vector<std::string>{"org.example.player", "gesamt"}));
    EXPECT_EQ(st.sp.programme["org.example.player"].effekte[0].auZustand, z);
    EXPECT_EQ(st.sp.gesamt.effekte[0].auZustand, z);

    anb.meldeHinweis("x");
    EXPECT_EQ(st.hinweise, std::vector<std::string>{"x"});
    EXPECT_EQ(anb.programmName("org.example.player"), "Player");
    EXPECT_FALSE(anb.programmName("org.example.anders"));
}

// The binding fits the real controller (compiled, not run: it would start it).
[[maybe_unused]] auto* const mitVozurOrude = &SAUFenster::anbindungFuer<VozurOrude>;

TEST(SAUReglerAnsichtBereich, PositionUndWert) {
    using B = SAUReglerAnsicht::Bereich;
    // The range holds lowest, highest, logarithmic and whole-number. Position 500 of 1000 on 0 to
    // 4 gives 2; on the logarithmic 20 to 20000 it gives the geometric mean, about 632. On whole
    // numbers 0 to 8, position 440 is 3.52 and rounds to 4.
    struct Fall {
        B b;
        int position;
        float wert;
    };
    for (const Fall& f : {Fall{{0, 4, false, false}, 500, 2.0f}, Fall{{0, 4, false, false}, 1000, 4.0f},
                          Fall{{20, 20000, true, false}, 500, std::sqrt(20.0f * 20000.0f)},
                          Fall{{0, 8, false, true}, 440, 4.0f}, Fall{{5, 5.0001f, false, false}, 0, 5.0f}}) {
        // The tolerance grows with the value, as a float near 632 cannot be held to the same
        // absolute error as one near 2.
        EXPECT_NEAR(f.b.wert(f.position), f.wert, 1e-3f * std::max(1.0f, f.wert));
        // Rounding loses the way back: 4 on 0 to 8 lies at position 500, not at the 440 it came
        // from.
        if (!f.b.ganzzahl) {
            EXPECT_EQ(f.b.position(f.wert), f.position);
        }
    }
}

} // namespace

namespace {

// The generic editor on a real LV2 plug-in, saved as a picture to look at.
TEST(SAUFensterLv2, EditorZeigtDieReglerEinesEchtenModuls) {
    app();
    SLv2Wirt wirt;
    SAUVerwaltung v(wirt, SoundKette::maxBloecke, [](std::string_view) {});
    // An empty binding: no name lookup is given, so the title below ends in the program's id.
    SAUFenster::einrichten(v, {});
    SEffektEinstellung e(SEffektArt::audioUnit);
    // This plug-in has to be installed on the machine; without it no window opens and the test
    // stops at the assertion.
    e.auKennung = "http://lsp-plug.in/plugins/lv2/comp_delay_stereo";
    SAUFenster::zeigen("org.example.player", e);
    QWidget* w = SAUFenster::fenster(e.id);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle().toStdString(), "LSP Delay Compensator Stereo – org.example.player");
    auto* a = w->findChild<SAUReglerAnsicht*>();
    ASSERT_TRUE(a);
    // Equality holds only while the plug-in has no more controls than the 24 rows the view shows.
    EXPECT_EQ(a->zeilen(), static_cast<int>(v.vorhanden(e.id)[0]->regler().size()));
    EXPECT_TRUE(a->schalter(0)); // "Enabled"
    w->resize(420, 560);
    QImage bild(w->size(), QImage::Format_ARGB32);
    w->render(&bild);
    EXPECT_TRUE(bild.save(QString::fromLocal8Bit(qgetenv("KALVERO_BUILD")) +
                          QStringLiteral("/klangfenster-lv2.png")));
    SAUFenster::schliessen(e.id);
    // The fixture's clean-up done by hand: windows first, then the hooks, all before the local
    // registry goes out of scope.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SEffektFabrik::audioUnitFabrik = nullptr;
    SAUVerwaltung::setzeGemeinsam(nullptr);
}

} // namespace

// The program's registry on the real LV2 host: a plug-in that is no longer
// installed is written to the log and to the error output.
TEST(SAUFensterProgramm, EinFehlendesModulStehtAuchAufDerFehlerausgabe) {
    app();
    // This form takes no registry and sets up the shared one, which is fetched right after.
    SAUFenster::einrichten(SAUFenster::Anbindung{});
    SAUVerwaltung* v = SAUVerwaltung::gemeinsam();
    ASSERT_NE(v, nullptr);
    std::fflush(stderr);
    // The redirection is done on the descriptor, so it catches output however it is written; the
    // duplicate is what brings the old target back.
    const int alt = ::dup(2);
    std::FILE* datei = std::tmpfile();
    ::dup2(::fileno(datei), 2);
    const auto instanz = v->instanz(SUUID::neu(), "urn:kalvero:test:gibt-es-nicht", std::nullopt, 48000);
    // Buffered text must reach the file before the descriptor is switched back, or it would end up
    // on the real error output.
    std::fflush(stderr);
    ::dup2(alt, 2);
    ::close(alt);
    // The duplicated descriptor shares its offset with the file, which therefore stands behind the
    // text just written.
    std::rewind(datei);
    std::string fehler;
    for (int c; (c = std::fgetc(datei)) != EOF;)
        fehler.push_back(char(c));
    std::fclose(datei);
    EXPECT_EQ(instanz, nullptr);
    // Compared as a whole: the message has to appear exactly once, with nothing else beside it.
    EXPECT_EQ(fehler, "Kalvero: Zusatzmodul urn:kalvero:test:gibt-es-nicht ist nicht mehr vorhanden\n");
    SAUVerwaltung::setzeGemeinsam(nullptr);
}
