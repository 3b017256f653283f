/*
 * These tests drive the real settings window, built on a fresh EinstellStand per case, through the
 * ways its page can change: the static wunsch, the command line, a notification sent with
 * melden(), a sidebar click and the keyboard. They read the outcome from the window's own
 * accessors or from the options in the stand. Calls to weiter() stand between most actions and the
 * checks that follow. The later tests also look at what is painted: background colour, translated
 * texts, uncut titles and the focus mark.
 */
#include "EinstellStand.h"

#include "main/einstellfenster/AllgemeinSeite.h"
#include "main/einstellfenster/ProgrammeSeite.h"
#include "main/einstellfenster/SEinstellTeile.h"
#include "main/panel/SDrehregler.h"
#include "main/panel/SSchalter.h"
#include "main/panel/SSchieber.h"
#include "tests/hilfe/FokusHilfe.h"
#include "tests/hilfe/TextHilfe.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using S = SEinstellSeite;

namespace {

// A stand-in for the AI page of the AI subsystem.
QWidget* kiAttrappe(QWidget* eltern) {
    // The object name is how a test recognises this widget again when the window hands it back as
    // its page view.
    auto* w = new QLabel(QStringLiteral("KI-Seite"), eltern);
    w->setObjectName(QStringLiteral("kiAttrappe"));
    return w;
}

// A page counts as listed when the window has a sidebar row for it. The result follows the order
// of SEinstellSeiten::alle, not the order on screen.
std::vector<S> zeilenSeiten(const SoundEinstellungenAnsicht& a) {
    std::vector<S> v;
    for (const auto s : SEinstellSeiten::alle)
        if (a.leistenZeile(s)) v.push_back(s);
    return v;
}

} // namespace

TEST(SoundEinstellungenAnsicht, OeffnetAufAllgemeinUndHatFesteGroesse) {
    EinstellStand st;
    SoundEinstellungenAnsicht a(st.u);
    EXPECT_EQ(a.seite(), S::allgemein);
    EXPECT_EQ(a.size(), QSize(760, 580));
    ASSERT_NE(a.rolle(), nullptr); // every page but the manual scrolls
    ASSERT_NE(a.seitenAnsicht(), nullptr);
}

TEST(SoundEinstellungenAnsicht, WunschWirdGelesenUndGeleert) {
    EinstellStand st;
    // Both sources name a page here, and the static request has to win over "--seite tasten". It
    // must also be cleared once used, or the next window built would open on the manual again.
    SoundEinstellungenAnsicht::wunsch = "handbuch";
    st.u.argumente << QStringLiteral("--seite") << QStringLiteral("tasten");
    SoundEinstellungenAnsicht a(st.u);
    EXPECT_EQ(a.seite(), S::handbuch);
    EXPECT_FALSE(SoundEinstellungenAnsicht::wunsch.has_value());
    // The manual fills the area itself, without scroll view or title.
    EXPECT_EQ(a.rolle(), nullptr);
    // A later request reaches the existing window through the notification.
    SoundEinstellungenAnsicht::melden(QStringLiteral("tasten"));
    weiter();
    EXPECT_EQ(a.seite(), S::tasten);
    SoundEinstellungenAnsicht::melden(QStringLiteral("handbuch"));
    weiter();
    EXPECT_EQ(a.seite(), S::handbuch);
}

TEST(SoundEinstellungenAnsicht, SeiteAusDerBefehlszeile) {
    EinstellStand st;
    // An unknown name in wunsch neither opens a page nor gets cleared, so the choice falls to the
    // argument after "--seite".
    SoundEinstellungenAnsicht::wunsch = "gibtsnicht";
    st.u.argumente << QStringLiteral("--einstellungen") << QStringLiteral("--seite")
                   << QStringLiteral("regeln");
    SoundEinstellungenAnsicht a(st.u);
    EXPECT_EQ(a.seite(), S::regeln);
    EXPECT_EQ(SoundEinstellungenAnsicht::wunsch, std::optional<std::string>("gibtsnicht"));
}

