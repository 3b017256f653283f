#include "main/djfenster/DJPlayerAnsicht.h"
#include "main/djfenster/DJPlayerKarte.h"
#include "main/djfenster/DJPlayerKopf.h"
#include "main/djfenster/DJPlayerListe.h"
#include "main/djfenster/DJSetlisteLeiste.h"
#include "main/djfenster/SDJPlayerFenster.h"
#include "main/djplayer/SDJMasse.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/djwidgets/DJPlayerKompakt.h"
#include "main/djwidgets/SDJAnsageKnopf.h"
#include "main/djwidgets/SDJAusgaengeKopf.h"
#include "main/djwidgets/SDJBedienung.h"
#include "main/djwidgets/SDJDeckAblage.h"
#include "main/djwidgets/SDJDrehregler.h"
#include "main/djwidgets/SDJFader.h"
#include "main/djwidgets/SDJFaderBank.h"
#include "main/djwidgets/SDJKnopf.h"
#include "main/djwidgets/SDJPlayerDemo.h"
#include "main/djwidgets/SDJSkala.h"
#include "main/djwidgets/SDJWelle.h"
#include "main/djwidgets/SDJWelleZoom.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/panel/SAnimation.h"
#include "main/panel/SAuslagernKnopf.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SSchieber.h"
#include "plattform/audiodatei/AudioDatei.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"
#include "tests/djfenster/DJFensterHilfe.h"
#include "tests/djwidgets/DJModellStand.h"
#include "tests/hilfe/BildHilfe.h"
#include "tests/hilfe/FokusHilfe.h"
#include "tests/hilfe/SprachWechsel.h"
#include "tests/hilfe/TextHilfe.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

using djfenstertest::ablegen;
using djfenstertest::nachArt;
using djfenstertest::schreibeTitel;
using djtest::ModellStand;
namespace fs = std::filesystem;

namespace {

// SText carries no meta object of its own, so it is found by dynamic_cast.
std::vector<SText*> texte(QWidget& wurzel) {
    std::vector<SText*> v;
    for (auto* w : wurzel.findChildren<QWidget*>())
        if (auto* t = dynamic_cast<SText*>(w)) v.push_back(t);
    return v;
}

// The widget that accepts drops and shows the given text somewhere inside.
QWidget* ablageMit(QWidget& wurzel, const QString& text) {
    for (auto* t : texte(wurzel))
        if (t->text() == text)
            for (QWidget* w = t; w; w = w->parentWidget())
                if (w->acceptDrops()) return w;
    return nullptr;
}

SText* textMit(QWidget& wurzel, const QString& teil) {
    for (auto* t : texte(wurzel))
        if (t->text().contains(teil)) return t;
    return nullptr;
}

// Pulls seconds of audio through the simulated output (the render side
// takes the decks' requests).
void rechnen(ModellStand& s, double sekunden) {
    ASSERT_NE(s.sim, nullptr);
    const int n = int(sekunden * 44100);
    std::vector<float> l(static_cast<std::size_t>(n)), r(static_cast<std::size_t>(n));
    ASSERT_TRUE(s.sim->rechnen(l.data(), r.data(), n));
}

// The shared showcase player the window opens on, on the stage's defaults and clock.
void richteGemeinsamenPlayerEin(ModellStand& s) {
    SoundDJPlayer::Umgebung u;
    u.vorgaben = s.vorgaben.get();
    u.zeitgeber = &s.zeit;
    u.demo = true;
    u.cacheOrdner = s.ordner / "cache-gemeinsam";
    SoundDJPlayer::einrichten(u);
}

} // namespace

TEST(DJPlayerAnsicht, ZoomStufenUndZeit) {
    auto folge = [](double start, double faktor, int n) {
        std::vector<double> v{start};
        for (int i = 0; i < n; ++i)
            v.push_back(DJPlayerAnsicht::zoomSchritt(v.back(), faktor));
        return v;
    };
    EXPECT_EQ(folge(12, 2.0, 4), (std::vector<double>{12, 8, 4, 2, 2}));
    EXPECT_EQ(folge(12, 0.5, 3), (std::vector<double>{12, 24, 48, 48}));
    // Between two steps the nearer one counts; on a tie the shorter one.
    EXPECT_EQ(DJPlayerAnsicht::zoomSchritt(3, 2.0), 2);
    EXPECT_EQ(DJPlayerAnsicht::zoomSchritt(3, 0.5), 4);
    EXPECT_EQ(DJPlayerAnsicht::zoomSchritt(30, 0.5), 48);
    for (const auto& [s, text] : {std::pair{0.0, "0:00"},
                                  {65.9, "1:05"},
                                  {3600.0, "60:00"},
                                  {-1.0, "0:00"},
                                  {std::numeric_limits<double>::infinity(), "0:00"}})
        EXPECT_EQ(DJPlayerAnsicht::zeit(s), QString(text)) << s;
}

