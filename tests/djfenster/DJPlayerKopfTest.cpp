// The DJ window's header, set-list bar, show popover and vocal-swap button on
// a real DJ player model with the simulated output.
#include "main/djfenster/DJPlayerKopf.h"
#include "main/autodj/SDJDirigent.h"
#include "main/autodj/SDJDirigentAnbindung.h"
#include "main/djfenster/DJPlayerAnsicht.h"
#include "main/djfenster/DJSetlisteLeiste.h"
#include "main/djfenster/SDJShowKnopf.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/djwidgets/SDJFarbe.h"
#include "main/djwidgets/SDJKnopf.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/panel/SPanelTeile.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"
#include "tests/djwidgets/DJModellStand.h"
#include "tests/hilfe/BildHilfe.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

using djtest::ModellStand;
namespace fs = std::filesystem;

namespace {

// Sends the press and release straight to the widget in its centre, so no window has to be open or
// in front, and the handlers have run when klick returns. On a null widget the assertion leaves
// this helper alone; the calling test carries on.
void klick(QWidget* w) {
    ASSERT_NE(w, nullptr);
    const QPointF p(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent druck(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &druck);
    // On a release Qt names the left button as the cause but no longer counts it among the buttons
    // held, hence NoButton here and LeftButton in the press.
    QMouseEvent los(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                    Qt::NoModifier);
    QApplication::sendEvent(w, &los);
}

// Reads the captions in menu order without opening the menu, so no popup loop blocks the test.
std::vector<QString> texte(const QMenu& menue) {
    std::vector<QString> t;
    for (const QAction* a : menue.actions())
        t.push_back(a->text());
    return t;
}

// A queue of n made-up tracks "t1" … "tn" in the model's folder.
std::vector<fs::path> titel(const ModellStand& s, int n, const std::string& vorsilbe = "t") {
    // These are paths and nothing more; no file is created. Names count from 1 while the vector
    // counts from 0, so t[1] is "t2". For n = 0 the result is empty.
    std::vector<fs::path> v;
    for (int i = 1; i <= n; ++i)
        v.push_back(s.ordner / (vorsilbe + std::to_string(i) + ".mp3"));
    return v;
}

} // namespace

// ---- Header ----

TEST(DJPlayerKopf, DauerInMinutenUndSekunden) {
    // Minutes do not roll over into hours, so 3600 s reads "60:00", and a negative time is shown
    // as "0:00". The first pair spells out its type because the list's element type is deduced
    // from it.
    for (const auto& [sek, text] :
         {std::pair{0LL, "0:00"}, {5LL, "0:05"}, {75LL, "1:15"}, {3600LL, "60:00"}, {-3LL, "0:00"}})
        EXPECT_EQ(DJPlayerKopf::dauer(sek), QString(text)) << sek;
}

// The model's value is checked right after the click, while the button's look is read after
// ruhen(), once the header has followed the model.
TEST(DJPlayerKopf, SchalterUndStoppErreichenDasModell) {
    ModellStand s("kopf-schalter");
    SoundDJPlayer& m = *s.m;
    DJPlayerKopf k(m);
    klick(k.kiKnopf());
    EXPECT_TRUE(m.kiDJ());
    s.ruhen();
    EXPECT_EQ(k.kiKnopf()->aussehen().fuellung, SDJFarbe::orange());
    klick(k.kiKnopf());
    EXPECT_FALSE(m.kiDJ());

    // The stop label is dimmed only while nothing plays and the automatic DJ is off.
    for (const bool ki : {false, true}) {
        // The order matters: the last pass leaves the automatic DJ on, so the false expected after
        // the stop click can come from that click alone.
        m.kiDJ = ki;
        s.ruhen();
        EXPECT_EQ(k.stoppKnopf()->aussehen().schrift, ki ? QColor(Qt::white) : SDJFarbe::weiss(0.45)) << ki;
    }
    // Dimmed, it still stops: the automatic DJ goes off.
    klick(k.stoppKnopf());
    EXPECT_FALSE(m.kiDJ());
    s.ruhen();
    EXPECT_EQ(k.stoppKnopf()->aussehen().schrift, SDJFarbe::weiss(0.45));
}

TEST(DJPlayerKopf, NadelBleibtUeberEinenNeustart) {
    ModellStand s("kopf-nadel");
    auto& v = VorgabenSpeicher::standard();
    // Stored beforehand so the first header starts from a known state, whatever the store held.
    v.setzeWahrheit("djPlayerOben", false);
    {
        // The inner block destroys this header before the next one is built, so the pin's state
        // has to come back from the stored value.
        DJPlayerKopf k(*s.m);
        EXPECT_FALSE(k.immerObenAn());
        klick(k.nadel());
        EXPECT_TRUE(k.immerObenAn());
        EXPECT_EQ(v.wahrheit("djPlayerOben"), true);
    }
    DJPlayerKopf wieder(*s.m);
    EXPECT_TRUE(wieder.immerObenAn());
    // Called directly, this does what a click on the pin does, and it leaves the stored value at
    // false again.
    wieder.nadelUmschalten();
    EXPECT_EQ(v.wahrheit("djPlayerOben"), false);
}

TEST(DJPlayerKopf, AufnahmeBereich) {
    ModellStand s("kopf-aufnahme");
    SoundDJPlayer& m = *s.m;
    DJPlayerKopf k(m);
    k.resize(1400, 48);
    // Children of a window that is not shown report isVisible() as false, so the header must be on
    // screen for the checks below.
    k.show();
    s.ruhen();
    // Asks the three buttons afresh on each call, in the order record, show file, running.
    const auto sichtbar = [&] {
        return std::tuple{k.aufnehmenKnopf()->isVisible(), k.zeigenKnopf()->isVisible(),
                          k.laufKnopf()->isVisible()};
    };
    EXPECT_EQ(sichtbar(), std::tuple(true, false, false));

    std::vector<QString> gezeigt;
    // dateiZeigen() hands out a replaceable hook shared beyond this header. The lambda refers to
    // the local list, so the hook has to be emptied before the test ends.
    DJPlayerKopf::dateiZeigen() = [&](const QString& p) { gezeigt.push_back(p); };
    // The file does not exist; the show button appears because the model holds a path, and the
    // click passes that path on unchanged.
    const fs::path datei = s.ordner / "mix.wav";
    m.letzteAufnahme = datei;
    s.ruhen();
    EXPECT_EQ(sichtbar(), std::tuple(true, true, false));
    klick(k.zeigenKnopf());
    EXPECT_EQ(gezeigt, std::vector<QString>{QString::fromStdString(datei.string())});

    // While recording: only the running button, with the time so far.
    m.aufnahmeLaeuft = true;
    for (const auto& [sek, text] : {std::pair{5, "0:05"}, {75, "1:15"}, {3600, "60:00"}}) {
        m.aufnahmeSekunden = sek;
        s.ruhen();
        EXPECT_EQ(k.laufZeit(), QString(text));
    }
    EXPECT_EQ(sichtbar(), std::tuple(false, false, true));
    m.aufnahmeLaeuft = false;
    s.ruhen();
    // The last recording's path is still set, so the show button comes back together with the
    // record button.
    EXPECT_EQ(sichtbar(), std::tuple(true, true, false));
    DJPlayerKopf::dateiZeigen() = {};
}

// Unlike the test before, which sets the model's fields by hand, this one records through the
// buttons and ends with a file on disk.
TEST(DJPlayerKopf, MixAufnehmenUndBeenden) {
    ModellStand s("kopf-mitschnitt");
    // The output device is registered and made the default before the header's record button is
    // clicked.
    s.geraet("lautsprecher", "Lautsprecher");
    s.standard("lautsprecher");
    SoundDJPlayer& m = *s.m;
    DJPlayerKopf k(m);
    k.resize(1400, 48);
    k.show();
    s.ruhen();
    klick(k.aufnehmenKnopf());
    s.ruhen();
    // The assertions stop the test here if recording did not start, because the path is
    // dereferenced further down. The model's own message is printed as the reason.
    ASSERT_TRUE(m.aufnahmeLaeuft()) << m.meldung().value_or("");
    ASSERT_TRUE(m.letzteAufnahme().has_value());
    EXPECT_FALSE(k.aufnehmenKnopf()->isVisible());
    EXPECT_FALSE(k.zeigenKnopf()->isVisible());
    EXPECT_TRUE(k.laufKnopf()->isVisible());
    EXPECT_EQ(k.laufZeit(), "0:00");
    klick(k.laufKnopf());
    s.ruhen();
    EXPECT_FALSE(m.aufnahmeLaeuft());
    EXPECT_TRUE(fs::exists(*m.letzteAufnahme()));
    EXPECT_TRUE(k.aufnehmenKnopf()->isVisible());
    EXPECT_TRUE(k.zeigenKnopf()->isVisible());
    // With an error code remove() does not throw, so a file that cannot be deleted does not fail
    // the test.
    std::error_code f;
    fs::remove(*m.letzteAufnahme(), f);
}

// ---- Set-list bar ----

TEST(DJSetlisteLeiste, ChipsPunktUndDanach) {
    struct Fall {
        const char* name;
        bool ki;
        int vorgemerkt;
        int inDerListe; // tracks in play list A, nothing playing
        bool da;
        int chips;
        bool punkt;
        int danach; // preview lines
    };
    // The bar is there when the automatic DJ is on or something is queued. The preview needs the
    // DJ on and room after the queue: two queued tracks leave room for one from the list, seven
    // leave none although two wait. The dot is expected in the one case that has both chips and a
    // preview.
    for (const Fall& f : {Fall{"aus und leer", false, 0, 0, false, 0, false, 0},
                          Fall{"an, leer, Listen aufgebraucht", true, 0, 0, true, 0, false, 0},
                          Fall{"sieben vorgemerkt", true, 7, 2, true, 7, false, 0},
                          Fall{"zwei vorgemerkt, einer folgt", true, 2, 1, true, 2, true, 1},
                          Fall{"aus mit Vormerkung", false, 2, 3, true, 2, false, 0},
                          Fall{"an, nur die Liste", true, 0, 2, true, 0, false, 2}}) {
        ModellStand s(std::string("leiste-") + std::to_string(f.vorgemerkt) + (f.ki ? "k" : ""));
        SoundDJPlayer& m = *s.m;
        // The list's tracks carry another prefix than the queue's, so the check on the preview's
        // first name can tell where it came from.
        if (f.inDerListe > 0) m.hinzufuegen(titel(s, f.inDerListe, "liste"), 0);
        for (const auto& p : titel(s, f.vorgemerkt))
            m.vormerken(p, false);
        m.kiDJ = f.ki;
        DJSetlisteLeiste l(m);
        s.ruhen();
        EXPECT_EQ(l.da(), f.da) << f.name;
        // Without a parent a widget counts as hidden until it is shown, so "not hidden" means that
        // the bar has been made to appear.
        EXPECT_EQ(l.isHidden(), !f.da) << f.name;
        EXPECT_EQ(int(l.chips().size()), f.chips) << f.name;
        EXPECT_EQ(l.punkt(), f.punkt) << f.name;
        const QString danach = l.danach();
        // Splitting an empty text still yields one part, so the empty preview is counted as 0
        // separately. Two titles are joined by one arrow and split into 2.
        EXPECT_EQ(danach.isEmpty() ? 0 : int(danach.split(QStringLiteral("  →  ")).size()), f.danach)
            << f.name;
        if (f.danach > 0) {
            EXPECT_TRUE(danach.startsWith(QStringLiteral("liste"))) << f.name;
        }
    }
}

TEST(DJSetlisteLeiste, ChipsNamenMenueUndEntfernen) {
    ModellStand s("leiste-menue");
    SoundDJPlayer& m = *s.m;
    const auto t = titel(s, 3);
    for (const auto& p : t)
        m.vormerken(p, false);
    s.ruhen();
    // A track whose metadata has a title shows it; one without, its file name.
    auto meta = m.meta();
    meta[t[1]].titel = "Zweiter Titel";
    meta[t[1]].kuenstler = "Band";
    // The changed copy is assigned back as a whole; editing the copy alone would not reach the
    // model or the bar.
    m.meta = meta;
    DJSetlisteLeiste l(m);
    s.ruhen();
    EXPECT_EQ(l.chips(), (std::vector<QString>{"t1", "Band – Zweiter Titel", "t3"}));

    QMenu erstes;
    l.baueMenue(0, erstes);
    // The first chip stands at the front already, so its menu does not offer to move it there.
    EXPECT_EQ(texte(erstes), std::vector<QString>{tq("Aus der Vormerkung entfernen")});
    QMenu zweites;
    l.baueMenue(1, zweites);
    ASSERT_EQ(texte(zweites),
              (std::vector<QString>{tq("Ganz nach vorn"), tq("Aus der Vormerkung entfernen")}));
    // Moves the second track to the front: t1, t2, t3 becomes t2, t1, t3. The others keep their
    // order.
    zweites.actions()[0]->trigger();
    s.ruhen();
    EXPECT_EQ(m.vorgemerkt(), (std::vector<fs::path>{t[1], t[0], t[2]}));
    EXPECT_EQ(l.chips().front(), "Band – Zweiter Titel");

    // The index is the chip's place in the queue as it stands now, so 2 is t3.
    klick(l.entfernenKnopf(2));
    s.ruhen();
    EXPECT_EQ(m.vorgemerkt(), (std::vector<fs::path>{t[1], t[0]}));
    // A fresh menu for whichever track is now first, which is t2. Removing is the last entry in
    // both forms of the menu, so back() finds it either way.
    QMenu weg;
    l.baueMenue(0, weg);
    weg.actions().back()->trigger();
    s.ruhen();
    EXPECT_EQ(m.vorgemerkt(), std::vector<fs::path>{t[0]});
    EXPECT_EQ(l.chips(), std::vector<QString>{"t1"});
    // The queue emptied, the automatic DJ off: the bar goes.
    m.vormerkungEntfernen(0);
    s.ruhen();
    EXPECT_TRUE(l.isHidden());
}

// ---- Show popover ----

TEST(SDJShowKnopf, BeschriftungGedimmtNurOhneAnsageUndRefrain) {
    ModellStand s("show-knopf");
    SoundDJPlayer& m = *s.m;
    SDJShowKnopf k(m);
    for (const auto& [ansage, refrain, zwischen, hell] : {std::tuple{true, true, true, true},
                                                          {false, true, true, true},
                                                          {true, false, false, true},
                                                          {false, false, true, false},
                                                          {false, false, false, false}}) {
        // The label stays bright as long as announcements or the refrain are on. Interludes do not
        // count: in the fourth case they alone are on and the label is dimmed.
        m.ansagenAn = ansage;
        m.refrainAn = refrain;
        m.zwischenspieleAn = zwischen;
        s.ruhen();
        EXPECT_EQ(k.knopf()->aussehen().schrift, hell ? QColor(Qt::white) : SDJFarbe::weiss(0.5))
            << ansage << refrain << zwischen;
    }
}

TEST(SDJShowKnopf, PopoverSchreibtInsModell) {
    ModellStand s("show-popover");
    SoundDJPlayer& m = *s.m;
    SDJShowKnopf k(m);
    k.show();
    EXPECT_FALSE(k.offen());
    klick(k.knopf());
    ASSERT_TRUE(k.offen());
    SDJShowKnopf::Popover* p = k.popover();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->isVisible());
    // Below the button, the arrow's tip on the middle of its lower edge.
    const QPoint spitze = k.knopf()->mapToGlobal(QPoint(k.knopf()->width() / 2, k.knopf()->height()));
    // The button's height as a y coordinate is the first row beneath it, so the popover touches
    // the button without covering it.
    EXPECT_EQ(p->geometry().top(), spitze.y());
    // pfeilX() counts from the popover's own left edge, so adding that edge's screen position
    // gives the tip on the screen.
    EXPECT_DOUBLE_EQ(p->geometry().left() + p->pfeilX(), spitze.x());
    testhilfe::rendere(*p, "djfenster-bilder", "show-popover", QColor(20, 20, 28));
    // Every caption has all the lines it needs.
    for (const QLabel* l : p->findChildren<QLabel*>())
        EXPECT_GE(l->height(), l->heightForWidth(l->width())) << l->text().toStdString();
    // No stored voice: "Männlich".
    EXPECT_TRUE(p->maennlich->isChecked());
    EXPECT_FALSE(p->weiblich->isChecked());