TEST(SoundEinstellungenAnsicht, MitteilungenOhneSeitennamenAendernNichts) {
    EinstellStand st;
    SoundEinstellungenAnsicht a(st.u);
    // The test leaves the start page first. A wrong value that threw the window back to allgemein
    // would otherwise go unnoticed.
    a.zeigeSeite(S::klang);
    weiter();
    // The values are an empty variant, a number, strings and a byte array. The last one spells a
    // page name that works on the command line, yet it must be ignored because it is not a
    // QString.
    for (const QVariant& objekt : {QVariant(), QVariant(42), QVariant(QStringLiteral("Klang")),
                                   QVariant(QStringLiteral("wolke")), QVariant(QByteArray("regeln"))}) {
        SoundEinstellungenAnsicht::melden(objekt);
        weiter();
        EXPECT_EQ(a.seite(), S::klang) << objekt.toString().toStdString();
    }
}

TEST(SoundEinstellungenAnsicht, KlickInDieSeitenleisteWechseltDieSeite) {
    EinstellStand st;
    SoundEinstellungenAnsicht a(st.u);
    a.show();
    weiter();
    // The window opens on allgemein, so that page comes last: each click then has to change the
    // page, and none can pass by doing nothing.
    for (const auto s :
         {S::klang, S::geraete, S::programme, S::regeln, S::tasten, S::handbuch, S::ueber, S::allgemein}) {
        QWidget* zeile = a.leistenZeile(s);
        ASSERT_NE(zeile, nullptr);
        klicke(zeile);
        weiter();
        EXPECT_EQ(a.seite(), s);
        ASSERT_NE(a.seitenAnsicht(), nullptr) << SEinstellSeiten::rohwert(s);
    }
}

TEST(SoundEinstellungenAnsicht, KiSeiteNurMitIhremTeilUndWennAngeboten) {
    // One combination per case: whether the AI page can be built at all, what the callback says
    // about listing it (nullopt leaves the callback unset), the expected number of rows, and
    // whether a request by name shows the page.
    struct Fall {
        bool hatSeite;
        std::optional<bool> oeffentlich;
        std::size_t zeilen;
        bool rufZeigt;
    };
    // Eight rows are there without the AI page, and it adds the ninth. An unset callback counts as
    // listed, so {true, nullopt} gives 9 just like {true, true}.
    const Fall faelle[] = {
        {false, std::nullopt, 8, false},
        {true, false, 8, true}, // not listed, but a request still shows it
        {true, true, 9, true},
        {true, std::nullopt, 9, true},
    };
    for (const auto& f : faelle) {
        EinstellStand st;
        if (f.hatSeite) st.u.kiSeite = kiAttrappe;
        // The lambda keeps its own copy of the bool, so it does not depend on the case it was made
        // from.
        if (f.oeffentlich) st.u.kiOeffentlich = [o = *f.oeffentlich] { return o; };
        SoundEinstellungenAnsicht a(st.u);
        const auto zeilen = zeilenSeiten(a);
        EXPECT_EQ(zeilen.size(), f.zeilen);
        EXPECT_EQ(a.leiste().size(), f.zeilen);
        // The total alone could hide a wrong row, so the AI row itself must exist exactly when
        // nine are expected.
        EXPECT_EQ(a.leistenZeile(S::ki) != nullptr, f.zeilen == 9);
        SoundEinstellungenAnsicht::melden(QStringLiteral("ki"));
        weiter();
        // In the second case this holds although the sidebar has no row for the page: being listed
        // and being reachable are separate rules.
        EXPECT_EQ(a.seite() == S::ki, f.rufZeigt);
        if (f.rufZeigt) {
            EXPECT_EQ(a.seitenAnsicht()->objectName(), QStringLiteral("kiAttrappe"));
        }
    }
}

// "ki" is a known page name, but without a factory in kiSeite there is nothing to build. The
// window then has to start on allgemein with a valid page view instead of an empty area.
TEST(SoundEinstellungenAnsicht, OhneKiTeilStartetSeiteKiAufAllgemein) {
    for (const bool mitKi : {false, true}) {
        EinstellStand st;
        if (mitKi) st.u.kiSeite = kiAttrappe;
        st.u.argumente << QStringLiteral("--seite") << QStringLiteral("ki");
        SoundEinstellungenAnsicht a(st.u);
        EXPECT_EQ(a.seite(), mitKi ? S::ki : S::allgemein);
        ASSERT_NE(a.seitenAnsicht(), nullptr);
    }
}