TEST(DJPlayerAnsicht, AblegenLadenTastenUndListen) {
    ModellStand s("fenster-ansicht");
    s.geraet("lautsprecher", "Lautsprecher");
    s.standard("lautsprecher");
    SoundDJPlayer& m = *s.m;
    DJPlayerAnsicht a(m);
    a.resize(1360, 1060);
    a.show();
    s.ruhen();
    EXPECT_DOUBLE_EQ(a.mass(), 1.0);

    // A file dropped on deck B's column lands on deck B.
    const fs::path titel = schreibeTitel(s.ordner, "Klick");
    QWidget* deckB = nullptr;
    for (auto* t : texte(a))
        if (t->text() == "B" && t->parentWidget() && t->parentWidget()->acceptDrops())
            deckB = t->parentWidget();
    ASSERT_NE(deckB, nullptr);
    // The column is the same deck area as the compact player's cards.
    auto* ablageB = dynamic_cast<SDJDeckAblage*>(deckB);
    ASSERT_NE(ablageB, nullptr);
    {
        // While a file hovers it, the column shows what a drop will do.
        QMimeData daten;
        daten.setUrls({QUrl::fromLocalFile(QString::fromStdString(titel.string()))});
        QDragEnterEvent rein(deckB->rect().center(), Qt::CopyAction, &daten, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(deckB, &rein);
        EXPECT_TRUE(a.dropZiel(1));
        EXPECT_FALSE(a.dropZiel(0));
        EXPECT_EQ(ablageB->hinweis(), tq("Hier ablegen: liegt auf diesem Plattenteller"));
        QDragLeaveEvent raus;
        QApplication::sendEvent(deckB, &raus);
        EXPECT_FALSE(a.dropZiel(1));
        EXPECT_TRUE(ablageB->hinweis().isEmpty());
    }
    ablegen(*deckB, titel);
    for (int i = 0; i < 40 && !m.decks()[1].geladen; ++i)
        s.schritt();
    ASSERT_TRUE(m.decks()[1].geladen) << m.meldung().value_or("");
    EXPECT_FALSE(m.decks()[0].geladen);
    s.schritt(2);
    EXPECT_NE(textMit(a, "Klick"), nullptr);

    // The single keys: "b" plays deck B, space stops the leading deck.
    EXPECT_TRUE(a.taste(Qt::Key_B));
    rechnen(s, 0.5);
    s.schritt(2);
    EXPECT_TRUE(m.decks()[1].spielt);
    EXPECT_TRUE(a.taste(Qt::Key_K));
    EXPECT_TRUE(m.kiDJ());
    EXPECT_TRUE(a.taste(Qt::Key_K));
    EXPECT_FALSE(m.kiDJ());
    EXPECT_FALSE(a.taste(Qt::Key_X));
    EXPECT_TRUE(a.taste(Qt::Key_Space)) << "space stops the leading deck";
    rechnen(s, 0.2);
    s.schritt(2);
    EXPECT_FALSE(m.decks()[1].spielt);
    // Typing the DJ name in the header does not play, stop or switch anything.
    const auto ansagen = nachArt<SDJAnsageKnopf>(a);
    ASSERT_EQ(ansagen.size(), 1u);
    SDJAnsageKnopf* ansage = ansagen.front();
    a.activateWindow();
    ansage->name()->setFocus();
    s.ruhen();
    ASSERT_TRUE(ansage->name()->hasFocus());
    for (int k : {Qt::Key_K, Qt::Key_B, Qt::Key_Space, Qt::Key_S})
        EXPECT_FALSE(a.taste(k)) << k;
    EXPECT_FALSE(m.kiDJ());
    ansage->name()->clearFocus();
    s.ruhen();
    EXPECT_TRUE(a.taste(Qt::Key_K)) << "the keys work again once the field lets go";
    EXPECT_TRUE(a.taste(Qt::Key_K));

    // A drop on play list A adds the file there; a double-click loads it on deck A.
    QWidget* listeA = ablageMit(a, tq("Playliste A"));
    ASSERT_NE(listeA, nullptr);
    EXPECT_EQ(listeA, a.liste(0));
    ablegen(*listeA, titel);
    s.schritt(4);
    ASSERT_EQ(m.listen()[0].size(), 1u);
    auto* zeile = a.liste(0)->zeile(0);
    ASSERT_NE(zeile, nullptr);
    EXPECT_EQ(zeile->name(), "Klick");
    QMouseEvent doppel(QEvent::MouseButtonDblClick, QPointF(5, 5), zeile->mapToGlobal(QPointF(5, 5)),
                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zeile, &doppel);
    for (int i = 0; i < 40 && !m.decks()[0].geladen; ++i)
        s.schritt();
    EXPECT_TRUE(m.decks()[0].geladen);

    a.zoomAendern(0, 2.0);
    EXPECT_EQ(a.zoomSek(0), 8);
    EXPECT_EQ(a.zoomSek(1), 12);
    testhilfe::rendere(a, "djfenster-bilder", "dj-fenster", QColor(0, 0, 0));
}

TEST(DJPlayerAnsicht, MassFolgtDemFenster) {
    ModellStand s("fenster-mass");
    DJPlayerAnsicht a(*s.m);
    a.resize(1340, 860);
    a.show();
    s.ruhen();
    EXPECT_DOUBLE_EQ(a.mass(), 0.8);
    a.resize(1360 * 1.3, 1060 * 1.3);
    s.ruhen();
    EXPECT_NEAR(a.mass(), 1.3, 1e-9);
    EXPECT_NEAR(a.fensterHoehe(), 1060 * 1.3, 1);
}

// The window at the size it opens with on a 1280 × 800 screen, in both
// languages, with and without a running recording: the header's parts lie
// side by side inside it, each button as wide as its words.
TEST(DJPlayerAnsicht, PasstAuf1280x800) {
    const auto groesse = SDJMasse::startGroesse(SDJMasse::Groesse{1280, 770}, false, std::nullopt);
    for (const char* sprache : {"de", "en"})
        for (bool aufnahme : {false, true}) {
            SCOPED_TRACE(std::string(sprache) + (aufnahme ? " recording" : ""));
            SoundSprache::setzeAktuell(sprache);
            ModellStand s(std::string("fenster-1280-") + sprache + (aufnahme ? "-auf" : ""));
            SoundDJPlayer& m = *s.m;
            m.decks.aendere([](auto& a) {
                a[0].geladen = true;
                a[0].spielt = true;
                a[0].titel = "Küstenlicht";
                a[0].bpm = a[0].bpmOriginal = 127.6;
                a[0].dauer = 198;
                a[0].position = 61;
                a[0].rest = 137;
                a[1].geladen = true;
                a[1].titel = "Nachtfalter";
                a[1].bpm = a[1].bpmOriginal = 124;
                a[1].dauer = 240;
                a[1].rest = 240;
            });
            m.kiDJ = true;
            m.djName = "DJ Nachtfalke";
            m.aufnahmeLaeuft = aufnahme;
            m.aufnahmeSekunden = 754;
            DJPlayerAnsicht a(m);
            a.resize(int(groesse.breite), int(groesse.hoehe));
            a.show();
            s.ruhen();
            EXPECT_LE(a.width(), 1280 - 16);
            const auto koepfe = nachArt<DJPlayerKopf>(a);
            ASSERT_EQ(koepfe.size(), 1u);
            DJPlayerKopf* kopf = koepfe.front();
            std::vector<QWidget*> teile;
            for (QWidget* w : kopf->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (w->isVisible()) teile.push_back(w);
            for (QWidget* w : teile) {
                EXPECT_TRUE(kopf->rect().contains(w->geometry())) << w->metaObject()->className();
                // Inside the window too, not only inside a header wider than it.
                EXPECT_LE(w->mapTo(&a, QPoint(w->width(), 0)).x(), a.width()) << w->metaObject()->className();
                for (QWidget* v : teile) {
                    if (v == w) continue;
                    EXPECT_FALSE(w->geometry().intersects(v->geometry()))
                        << w->metaObject()->className() << " / " << v->metaObject()->className();
                }
            }
            for (auto* k : nachArt<SDJKnopf>(*kopf)) {
                if (!k->isVisible()) continue;
                EXPECT_GE(k->width(), k->sizeHint().width()) << k->aussehen().text.toStdString();
            }
            // No button anywhere in the window shows its words cut.
            for (auto* k : nachArt<SDJKnopf>(a)) {
                if (!k->isVisibleTo(&a)) continue;
                EXPECT_FALSE(k->gekuerzt()) << k->aussehen().text.toStdString() << " " << k->width() << " of "
                                            << k->sizeHint().width() << " px";
            }
            // The playing deck's button speaks the window's language.
            bool stopp = false;
            for (auto* k : nachArt<SDJKnopf>(a))
                stopp = stopp || k->aussehen().text == tq("STOPP");
            EXPECT_TRUE(stopp);
            testhilfe::rendere(a, "djfenster-bilder",
                               QString("dj-fenster-1280-%1%2").arg(sprache).arg(aufnahme ? "-aufnahme" : ""),
                               QColor(0, 0, 0));
        }
    SoundSprache::setzeAktuell("system");
}

TEST(SDJPlayerFenster, ZeigenUndSchliessen) {
    ModellStand s("fenster-halter");
    richteGemeinsamenPlayerEin(s);
    int an = 0, ab = 0;
    SDJPlayerFenster::setzeAnbindung({[&](QWidget* f) { an += f != nullptr; }, [&] { ++ab; }});
    SDJPlayerFenster::zeigen();
    QWidget* f = SDJPlayerFenster::fenster();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), tq("Kalvero – DJ-Player"));
    // The title follows a change of the interface language at once.
    testhilfe::titelFolgtDerSprache(*f, "Kalvero – DJ-Player", "Kalvero – DJ player");
    // The key monitor recognises the window by this name.
    EXPECT_EQ(f->objectName(), QString(DJPlayerAnsicht::fensterName));
    EXPECT_LE(f->minimumWidth(), 1280 - 16) << "fits a 1280 px screen";
    EXPECT_LE(f->minimumHeight(), 800 - 70);
    const QRect frei = QGuiApplication::primaryScreen()->availableGeometry();
    if (frei.width() >= f->minimumWidth()) {
        EXPECT_GE(f->frameGeometry().left(), frei.left());
    }
    EXPECT_EQ(an, 1);
    // A second call brings the same window forward.
    SDJPlayerFenster::zeigen();
    EXPECT_EQ(SDJPlayerFenster::fenster(), f);
    EXPECT_EQ(an, 1);
    SDJPlayerFenster::verkleinern();
    s.ruhen();
    EXPECT_EQ(SDJPlayerFenster::fenster(), nullptr);
    EXPECT_EQ(ab, 1);
    SDJPlayerFenster::setzeAnbindung({});
}