    struct Kasten {
        QCheckBox* box;
        // A function rather than a value, so the field is read from the model again after each
        // click.
        std::function<bool()> feld;
        const char* schluessel;
    };
    for (const Kasten& c :
         {Kasten{p->ansagen, [&] { return m.ansagenAn(); }, "djAnsagen"},
          Kasten{p->kiStimme, [&] { return m.ansageKIStimme(); }, "djAnsageKIStimme"},
          Kasten{p->refrain, [&] { return m.refrainAn(); }, "djRefrain"},
          Kasten{p->gesamtEQ, [&] { return m.gesamtEQAufMischpult(); }, "djGesamtEQ"},
          Kasten{p->zwischenspiele, [&] { return m.zwischenspieleAn(); }, "djZwischenspiele"}}) {
        // Each box is compared with the model's current value and clicked twice, so the case works
        // from either start and leaves the setting as it found it. Model and store are checked
        // without ruhen(): the click writes both at once.
        const bool vorher = c.feld();
        EXPECT_EQ(c.box->isChecked(), vorher) << c.schluessel;
        c.box->click();
        EXPECT_EQ(c.feld(), !vorher) << c.schluessel;
        EXPECT_EQ(s.vorgaben->wahrheit(c.schluessel), !vorher) << c.schluessel;
        c.box->click();
        EXPECT_EQ(c.feld(), vorher) << c.schluessel;
    }
    // A change in the model shows in the popover.
    m.refrainAn = false;
    s.ruhen();
    EXPECT_FALSE(p->refrain->isChecked());