// Hiding and showing must not run the choice of the start page again, which would lead back to
// allgemein.
TEST(SoundEinstellungenAnsicht, VerstecktUndWiederGezeigtBleibtDieSeite) {
    EinstellStand st;
    SoundEinstellungenAnsicht a(st.u);
    a.show();
    klicke(a.leistenZeile(S::klang));
    weiter();
    a.hide();
    weiter();
    a.show();
    weiter();
    EXPECT_EQ(a.seite(), S::klang);
}

TEST(SoundEinstellungenAnsicht, HintergrundFolgtDerOption) {
    EinstellStand st;
    SoundEinstellungenAnsicht a(st.u);
    // A point in the content's margin, away from both glows' centres.
    const QPoint mitte(210, 300);
    struct Fall {
        const char* wert;
        QColor farbe;
    };
    // The expected colours differ most in blue: 0.05, 0.17 and 0.13.
    const Fall faelle[] = {{"schwarz", QColor::fromRgbF(0.04f, 0.04f, 0.05f)},
                           {"nacht", QColor::fromRgbF(0.06f, 0.08f, 0.17f)},
                           {"anthrazit", QColor::fromRgbF(0.11f, 0.11f, 0.13f)}};
    QImage vorher;
    for (const auto& f : faelle) {
        // The window already exists when the option changes, so it has to follow at run time and
        // not just read the value once.
        st.optionen->setzeHintergrund(f.wert);
        const QImage bild = rendere(a, QStringLiteral("hintergrund-") + f.wert);
        const QColor c = bild.pixelColor(mitte);
        // The glows lie over the colour; the blue channel tells the three apart.
        EXPECT_NEAR(c.blueF(), f.farbe.blueF(), 0.06) << f.wert;
        // Nacht and anthrazit are only 0.04 apart in blue, within the tolerance of 0.06, so a
        // window stuck on the earlier colour could still pass the check above. Comparing with the
        // picture before catches that. The first round has no such picture and skips it.
        if (!vorher.isNull()) {
            EXPECT_NE(bild.pixelColor(mitte), vorher.pixelColor(mitte)) << f.wert;
        }
        vorher = bild;
    }
}

// Every page in German and English: the sidebar shows each title whole, and
// in English no text is still a German key of the table. The pictures are
// kept for looking at.
TEST(SoundEinstellungenAnsicht, JedeSeiteInBeidenSprachenOhneDeutscheResteUndGanzeTitel) {
    for (const char* sprache : {"de", "en"}) {
        EinstellStand st;
        st.programm("org.example.Player", "Player");
        st.laufe(1.5);
        st.optionen->setzeSprache(sprache);
        // The language is set before the window is built, and the expected titles below come from
        // T() as well, so window and test have to translate into the same language.
        SoundSprache::setzeAktuell(sprache);
        st.u.kiSeite = kiAttrappe;
        SoundEinstellungenAnsicht a(st.u);
        a.show();
        weiter();
        for (const auto s : a.leiste()) {
            a.zeigeSeite(s);
            weiter();
            const QString name = QStringLiteral("seite-%1-%2")
                                     .arg(QString::fromUtf8(SEinstellSeiten::rohwert(s).data()), sprache);
            rendere(a, name);
            QStringList texte = testhilfe::gezeichneteTexte(a);
            // The window picture shows only the part of a page that fits. Here the page is grown
            // to its own size and painted alone, so texts further down are checked too; both lists
            // are joined before the checks.
            if (QWidget* v = a.seitenAnsicht()) {
                v->adjustSize();
                rendere(*v, name + "-ganz");
                texte << testhilfe::gezeichneteTexte(*v);
            }
            const QString titel = QString::fromStdString(T(std::string(SEinstellSeiten::titel(s))));
            EXPECT_TRUE(texte.contains(titel)) << titel.toStdString() << " in " << sprache;
            // Only the English round can look for leftovers, since in German the keys are the
            // proper texts.
            if (std::string_view(sprache) == "en") {
                // Device names are the sound system's and stay as they are.
                for (const auto& g : st.regie->geraete().alle())
                    texte.removeAll(QString::fromStdString(g.name));
                EXPECT_EQ(testhilfe::deutscheReste(texte).join(" | ").toStdString(), "")
                    << name.toStdString();
            }
        }
        // No sidebar title is cut.
        for (const auto s : a.leiste()) {
            QWidget* zeile = a.leistenZeile(s);
            ASSERT_NE(zeile, nullptr);
            const QString titel = QString::fromStdString(T(std::string(SEinstellSeiten::titel(s))));
            // The whole list is compared: a row must paint exactly one text, equal to the full
            // title. A shortened title would be a different string and fail.
            EXPECT_EQ(testhilfe::gezeichneteTexte(*zeile), QStringList{titel}) << sprache;
        }
    }
}