// The height a widget's layout needs at its present width.
int volleHoehe(QWidget* w) {
    return w->hasHeightForWidth() ? w->heightForWidth(w->width()) : w->sizeHint().height();
}

// What of a play list is in view in the window: its header's "add tracks"
// button, how many of its rows lie wholly inside both the list's own field
// and the view of the area below the decks, and for how many rows that
// visible part of the field has room.
struct ListenSicht {
    bool kopf = false;
    int zeilen = 0;
    int platz = 0;
};
ListenSicht listenSicht(QWidget& f, DJPlayerListe& l, QScrollArea& unten) {
    const auto lage = [&f](QWidget* w) { return QRect(w->mapTo(&f, QPoint(0, 0)), w->size()); };
    const QRect aussen = lage(unten.viewport());
    const QRect innen = lage(l.listenFeld()->viewport()) & aussen;
    ListenSicht s;
    s.kopf = l.hinzufuegenKnopf()->isVisibleTo(&f) && aussen.contains(lage(l.hinzufuegenKnopf()));
    for (int i = 0; i < int(l.gezeigt().size()); ++i)
        if (auto* z = l.zeile(i); z && z->isVisibleTo(&f) && innen.contains(lage(z))) ++s.zeilen;
    s.platz = innen.height() / DJPlayerListe::zeilenHoehe();
    return s;
}

// Six short tracks more in each play list, so that a list has more rows
// than the five it keeps in view.
void fuelleListen(ModellStand& s) {
    static int runde = 0;
    ++runde;
    for (int seite = 0; seite < 2; ++seite) {
        std::vector<fs::path> titel;
        for (int i = 0; i < 6; ++i)
            titel.push_back(schreibeTitel(
                s.ordner,
                "liste-" + std::to_string(runde) + "-" + std::to_string(seite) + "-" + std::to_string(i), 2));
        SoundDJPlayer::gemeinsam().hinzufuegen(titel, seite);
    }
    s.ruhen();
}