    // The voices are the server voice's, chosen first.
    p->kiStimme->click();
    // The click toggles, so this makes sure the server voice ended up on. With it off the two
    // voice buttons are disabled, and a disabled button ignores click().
    ASSERT_TRUE(m.ansageKIStimme());
    p->weiblich->click();
    // The voice is stored as a number: 1 for the female one, 0 for the male one.
    EXPECT_EQ(m.ansageStimme(), 1);
    EXPECT_EQ(s.vorgaben->ganzzahl("djAnsageStimme"), 1);
    p->maennlich->click();
    EXPECT_EQ(m.ansageStimme(), 0);

    p->name->setFocus();
    // setText() does not count as an edit by the user. It empties the field so that the text
    // inserted next is the whole name.
    p->name->setText({});
    p->name->insert(QStringLiteral("DJ Kolibri"));
    // insert() is an edit as typing is.
    EXPECT_EQ(m.djName(), "DJ Kolibri");
    EXPECT_EQ(s.vorgaben->text("djName"), "DJ Kolibri");
    m.djName = "Andere";
    s.ruhen();
    EXPECT_EQ(p->name->text(), "Andere");

    // The test announcement: the sample title with the DJ name, spoken over the mix.
    std::vector<std::string> angesagt;
    // Keeps the callback instead of answering at once, so the test can look at the "being made"
    // message before the clip arrives.
    std::function<void(SDJAnsagen::Clip)> fertig;
    int gesprochen = 0;
    SDJAnsagen ansagen;
    ansagen.ansageText = [&](const std::string& naechster, const std::optional<std::string>&,
                             const std::string& dj, long long) {
        angesagt.push_back(naechster + "|" + dj);
        return std::string("Satz");
    };
    ansagen.erzeugen = [&](const std::string&, std::function<void(SDJAnsagen::Clip)> f) { fertig = f; };
    ansagen.sprich = [&](SPlayerMischer&, const std::vector<float>&) { ++gesprochen; };
    // The hooks are set on the class, not on this model, and refer to local variables. They must
    // be taken out again before those go out of scope.
    SoundDJPlayer::setzeAnsagen(ansagen);
    p->probe->click();
    EXPECT_EQ(angesagt, std::vector<std::string>{T("Interpret – Liedtitel") + "|Andere"});
    EXPECT_EQ(m.meldung(), T("Probe-Ansage wird erzeugt …"));
    ASSERT_TRUE(fertig);
    // Delivers a made-up clip of 4410 equal samples; it is passed to sprich within this call, so
    // the count is 1 without ruhen().
    fertig(std::vector<float>(4410, 0.1f));
    EXPECT_EQ(gesprochen, 1);
    SoundDJPlayer::setzeAnsagen({});