namespace {

// The kit's sliders, knobs and switches, beside Qt's input widgets and all
// that turn the pointer into a hand.
bool istBedienelement(QWidget* w) {
    return testhilfe::istBedienelement(w, [](QWidget* k) {
        return dynamic_cast<SSchalter*>(k) || dynamic_cast<SSchieber*>(k) || dynamic_cast<SDrehregler*>(k);
    });
}

using testhilfe::beschreibe;

// The window shown and active, so controls can take the focus.
void aktiviere(QWidget& w) {
    w.show();
    w.activateWindow();
    // A fatal assertion in a helper leaves only the helper, not the test that called it. It also
    // requires the return type void, so this function cannot hand back a value.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    weiter();
}

} // namespace

TEST(SoundEinstellungenAnsicht, TabErreichtJedesBedienelementJederSeiteUndZeigtDenFokus) {
    for (const char* sprache : {"de", "en"}) {
        EinstellStand st;
        // The program, the favourite and the exception are in place before the window is built, so
        // pages that list such entries have rows with controls to reach.
        st.programm("org.example.Player", "Player");
        st.laufe(1.5);
        st.regie->favoritUmschalten("org.example.Player");
        st.optionen->setzeAusnahmen({"org.example.Werkzeug"});
        st.optionen->setzeSprache(sprache);
        SoundSprache::setzeAktuell(sprache);
        SoundEinstellungenAnsicht a(st.u);
        aktiviere(a);
        for (const auto s : a.leiste()) {
            a.zeigeSeite(s);
            weiter();
            const std::string seite(SEinstellSeiten::rohwert(s));
            std::vector<QWidget*> elemente;
            // This is the list of controls Tab must reach. isVisibleTo() also accepts controls
            // that are scrolled out of sight, since they are not hidden; disabled ones are left
            // out because they cannot take the focus.
            for (QWidget* w : a.seitenAnsicht()->findChildren<QWidget*>())
                if (w->isVisibleTo(&a) && w->isEnabled() && istBedienelement(w)) elemente.push_back(w);

            // From the sidebar once round the Tab chain.
            QWidget* leiste = a.leistenZeile(s)->parentWidget();
            // The rows' common parent holds the focus for the whole sidebar, so it serves as the
            // start and end of the round.
            leiste->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), leiste) << seite;
            std::map<QWidget*, QImage> mitFokus;
            // Normally the break ends the loop when the focus is back at the sidebar. The limit is
            // for a chain that never returns: with 5 controls it stops after 45 presses. The extra
            // 40 leave room for stops that are not in the list, such as widgets outside the page.
            for (std::size_t i = 0; i < elemente.size() + 40; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QWidget* f = QApplication::focusWidget();
                ASSERT_NE(f, nullptr) << seite;
                if (f == leiste) break;
                // The picture is taken while the control has the focus and is compared further
                // down, after the focus has moved on.
                mitFokus[f] = f->grab().toImage();
                // The page scrolled the focused control into sight.
                if (a.rolle() && a.rolle()->isAncestorOf(f)) {
                    // The control's rectangle is moved into viewport coordinates. An overlap is
                    // enough, because a control may be larger than the visible area.
                    const QRect r(f->mapTo(a.rolle()->viewport(), QPoint(0, 0)), f->size());
                    EXPECT_TRUE(a.rolle()->viewport()->rect().intersects(r))
                        << seite << beschreibe(f).toStdString();
                }
            }
            // A loop that ran into its limit leaves the focus somewhere else and fails here.
            EXPECT_EQ(QApplication::focusWidget(), leiste) << seite << ": the chain comes round";
            for (QWidget* w : elemente) {
                const auto it = mitFokus.find(w);
                if (it == mitFokus.end()) {
                    // A missed control is reported and the loop goes on, so one run names every
                    // gap on the page. Without the continue, the next check would read through the
                    // end iterator.
                    ADD_FAILURE() << seite << " " << sprache << ": Tab never reaches "
                                  << beschreibe(w).toStdString();
                    continue;
                }
                // Without the focus it looks different: the ring is gone.
                EXPECT_NE(w->grab().toImage(), it->second)
                    << seite << ": no focus shown on " << beschreibe(w).toStdString();
            }
            if (s == S::allgemein || s == S::programme)
                rendere(a, QStringLiteral("fokus-%1-%2").arg(QString::fromStdString(seite), sprache));
        }
    }
}