// Every widget shown under `wurzel` lies inside its parent and on none of
// its shown siblings. The content of `rolle` scrolls and is left out.
void liegtFrei(QWidget& f, QWidget& wurzel, const QWidget* rolle) {
    const auto gezeigt = [&](const QWidget* w) { return w->isVisibleTo(&f) && !w->size().isEmpty(); };
    const auto name = [](const QWidget* w) {
        return std::string(w->metaObject()->className()) + " " + w->objectName().toStdString();
    };
    std::vector<QWidget*> eltern{&wurzel};
    while (!eltern.empty()) {
        QWidget* e = eltern.back();
        eltern.pop_back();
        std::vector<QWidget*> kinder;
        for (auto* k : e->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (gezeigt(k)) kinder.push_back(k);
        for (std::size_t i = 0; i < kinder.size(); ++i) {
            QWidget* k = kinder[i];
            EXPECT_TRUE(e->rect().contains(k->geometry()))
                << name(k) << " at " << k->y() << " to " << k->geometry().bottom() << " cut by " << name(e)
                << " of height " << e->height();
            for (std::size_t j = i + 1; j < kinder.size(); ++j)
                EXPECT_FALSE(k->geometry().intersects(kinder[j]->geometry()))
                    << name(k) << " at " << k->y() << " to " << k->geometry().bottom() << " on "
                    << name(kinder[j]) << " at " << kinder[j]->y() << " to " << kinder[j]->geometry().bottom()
                    << " in " << name(e);
            if (k != rolle) eltern.push_back(k);
        }
    }
}

// The window as it opens on the screen this program runs with (CTest runs
// this case on a 1280 × 800 and a 1920 × 1080 screen): its frame, title bar
// included, lies on the screen's free area, centred when nothing was saved
// and moved onto it when a saved frame lay above the screen; header, decks,
// mixer and pads lie fully inside the window with nothing around them that
// could scroll them away; each play list shows its header and five rows,
// measured row by row. In both languages.
TEST(SDJPlayerFenster, OeffnetAufDemBildschirm) {
    const QScreen* schirm = QGuiApplication::primaryScreen();
    ASSERT_NE(schirm, nullptr);
    const QRect frei = schirm->availableGeometry();
    const QString groesse = QString("%1x%2").arg(schirm->size().width()).arg(schirm->size().height());
    ModellStand s("fenster-bildschirm-" + groesse.toStdString());
    richteGemeinsamenPlayerEin(s);
    fuelleListen(s);
    struct Oeffnung {
        const char* name;
        std::optional<std::string> gespeichert; // the saved frame text; none: none
        bool mittig;
    };
    const Oeffnung oeffnungen[] = {
        {"neu", std::nullopt, true},
        // The content's corner saved at the screen's top edge, as before:
        // taken as the frame's corner it lies on the screen.
        {"oben", "0 0 1264 760", false},
        {"darueber", "-40 -30 1300 900", false},
    };
    for (const char* sprache : {"de", "en"})
        for (const auto& o : oeffnungen) {
            SCOPED_TRACE(std::string(sprache) + " " + o.name + " " + groesse.toStdString());
            SoundSprache::setzeAktuell(sprache);
            auto& v = VorgabenSpeicher::standard();
            if (o.gespeichert)
                v.setzeText(DJPlayerAnsicht::fensterName, *o.gespeichert);
            else
                v.entferne(DJPlayerAnsicht::fensterName);
            SDJPlayerFenster::zeigen();
            // The scale follows the first size and the layout follows it.
            s.ruhen();
            s.ruhen();
            QWidget* f = SDJPlayerFenster::fenster();
            ASSERT_NE(f, nullptr);
            const QRect rahmen = f->frameGeometry();
            EXPECT_TRUE(frei.contains(rahmen))
                << rahmen.x() << "," << rahmen.y() << " " << rahmen.width() << "×" << rahmen.height();
            EXPECT_GE(rahmen.top(), frei.top());
            EXPECT_GE(f->geometry().top(), rahmen.top());
            if (o.mittig) {
                EXPECT_LE(std::abs(rahmen.center().x() - frei.center().x()), 1);
                EXPECT_LE(std::abs(rahmen.center().y() - frei.center().y()), 1);
            }
            for (const char* name : {"deckA", "mischpult", "deckB"}) {
                auto* w = f->findChild<QWidget*>(name);
                ASSERT_NE(w, nullptr) << name;
                EXPECT_TRUE(w->isVisible()) << name;
                const QRect lage(w->mapTo(f, QPoint(0, 0)), w->size());
                EXPECT_TRUE(f->rect().contains(lage))
                    << name << " at " << lage.y() << " to " << lage.bottom() << " of " << f->height();
                // Laid out at its full height, not squeezed.
                EXPECT_GE(w->height(), volleHoehe(w))
                    << name << " min " << w->minimumHeight() << " max " << w->maximumHeight() << " hint "
                    << w->sizeHint().height() << " breite " << w->width();
                // Nothing around it scrolls.
                for (QWidget* p = w->parentWidget(); p && p != f; p = p->parentWidget())
                    EXPECT_EQ(qobject_cast<QAbstractScrollArea*>(p), nullptr) << name;
            }
            // Pads and play lists scroll in the rest of the window, laid out
            // at their full height; on a full-HD screen everything is in
            // view at once.
            auto* unten = f->findChild<QScrollArea*>("untenRolle");
            ASSERT_NE(unten, nullptr);
            const QRect untenLage(unten->mapTo(f, QPoint(0, 0)), unten->size());
            EXPECT_TRUE(f->rect().contains(untenLage));
            EXPECT_GT(unten->viewport()->height(), 40);
            EXPECT_EQ(unten->verticalScrollBar()->maximum(),
                      std::max(0, unten->widget()->height() - unten->viewport()->height()));
            if (o.mittig && frei.height() >= 1000) {
                EXPECT_EQ(unten->verticalScrollBar()->maximum(), 0);
            }
            // The lists scroll their own rows: they need their header and
            // five rows.
            for (const char* name : {"pads", "listen"}) {
                auto* w = unten->findChild<QWidget*>(name);
                ASSERT_NE(w, nullptr) << name;
                EXPECT_GE(w->height(),
                          std::string(name) == "listen" ? w->minimumSizeHint().height() : volleHoehe(w))
                    << name;
            }
            const auto ansichten = nachArt<DJPlayerAnsicht>(*f);
            ASSERT_EQ(ansichten.size(), 1u);
            for (int seite = 0; seite < 2; ++seite) {
                DJPlayerListe& l = *ansichten.front()->liste(seite);
                ASSERT_GE(l.gezeigt().size(), 6u);
                const ListenSicht sicht = listenSicht(*f, l, *unten);
                EXPECT_TRUE(sicht.kopf) << "list " << seite;
                EXPECT_GE(sicht.zeilen, 5) << "list " << seite;
                EXPECT_GE(sicht.platz, 5) << "list " << seite;
            }
            testhilfe::rendere(*f, "djfenster-bilder",
                               QString("dj-fenster-%1-%2-%3").arg(groesse, sprache, o.name), QColor(0, 0, 0));
            SDJPlayerFenster::verkleinern();
            s.ruhen();
            ASSERT_EQ(SDJPlayerFenster::fenster(), nullptr);
            // The frame saved at closing opens in the same place.
            SDJPlayerFenster::zeigen();
            s.ruhen();
            ASSERT_NE(SDJPlayerFenster::fenster(), nullptr);
            EXPECT_EQ(SDJPlayerFenster::fenster()->frameGeometry(), rahmen);
            SDJPlayerFenster::verkleinern();
            s.ruhen();
        }

    // A title's stems ready on both decks add the stem faders, the stem
    // legend and the stem effects. At every height the window can take,
    // down to its minimum, and at the size it opens with: decks and mixer
    // lie fully in view above the pads, every row of theirs on its own
    // place, nothing cut; the rest scrolls below them. Also with the status
    // line's longest message taking two lines.
    auto& b = SDJBedienung::gemeinsam();
    b.stemsMoeglich = [](const SoundDJPlayer&) { return true; };
    const int mindestB = int(SDJMasse::mindestBreite), mindestH = int(SDJMasse::mindestHoehe);
    struct Fall {
        QSize groesse; // empty: the opening size
        bool meldung = false;
    };
    const Fall faelle[] = {
        {{mindestB, mindestH}}, {{1264, mindestH}}, {{1264, 700}}, {{1264, 715}},
        {{1264, 740}},          {{1264, 760}},      {{}},          {{mindestB, mindestH}, true}};
    for (const char* sprache : {"de", "en"}) {
        SoundSprache::setzeAktuell(sprache);
        // The showcase titles with their stems; the plan line in this language.
        SDJPlayerDemo::einrichten(SoundDJPlayer::gemeinsam());
        ASSERT_EQ(SoundDJPlayer::gemeinsam().stemsBereit(), (std::array<bool, 2>{true, true}));
        fuelleListen(s);
        VorgabenSpeicher::standard().entferne(DJPlayerAnsicht::fensterName);
        SDJPlayerFenster::zeigen();
        s.ruhen();
        s.ruhen();
        QWidget* f = SDJPlayerFenster::fenster();
        ASSERT_NE(f, nullptr);
        const QSize offen = f->size();
        for (const Fall& fall : faelle) {
            const QSize& soll = fall.groesse;
            const QSize g = soll.isEmpty() ? offen : soll;
            const QString masse =
                QString("%1x%2%3").arg(g.width()).arg(g.height()).arg(fall.meldung ? "-meldung" : "");
            SCOPED_TRACE(std::string(sprache) + " Spuren " + groesse.toStdString() + " Fenster " +
                         masse.toStdString());
            if (fall.meldung)
                SoundDJPlayer::gemeinsam().meldung =
                    T("Die Aufnahme wurde beendet – die Datei konnte nicht weitergeschrieben werden "
                      "(Datenträger voll?).");
            f->resize(g);
            s.ruhen();
            s.ruhen();
            ASSERT_EQ(f->size(), g);
            EXPECT_TRUE(frei.contains(f->frameGeometry()));
            auto* unten = f->findChild<QScrollArea*>("untenRolle");
            ASSERT_NE(unten, nullptr);
            const QRect sicht(unten->viewport()->mapTo(f, QPoint(0, 0)), unten->viewport()->size());
            EXPECT_GT(sicht.height(), 40);
            EXPECT_EQ(unten->verticalScrollBar()->maximum(),
                      std::max(0, unten->widget()->height() - unten->viewport()->height()));
            auto* pads = unten->findChild<QWidget*>("pads");
            ASSERT_NE(pads, nullptr);
            EXPECT_GE(pads->height(), volleHoehe(pads));
            const auto ansichten = nachArt<DJPlayerAnsicht>(*f);
            ASSERT_EQ(ansichten.size(), 1u);
            // Below the decks come the pads, or in a window too low for
            // both the play lists; what comes first is in view.
            auto* erstes = ansichten.front()->listenZuerst() ? unten->findChild<QWidget*>("listen") : pads;
            const QRect padLage = QRect(erstes->mapTo(f, QPoint(0, 0)), erstes->size()) & sicht;
            EXPECT_FALSE(padLage.isEmpty()) << "the first rows below the decks are in view";
            // A play list shows its header and room for five rows at the
            // opening size, and its header and at least a row in every
            // lower window. (The showcase lists hold four tracks each; all
            // of them are in view.)
            for (int seite = 0; seite < 2; ++seite) {
                DJPlayerListe& liste = *ansichten.front()->liste(seite);
                const ListenSicht l = listenSicht(*f, liste, *unten);
                if (soll.isEmpty() || ansichten.front()->listenZuerst()) {
                    const int mindestens = soll.isEmpty() ? 5 : 1;
                    EXPECT_TRUE(l.kopf) << "list " << seite;
                    EXPECT_GE(l.platz, mindestens) << "list " << seite;
                    EXPECT_GE(l.zeilen, std::min(mindestens, int(liste.gezeigt().size())))
                        << "list " << seite;
                }
            }
            liegtFrei(*f, *ansichten.front(), unten);
            for (const char* name : {"deckA", "mischpult", "deckB"}) {
                auto* w = f->findChild<QWidget*>(name);
                ASSERT_NE(w, nullptr) << name;
                const QRect lage(w->mapTo(f, QPoint(0, 0)), w->size());
                EXPECT_TRUE(f->rect().contains(lage))
                    << name << " at " << lage.y() << " to " << lage.bottom() << " of " << f->height();
                EXPECT_GE(w->height(), volleHoehe(w)) << name;
                EXPECT_LE(lage.bottom(), sicht.top()) << name << " reaches into the pads";
                int gesehen = 0;
                for (auto* k : w->findChildren<QWidget*>()) {
                    if (!k->isVisibleTo(f)) continue;
                    ++gesehen;
                    const QRect kl(k->mapTo(f, QPoint(0, 0)), k->size());
                    EXPECT_TRUE(lage.contains(kl)) << name << " child " << k->metaObject()->className() << " "
                                                   << kl.y() << " to " << kl.bottom();
                    EXPECT_FALSE(kl.intersects(padLage))
                        << name << " child " << k->metaObject()->className() << " under the pads";
                }
                EXPECT_GT(gesehen, 10) << name;
                // Closing up never cuts a button's words.
                for (auto* k : nachArt<SDJKnopf>(*w))
                    if (k->isVisibleTo(f)) {
                        EXPECT_FALSE(k->gekuerzt()) << name << " " << k->aussehen().text.toStdString();
                    }
            }
            // A full-HD screen has the room at the opening size: only the
            // gaps close up there, and pads and lists are all in view.
            if (soll.isEmpty()) {
                if (frei.height() >= 1000) {
                    EXPECT_LE(ansichten.front()->enge(), 1);
                    EXPECT_FALSE(ansichten.front()->listenZuerst());
                } else {
                    EXPECT_GT(ansichten.front()->enge(), 0);
                }
            }
            testhilfe::rendere(
                *f, "djfenster-bilder",
                QString("dj-fenster-%1-%2-spuren%3").arg(groesse, sprache, soll.isEmpty() ? "" : "-" + masse),
                QColor(0, 0, 0));
            SoundDJPlayer::gemeinsam().meldung = std::nullopt;
        }
        SDJPlayerFenster::verkleinern();
        s.ruhen();
    }
    b = {};
    SoundSprache::setzeAktuell("system");
}

TEST(SDJPlayerFenster, RahmenLiegtAufDemBildschirm) {
    struct Fall {
        QRect rahmen, frei, erwartet;
    } faelle[] = {
        // Centred on a 1280 px screen, the old opening size began at x = −30.
        {{-30, 15, 1340, 860}, {0, 0, 1280, 770}, {0, 0, 1280, 770}},
        {{100, 50, 800, 600}, {0, 0, 1280, 800}, {100, 50, 800, 600}},
        {{1000, 700, 800, 600}, {0, 0, 1280, 800}, {480, 200, 800, 600}},
        {{1200, 10, 1000, 800}, {1280, 0, 1920, 1080}, {1280, 10, 1000, 800}},
        {{-500, -40, 1264, 760}, {0, 30, 1280, 770}, {0, 30, 1264, 760}},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(SDJPlayerFenster::aufBildschirm(f.rahmen, f.frei), f.erwartet)
            << f.rahmen.x() << "," << f.rahmen.y();
}

TEST(DJPlayerKarte, EingeklapptOhnePlayer) {
    bool zu = true;
    int gebaut = 0, ausgelagert = 0;
    DJPlayerKarte k({SBindung<bool>::auf(zu), [&] { ++ausgelagert; },
                     [&] {
                         ++gebaut;
                         return new QWidget;
                     }});
    // Collapsed: only the header row, no player view.
    EXPECT_EQ(k.inhalt(), nullptr);
    EXPECT_EQ(gebaut, 0);
    zu = false;
    k.aktualisieren();
    ASSERT_NE(k.inhalt(), nullptr);
    EXPECT_EQ(gebaut, 1);
    k.aktualisieren();
    EXPECT_EQ(gebaut, 1);
    zu = true;
    k.aktualisieren();
    EXPECT_EQ(k.inhalt(), nullptr);
    ASSERT_NE(k.auslagernKnopf(), nullptr);
    EXPECT_NE(dynamic_cast<SAuslagernKnopf*>(k.auslagernKnopf()), nullptr);
    QMouseEvent los(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                    Qt::NoModifier);
    QApplication::sendEvent(k.auslagernKnopf(), &los);
    EXPECT_EQ(ausgelagert, 1);
}

TEST(DJPlayerKarte, ErsterStartOffenMitKompaktemPlayer) {
    ModellStand s("fenster-karte");
    bool zu = false;
    DJPlayerKarte k({SBindung<bool>::auf(zu), {}, [&] { return new DJPlayerKompakt(*s.m); }});
    ASSERT_NE(k.inhalt(), nullptr);
    EXPECT_NE(dynamic_cast<DJPlayerKompakt*>(k.inhalt()), nullptr);
    EXPECT_EQ(k.auslagernKnopf(), nullptr);
    k.resize(420, 700);
    testhilfe::rendere(k, "djfenster-bilder", "player-karte", QColor(30, 30, 40));
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    SAnimiert::sofort = true;
    return RUN_ALL_TESTS();
}

// The DJ window's view in English: no drawn text is still a German key.
TEST(DJPlayerAnsicht, EnglischOhneDeutscheReste) {
    SoundSprache::setzeAktuell("en");
    {
        ModellStand s("fenster-englisch");
        s.geraet("lautsprecher", "Lautsprecher");
        s.standard("lautsprecher");
        DJPlayerAnsicht a(*s.m);
        a.resize(1360, 1060);
        a.show();
        s.ruhen();
        testhilfe::rendere(a, "djfenster-bilder", "dj-fenster-en", QColor(0, 0, 0));
        EXPECT_EQ(testhilfe::deutscheReste(testhilfe::gezeichneteTexte(a)).join(" | ").toStdString(), "");
    }
    SoundSprache::setzeAktuell("system");
}

namespace {

// Beside what turns the pointer into a hand: the sliders, the channel
// faders and the waveforms, which jump and scrub.
bool djRegler(QWidget* w) {
    return dynamic_cast<SSchieber*>(w) || dynamic_cast<SDJFader*>(w) || dynamic_cast<SDJDrehregler*>(w) ||
           dynamic_cast<SDJWelle*>(w) || dynamic_cast<SDJWelleZoom*>(w);
}

// Where a control lies in the order the keyboard goes through the window,
// top to bottom: the play lists before the pads where they come first.
int abschnitt(QWidget* w, bool listenZuerst) {
    const char* const namen[] = {"deckA", "mischpult", "deckB", listenZuerst ? "listen" : "pads",
                                 listenZuerst ? "pads" : "listen"};
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (dynamic_cast<DJPlayerKopf*>(p)) return 0;
        if (dynamic_cast<DJSetlisteLeiste*>(p)) return 1;
        for (int i = 0; i < 5; ++i)
            if (p->objectName() == namen[i]) return 2 + i;
    }
    return -1;
}

// The DJ window opened on the shared player, at the size it takes on a 1280 × 800 screen.
QWidget* oeffneFenster(ModellStand& s) {
    SDJPlayerFenster::zeigen();
    s.ruhen();
    QWidget* f = SDJPlayerFenster::fenster();
    if (!f) return nullptr;
    const auto g = SDJMasse::startGroesse(SDJMasse::Groesse{1280, 770}, false, std::nullopt);
    f->resize(int(g.breite), int(g.hoehe));
    f->activateWindow();
    if (!QTest::qWaitForWindowActive(f)) return nullptr;
    s.ruhen();
    return f;
}

} // namespace

// The window from the keyboard, in both languages. Tab steps the decks'
// marked spots, so Ctrl+Tab goes once round every control that can be
// worked: the header, deck A, the mixer, deck B, pads and play lists, each
// left to right and top to bottom; each shows a ring while it has the focus.
TEST(SDJPlayerFenster, StrgTabErreichtJedesBedienelement) {
    ModellStand s("fenster-tastatur");
    richteGemeinsamenPlayerEin(s);
    // Both decks loaded: their hot cues and cue buttons can be worked.
    SoundDJPlayer::gemeinsam().decks.aendere([](auto& d) {
        for (auto& deck : d) {
            deck.geladen = true;
            deck.titel = "Küstenlicht";
            deck.dauer = 198;
            deck.rest = 198;
        }
    });
    for (const char* sprache : {"de", "en"}) {
        SCOPED_TRACE(sprache);
        SoundSprache::setzeAktuell(sprache);
        QWidget* f = oeffneFenster(s);
        ASSERT_NE(f, nullptr);
        const auto elemente = testhilfe::bedienelemente(*f, djRegler);
        ASSERT_GT(elemente.size(), 50u);
        // The window opens with no control focused.
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(std::count(elemente.begin(), elemente.end(), QApplication::focusWidget()), 0);

        const auto runde = testhilfe::tabRunde(Qt::ControlModifier, elemente.size() + 40);
        EXPECT_TRUE(runde.rund) << runde.folge.size() << " stops";
        // Ctrl+Shift+Tab goes back the same way.
        ASSERT_GT(runde.folge.size(), 2u);
        runde.folge[2]->setFocus(Qt::TabFocusReason);
        QTest::keyClick(runde.folge[2], Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), runde.folge[1]);
        QTest::keyClick(runde.folge[1], Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), runde.folge[0]);
        const auto ansichten = nachArt<DJPlayerAnsicht>(*f);
        ASSERT_EQ(ansichten.size(), 1u);
        std::vector<int> abschnitte;
        for (QWidget* w : runde.folge)
            abschnitte.push_back(abschnitt(w, ansichten.front()->listenZuerst()));
        EXPECT_TRUE(std::is_sorted(abschnitte.begin(), abschnitte.end()));
        for (std::size_t i = 1; i < runde.folge.size(); ++i) {
            EXPECT_LE(abschnitte[i - 1], abschnitte[i])
                << testhilfe::beschreibe(runde.folge[i - 1]).toStdString() << " before "
                << testhilfe::beschreibe(runde.folge[i]).toStdString();
        }
        // Without the focus each looks different: the ring is gone.
        f->setFocus();
        testhilfe::erwarteErreichtMitRing(elemente, runde);
        // A picture to look at: the window with deck A's volume fader focused.
        auto* bank = nachArt<SDJFaderBank>(*f->findChild<QWidget*>("deckA")).front();
        bank->fader(4)->setFocus(Qt::TabFocusReason);
        testhilfe::rendere(*f, "djfenster-bilder", QString("dj-fenster-fokus-%1").arg(sprache),
                           QColor(0, 0, 0));
        // And with the mixer's transition button, on the brand gradient.
        nachArt<SDJKnopf>(*f->findChild<QWidget*>("mischpult")).front()->setFocus(Qt::TabFocusReason);
        testhilfe::rendere(*f, "djfenster-bilder", QString("dj-fenster-fokus-knopf-%1").arg(sprache),
                           QColor(0, 0, 0));
        SDJPlayerFenster::verkleinern();
        s.ruhen();
    }
    SoundSprache::setzeAktuell("system");
}