    // Dismissed, the popover is gone and a click opens a new one.
    p->close();
    // The popover is gone once the events have run; p must not be used from here on.
    s.ruhen();
    EXPECT_FALSE(k.offen());
    EXPECT_EQ(k.popover(), nullptr);
    k.umschalten();
    EXPECT_TRUE(k.offen());
    k.umschalten();
    EXPECT_FALSE(k.offen());
}

TEST(SDJShowKnopf, AnsageAusSperrtNurIhreTeile) {
    ModellStand s("show-sperren");
    SoundDJPlayer& m = *s.m;
    SDJShowKnopf k(m);
    k.show();
    k.umschalten();
    SDJShowKnopf::Popover* p = k.popover();
    ASSERT_NE(p, nullptr);
    struct Fall {
        bool ansage, ki;
        bool name, kiKasten, wahl, probe;
    };
    // The name, the server voice box and the test button follow the announcement switch. The
    // choice of voice needs the server voice as well, so with announcements on and that voice off
    // it alone is locked. With announcements off the server voice changes nothing.
    for (const Fall& f :
         {Fall{true, true, true, true, true, true}, Fall{true, false, true, true, false, true},
          Fall{false, true, false, false, false, false}, Fall{false, false, false, false, false, false}}) {
        m.ansagenAn = f.ansage;
        m.ansageKIStimme = f.ki;
        s.ruhen();
        EXPECT_EQ(p->name->isEnabled(), f.name) << f.ansage << f.ki;
        EXPECT_EQ(p->kiStimme->isEnabled(), f.kiKasten) << f.ansage << f.ki;
        EXPECT_EQ(p->maennlich->isEnabled(), f.wahl) << f.ansage << f.ki;
        EXPECT_EQ(p->weiblich->isEnabled(), f.wahl) << f.ansage << f.ki;
        EXPECT_EQ(p->probe->isEnabled(), f.probe) << f.ansage << f.ki;
        // These never depend on the announcement.
        for (QWidget* w : {static_cast<QWidget*>(p->refrain), static_cast<QWidget*>(p->gesamtEQ),
                           static_cast<QWidget*>(p->stimmentausch), static_cast<QWidget*>(p->zwischenspiele)})
            EXPECT_TRUE(w->isEnabled());
    }
}