TEST(SoundEinstellungenAnsicht, TastenBedienenSchalterWahlFarbeUndSeitenleiste) {
    EinstellStand st;
    SoundEinstellungenAnsicht a(st.u);
    aktiviere(a);
    auto* seite = a.seitenAnsicht();
    ASSERT_NE(seite, nullptr);

    // Space toggles a switch, twice back; other keys leave it.
    const bool vorher = st.optionen->pegelAnzeige();
    SSchalter* pegel = nullptr;
    // Switches carry no name here, so the right one is found by the label painted in its parent.
    // The check for SText children comes first and skips parents without a label.
    for (auto* s : alle<SSchalter>(seite))
        if (s->parentWidget()->findChildren<SText*>().size() > 0 &&
            testhilfe::gezeichneteTexte(*s->parentWidget()).contains(tt("Tanzende Spektrum-Anzeige")))
            pegel = s;
    ASSERT_NE(pegel, nullptr);
    pegel->setFocus(Qt::TabFocusReason);
    rendere(a, QStringLiteral("fokus-schalter"));
    QTest::keyClick(pegel, Qt::Key_Space);
    EXPECT_EQ(st.optionen->pegelAnzeige(), !vorher);
    // The value must still be the toggled one after both keys; an even number of unwanted toggles
    // would slip through if these keys were the only check.
    QTest::keyClick(pegel, Qt::Key_A);
    QTest::keyClick(pegel, Qt::Key_Return);
    EXPECT_EQ(st.optionen->pegelAnzeige(), !vorher);
    QTest::keyClick(pegel, Qt::Key_Space);
    EXPECT_EQ(st.optionen->pegelAnzeige(), vorher);

    // The arrows move a segmented choice along its options and stop at the ends.
    Wahl* hintergrund = nullptr;
    for (auto* w : alle<Wahl>(seite))
        if (w->anzahl() == 3 && testhilfe::gezeichneteTexte(*w->parentWidget()).contains(tt("Hintergrund")))
            hintergrund = w;
    ASSERT_NE(hintergrund, nullptr);
    // Starting at the first option gives a known path: Right leads to anthrazit, two more to
    // nacht, where the last press finds the end. Wrapping round would give schwarz instead. Left
    // then leads back to anthrazit.
    st.optionen->setzeHintergrund("schwarz");
    hintergrund->setFocus(Qt::TabFocusReason);
    rendere(a, QStringLiteral("fokus-wahl"));
    QTest::keyClick(hintergrund, Qt::Key_Right);
    EXPECT_EQ(st.optionen->hintergrund(), "anthrazit");
    QTest::keyClick(hintergrund, Qt::Key_Right);
    QTest::keyClick(hintergrund, Qt::Key_Right);
    EXPECT_EQ(st.optionen->hintergrund(), "nacht");
    QTest::keyClick(hintergrund, Qt::Key_Left);
    EXPECT_EQ(st.optionen->hintergrund(), "anthrazit");

    // The swatches likewise.
    auto* farben = erstes<Farbfelder>(seite);
    ASSERT_NE(farben, nullptr);
    // Feuer is the first swatch. One Right gives eis, and of the two presses of Left the second
    // meets the end and must leave feuer in place.
    st.optionen->setzeAkzent("feuer");
    farben->setFocus(Qt::TabFocusReason);
    rendere(a, QStringLiteral("fokus-farbe"));
    QTest::keyClick(farben, Qt::Key_Right);
    EXPECT_EQ(st.optionen->akzent(), "eis");
    QTest::keyClick(farben, Qt::Key_Left);
    QTest::keyClick(farben, Qt::Key_Left);
    EXPECT_EQ(st.optionen->akzent(), "feuer");

    // Up and Down walk the sidebar; Home and End jump to its ends.
    QWidget* leiste = a.leistenZeile(S::allgemein)->parentWidget();
    leiste->setFocus(Qt::TabFocusReason);
    // leiste() gives the pages in the order the arrows walk them, so the checks use positions and
    // survive a new page in between.
    const auto seiten = a.leiste();
    QTest::keyClick(leiste, Qt::Key_Down);
    weiter();
    EXPECT_EQ(a.seite(), seiten[1]);
    QTest::keyClick(leiste, Qt::Key_Down);
    weiter();
    EXPECT_EQ(a.seite(), seiten[2]);
    QTest::keyClick(leiste, Qt::Key_Up);
    weiter();
    EXPECT_EQ(a.seite(), seiten[1]);
    QTest::keyClick(leiste, Qt::Key_End);
    weiter();
    EXPECT_EQ(a.seite(), seiten.back());
    // Down on the last row must stay there and not wrap round to the first.
    QTest::keyClick(leiste, Qt::Key_Down);
    weiter();
    EXPECT_EQ(a.seite(), seiten.back());
    QTest::keyClick(leiste, Qt::Key_Home);
    weiter();
    EXPECT_EQ(a.seite(), seiten.front());
    // The focus stays in the sidebar while the pages change.
    EXPECT_EQ(QApplication::focusWidget(), leiste);
}