// A focused control takes only the keys it works with: the arrows, Page
// Up/Down, Home and End move a fader and the crossfader through their own
// path into the model, Space presses a button. The window's keys stay: K
// switches the AI DJ, Tab steps the spots and leaves the focus where it
// is, Escape and Ctrl+W close the window.
TEST(SDJPlayerFenster, TastenBedienenReglerUndKnoepfeDieKuerzelBleiben) {
    ModellStand s("fenster-tasten");
    richteGemeinsamenPlayerEin(s);
    QWidget* f = oeffneFenster(s);
    ASSERT_NE(f, nullptr);
    SoundDJPlayer& m = SoundDJPlayer::gemeinsam();

    // With nothing focused the single keys work, as before.
    const bool ki = m.kiDJ();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_K);
    EXPECT_EQ(m.kiDJ(), !ki);

    auto* deckA = f->findChild<QWidget*>("deckA");
    ASSERT_NE(deckA, nullptr);
    SDJFader* bass = nachArt<SDJFaderBank>(*deckA).front()->fader(0);
    bass->setFocus(Qt::TabFocusReason);
    const auto bassWert = [&] { return SDJSkala::skala(m.eq()[0][0]); };
    struct Fall {
        Qt::Key taste;
        double wert;
    };
    for (const Fall& fall :
         {Fall{Qt::Key_End, 5}, Fall{Qt::Key_Down, 4}, Fall{Qt::Key_Home, -5}, Fall{Qt::Key_Up, -4},
          Fall{Qt::Key_PageUp, -1.5}, Fall{Qt::Key_Up, -1}, Fall{Qt::Key_PageDown, -3.5}}) {
        QTest::keyClick(bass, fall.taste);
        s.ruhen();
        EXPECT_NEAR(bassWert(), fall.wert, 1e-4) << fall.taste;
        EXPECT_NEAR(bass->werte().wert, fall.wert, 1e-4) << fall.taste;
    }
    // A wider window has the bank build its faders anew; the focus stays on the bass.
    const double breite = bass->werte().breite;
    f->resize(f->width() + 300, f->height());
    s.ruhen();
    bass = nachArt<SDJFaderBank>(*deckA).front()->fader(0);
    EXPECT_NE(bass->werte().breite, breite);
    EXPECT_EQ(QApplication::focusWidget(), bass);
    f->resize(f->width() - 300, f->height());
    s.ruhen();

    SDJFader* laut = nachArt<SDJFaderBank>(*deckA).front()->fader(4);
    laut->setFocus(Qt::TabFocusReason);
    QTest::keyClick(laut, Qt::Key_End);
    QTest::keyClick(laut, Qt::Key_Down);
    EXPECT_NEAR(m.kanalLaut()[0], 0.9, 1e-6);

    auto* mitte = f->findChild<QWidget*>("mischpult");
    ASSERT_NE(mitte, nullptr);
    auto* crossfader = nachArt<SSchieber>(*mitte).front();
    crossfader->setFocus(Qt::TabFocusReason);
    QTest::keyClick(crossfader, Qt::Key_Home);
    EXPECT_DOUBLE_EQ(m.crossfader(), 0.0);
    QTest::keyClick(crossfader, Qt::Key_PageUp);
    EXPECT_NEAR(m.crossfader(), 0.1, 1e-9);

    // Space on a pad switches it, twice back.
    const std::string id = SoundDJPlayer::padListe().front();
    SDJKnopf* pad = nullptr;
    for (auto* k : nachArt<SDJKnopf>(*f->findChild<QWidget*>("pads")))
        if (k->aussehen().text == tq(SoundDJPlayer::padInfo(id)->titel)) pad = k;
    ASSERT_NE(pad, nullptr);
    pad->setFocus(Qt::TabFocusReason);
    const auto an = [&] { return m.padsAn().count(id) > 0 || m.pultPads().count(id) > 0; };
    const bool vorher = an();
    QTest::keyClick(pad, Qt::Key_Space);
    EXPECT_EQ(an(), !vorher);
    QTest::keyClick(pad, Qt::Key_Space);
    EXPECT_EQ(an(), vorher);

    // Space on an output row of the header opens its menu, as a click does.
    auto* ausgaenge = nachArt<SDJAusgaengeKopf>(*f).front();
    QWidget* zeile = ausgaenge->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).front();
    zeile->setFocus(Qt::TabFocusReason);
    bool menue = false;
    QTimer::singleShot(0, [&menue] {
        if (QWidget* m = QApplication::activePopupWidget()) {
            menue = qobject_cast<QMenu*>(m) != nullptr;
            m->close();
        }
    });
    QTest::keyClick(zeile, Qt::Key_Space);
    EXPECT_TRUE(menue);
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    pad->setFocus(Qt::TabFocusReason);

    // The window's own keys go past the focused button.
    QTest::keyClick(pad, Qt::Key_K);
    EXPECT_EQ(m.kiDJ(), ki);
    QTest::keyClick(pad, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), pad) << "Tab steps the spots";
    QTest::keyClick(pad, Qt::Key_Escape);
    s.ruhen();
    EXPECT_EQ(SDJPlayerFenster::fenster(), nullptr) << "Escape closes";

    f = oeffneFenster(s);
    ASSERT_NE(f, nullptr);
    auto* knopf = nachArt<SDJKnopf>(*f->findChild<QWidget*>("deckB")).front();
    knopf->setFocus(Qt::TabFocusReason);
    QTest::keyClick(knopf, Qt::Key_W, Qt::ControlModifier);
    s.ruhen();
    EXPECT_EQ(SDJPlayerFenster::fenster(), nullptr) << "Ctrl+W closes";
}