TEST(SDJShowKnopf, StimmentauschFragtDenKIDJ) {
    // The factory has to be in place before ModellStand builds its model, and is taken out right
    // after so that models built later do not get it.
    SoundDJPlayer::setzeDirigentBau([](SoundDJPlayer& modell) -> std::unique_ptr<SDJDirigentBasis> {
        return SDJDirigentAnbindung::dirigentFuer(modell);
    });
    ModellStand s("show-tausch");
    SoundDJPlayer::setzeDirigentBau({});
    SoundDJPlayer& m = *s.m;
    // Proves that the model took the real conductor from the factory; otherwise the message below
    // would say nothing about it.
    ASSERT_NE(dynamic_cast<SDJDirigent*>(&m.dirigent()), nullptr);
    SDJShowKnopf k(m);
    k.show();
    k.umschalten();
    ASSERT_NE(k.popover(), nullptr);
    k.popover()->stimmentausch->click();
    // No deck has been started in this test, so the request is answered with the hint to start a
    // song first.
    EXPECT_EQ(m.meldung(), T("Erst ein Lied starten."));
}

// ---- In the window ----

TEST(DJPlayerAnsicht, KopfUndSetlisteImFenster) {
    ModellStand s("kopf-bild");
    SoundDJPlayer& m = *s.m;
    DJPlayerAnsicht a(m);
    // The start size on a screen 1920 points wide.
    a.resize(1650, 1100);
    a.show();
    s.ruhen();
    ASSERT_NE(a.kopf(), nullptr);
    ASSERT_NE(a.setlisteLeiste(), nullptr);
    // The set-list bar appears with a queued track and goes with the last one.
    EXPECT_FALSE(a.setlisteLeiste()->isVisible());
    const auto t = titel(s, 2);
    m.hinzufuegen(titel(s, 2, "liste"), 0);
    for (const auto& p : t)
        m.vormerken(p, false);
    m.kiDJ = true;
    // Recording is set through the fields alone, which is enough for the header to show its
    // running button at 1:15 in the picture.
    m.aufnahmeLaeuft = true;
    m.aufnahmeSekunden = 75;
    s.ruhen();
    EXPECT_TRUE(a.setlisteLeiste()->isVisible());
    // The bar begins strictly below the header's last row, so the two do not overlap.
    EXPECT_LT(a.kopf()->geometry().bottom(), a.setlisteLeiste()->geometry().top());
    QImage bild = testhilfe::rendere(a, "djfenster-bilder", "kopf-und-setliste", QColor(0, 0, 0));
    // The top rows, enlarged in two halves for the eye.
    const int halb = bild.width() / 2;
    // Each half is doubled in both directions, 130 rows to 260, which keeps the proportions.
    testhilfe::behalte(bild.copy(0, 0, halb, 130).scaled(halb * 2, 260), "djfenster-bilder", "kopf-links");
    testhilfe::behalte(bild.copy(halb, 0, halb, 130).scaled(halb * 2, 260), "djfenster-bilder",
                       "kopf-rechts");
    // The automatic DJ has to go off too: while it is on, the bar stays even with an empty queue.
    m.kiDJ = false;
    m.aufnahmeLaeuft = false;
    m.vormerkungEntfernen(0);
    // Index 0 again, because the second track moved up when the first was removed.
    m.vormerkungEntfernen(0);
    s.ruhen();
    EXPECT_FALSE(a.setlisteLeiste()->isVisible());
}