TEST(SoundEinstellungenAnsicht, LeertasteUndEnterDrueckenDieKnoepfe) {
    EinstellStand st;
    st.optionen->setzeAusnahmen({"org.example.Werkzeug", "org.example.Zweites"});
    // The request opens the window directly on the page under test, so no sidebar click is needed.
    SoundEinstellungenAnsicht::wunsch = "programme";
    SoundEinstellungenAnsicht a(st.u);
    aktiviere(a);
    auto* ausnahmen = a.seitenAnsicht()->findChild<QWidget*>(QStringLiteral("ausnahmen"));
    ASSERT_NE(ausnahmen, nullptr);
    auto knoepfe = alle<SymbolKnopf>(ausnahmen);
    // Each exception brings one button, so pressing the first one must remove the first entry and
    // leave "org.example.Zweites".
    ASSERT_EQ(knoepfe.size(), 2u);
    knoepfe[0]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(knoepfe[0], Qt::Key_Space);
    EXPECT_EQ(st.optionen->ausnahmen(), std::vector<std::string>{"org.example.Zweites"});
    weiter();

    // The "add" button opens the picker.
    int gewaehlt = 0;
    // The picker is set after the window was built, so the window has to read it from the stand at
    // the moment of the press. An empty result stands for a choice of no programs.
    st.u.programmeWaehlen = [&gewaehlt](QWidget*) {
        ++gewaehlt;
        return std::vector<std::string>{};
    };
    auto* plus = a.seitenAnsicht()->findChild<QWidget*>(QStringLiteral("ausnahmePlus"));
    ASSERT_NE(plus, nullptr);
    plus->setFocus(Qt::TabFocusReason);
    rendere(a, QStringLiteral("fokus-plus"));
    // Return and Space must each press the button once, hence the count of 2. The switch, in
    // contrast, ignores Return.
    QTest::keyClick(plus, Qt::Key_Return);
    QTest::keyClick(plus, Qt::Key_Space);
    EXPECT_EQ(gewaehlt, 2);
}
