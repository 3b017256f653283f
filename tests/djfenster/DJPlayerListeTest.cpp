/*
 * Drives the two playlists of the DJ window through the real view, hidden from the screen, and
 * compares what they show with the lists held in the model. Most tests follow one path: the lists
 * are filled, an event, button or menu item is sent to a list or row, the model runs until it is
 * quiet, and then rows, order and messages are checked. Because that work is not finished when the
 * call returns, the wait has to come before the checks. Drop mark, search text and wheel state
 * live in the root view and are checked there, while column contents and count labels are checked
 * through static functions.
 */
#include "main/djfenster/DJPlayerListe.h"

#include "main/autodj/SDJReihenfolge.h"
#include "main/djfenster/DJPlayerAnsicht.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/djwidgets/SDJFarbe.h"
#include "main/djwidgets/SDJKnopf.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/panel/SPanelTeile.h"
#include "main/player/SPlayerTonart.h"
#include "main/player/SPlayerWarteschlange.h"
#include "tests/djfenster/DJFensterHilfe.h"
#include "tests/djwidgets/DJModellStand.h"
#include "tests/hilfe/BildHilfe.h"
#include "tests/hilfe/FokusHilfe.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTest>
#include <QWheelEvent>

#include <fstream>

using djfenstertest::ablegen;
using djfenstertest::schreibeTitel;
using djtest::ModellStand;
namespace fs = std::filesystem;

namespace {

// Names of one side in list order, so a whole list can be compared in one expectation. Side 0 is
// list A and side 1 is list B.
std::vector<std::string> namen(const SoundDJPlayer& m, int seite) {
    std::vector<std::string> v;
    for (const auto& e : m.listen()[std::size_t(seite)])
        v.push_back(e.name());
    return v;
}

// Separators come out as a dash, so a comparison covers the grouping of the menu as well as its
// texts and their order.
std::vector<QString> menueTexte(const QMenu& menue) {
    std::vector<QString> v;
    for (const QAction* a : menue.actions())
        v.push_back(a->isSeparator() ? QStringLiteral("–") : a->text());
    return v;
}

// Triggers the action directly, without opening the menu. A text that is not found fails the test
// but does not end it, so the expectations after it still run.
void waehle(QMenu& menue, const QString& text) {
    for (QAction* a : menue.actions())
        if (a->text() == text) {
            // The first match ends the loop at once, so nothing touches the menu's actions again
            // after the slot has run.
            a->trigger();
            return;
        }
    ADD_FAILURE() << "no item " << text.toStdString();
}

// A DJ window's root view on a model of its own, shown offscreen.
struct Fenster {
    // Must stay declared before the view: the view is built on this model, and members are
    // destroyed in reverse order, so the view goes first.
    ModellStand s;
    DJPlayerAnsicht a;
    explicit Fenster(const std::string& name) : s(name), a(*s.m) {
        a.resize(1360, 1060);
        a.show();
        s.ruhen();
    }
    SoundDJPlayer& m() { return *s.m; }
    DJPlayerListe& liste(int seite) { return *a.liste(seite); }
    // The lists as given, from files that need no analysis.
    void fuelle(const std::vector<std::vector<std::string>>& seiten) {
        for (int seite = 0; seite < 2; ++seite) {
            // Each call starts from empty lists, so a loop over cases can call this again and no
            // case inherits the order the last one left.
            m().leeren(seite);
            std::vector<fs::path> urls;
            for (const auto& n : seiten[std::size_t(seite)])
                urls.push_back(pfad(n));
            // Only files without an entry get the stock one of tempo 120 and 200 seconds. A test
            // that needs other tempos enters them before filling, and they are kept.
            for (const auto& u : urls)
                if (!m().analysen.count(u))
                    m().analysen[u] = SDJEintrag(u, SDJEintrag::Status::analysiert, 120, 200, true, 3);
            if (!urls.empty()) m().hinzufuegen(urls, seite);
        }
        // The rows are built from the model, so a test may ask for them only after the model has
        // come to rest.
        s.ruhen();
    }
    fs::path pfad(const std::string& name) const { return s.ordner / (name + ".mp3"); }
};

} // namespace

// Goes through the states of an entry as a table of input and expected columns. It needs no
// window, since the columns are computed from the entry alone.
TEST(DJPlayerListe, SpaltenJeZustand) {
    using S = SDJEintrag::Status;
    const QString schutz =
        tq("Kopiergeschützt (m4p): spielt über die Musik-App – Doppelklick lädt ihn auf einen "
           "Plattenteller.");
    const QString kaputt = tq("Diese Datei lässt sich nicht lesen.");
    const QString kurz =
        tq("Unvollständig: Die Datei endet früher als angegeben – vermutlich abgeschnitten.");
    // Takes the entry by value and returns the changed copy, so a table row can set the flag in
    // the middle of an initialiser.
    const auto abgeschnitten = [](SDJEintrag e) {
        e.unvollstaendig = true;
        return e;
    };
    const QString tonart5 = QString::fromStdString(SPlayerTonart::camelot(5));
    const QString tonart20 = QString::fromStdString(SPlayerTonart::camelot(20));
    // The entry's numbers are tempo, length in seconds, a flag and the key. The flag alone turns
    // the tempo colour from yellow to green. A key of -1 gives an empty column, while 0 is a real
    // key. Tempos are rounded, 125.6 to "126" and 99.4 to "99"; lengths have no hours, so 3600
    // gives "60:00", and a length of 0 leaves the column empty.
    struct Fall {
        SDJEintrag e;
        DJPlayerListe::Spalten soll;
    } faelle[] = {
        {SDJEintrag("/m/a.mp3", S::wartet, 0, 0, false, -1),
         {"hourglass", SDJFarbe::grau(0.56), {}, {}, {}, SDJFarbe::gelb(), {}, SDJFarbe::weiss(0.6)}},
        // A waiting entry shows no tempo even when one is known.
        {SDJEintrag("/m/a.mp3", S::wartet, 128, 61, true, 5),
         {"hourglass",
          SDJFarbe::grau(0.56),
          {},
          tonart5,
          {},
          SDJFarbe::gruen(),
          "1:01",
          SDJFarbe::weiss(0.6)}},
        {SDJEintrag("/m/a.mp3", S::analysiert, 125.6, 185, true, 20),
         {"checkmark.circle.fill",
          SDJFarbe::gruen(),
          {},
          tonart20,
          "126",
          SDJFarbe::gruen(),
          "3:05",
          SDJFarbe::weiss(0.6)}},
        {SDJEintrag("/m/a.mp3", S::analysiert, 0, 0, false, -1),
         {"checkmark.circle.fill",
          SDJFarbe::gruen(),
          {},
          {},
          "–",
          SDJFarbe::gelb(),
          {},
          SDJFarbe::weiss(0.6)}},
        {SDJEintrag("/m/a.mp3", S::analysiert, 99.4, 3600, false, 0),
         {"checkmark.circle.fill",
          SDJFarbe::gruen(),
          {},
          QString::fromStdString(SPlayerTonart::camelot(0)),
          "99",
          SDJFarbe::gelb(),
          "60:00",
          SDJFarbe::weiss(0.6)}},
        {SDJEintrag("/m/a.mp3", S::fehler, 0, 0, false, -1, false),
         {"exclamationmark.triangle.fill",
          SDJFarbe::rot(),
          kaputt,
          {},
          {},
          SDJFarbe::gelb(),
          {},
          SDJFarbe::weiss(0.6)}},
        {SDJEintrag("/m/a.m4p", S::fehler, 0, 0, false, -1, true),
         {"lock.fill", SDJFarbe::orange(), schutz, {}, {}, SDJFarbe::gelb(), {}, SDJFarbe::weiss(0.6)}},
        // Cut short: playable, marked with the warning colour.
        {abgeschnitten(SDJEintrag("/m/a.flac", S::analysiert, 120, 14, true, 20)),
         {"exclamationmark.triangle.fill", SDJFarbe::orange(), kurz, tonart20, "120", SDJFarbe::gruen(),
          "0:14", SDJFarbe::orange()}},
        // A file that cannot be read at all is the error, not a short file.
        {abgeschnitten(SDJEintrag("/m/a.flac", S::fehler, 0, 0, false, -1)),
         {"exclamationmark.triangle.fill",
          SDJFarbe::rot(),
          kaputt,
          {},
          {},
          SDJFarbe::gelb(),
          {},
          SDJFarbe::weiss(0.6)}},
    };
    // The fields are compared one by one and without stopping, so a failure names the column that
    // differs and the remaining cases still run.
    for (const auto& f : faelle) {
        const auto ist = DJPlayerListe::spalten(f.e);
        EXPECT_EQ(ist.symbol, f.soll.symbol);
        EXPECT_EQ(ist.symbolFarbe, f.soll.symbolFarbe) << ist.symbol.toStdString();
        EXPECT_EQ(ist.hilfe, f.soll.hilfe);
        EXPECT_EQ(ist.tonart, f.soll.tonart);
        EXPECT_EQ(ist.tempo, f.soll.tempo) << f.e.bpm;
        EXPECT_EQ(ist.tempoFarbe, f.soll.tempoFarbe);
        EXPECT_EQ(ist.dauer, f.soll.dauer);
        EXPECT_EQ(ist.dauerFarbe, f.soll.dauerFarbe);
    }
}

// Uses real files and the real analysis instead of prepared entries: one playable title and one
// file with text in place of sound, so that both a good and a failed row appear.
TEST(DJPlayerListe, ZeilenZeigenDieEintraege) {
    Fenster f("liste-zeilen");
    auto& m = f.m();
    f.s.geraet("lautsprecher", "Lautsprecher");
    f.s.standard("lautsprecher");
    const fs::path gut = schreibeTitel(f.s.ordner, "Gut");
    const fs::path kaputt = f.s.ordner / "Kaputt.mp3";
    std::ofstream(kaputt) << "kein Ton";
    m.hinzufuegen({gut, kaputt}, 1);
    // A failed analysis also leaves an entry, so two entries mean both files are done. The limit
    // of 40 steps makes a stuck analysis fail the test instead of hanging it.
    for (int i = 0; i < 40 && m.analysen.size() < 2; ++i)
        f.s.schritt();
    f.s.ruhen();
    // Has to hold before going on, because the loop below indexes the list and its rows.
    ASSERT_EQ(m.listen()[1].size(), 2u);
    auto& l = f.liste(1);
    ASSERT_EQ(l.gezeigt(), (std::vector<int>{0, 1}));
    for (int i = 0; i < 2; ++i) {
        auto* z = l.zeile(i);
        ASSERT_NE(z, nullptr);
        const auto& e = m.listen()[1][std::size_t(i)];
        EXPECT_EQ(z->position(), i);
        EXPECT_EQ(z->name(), QString::fromStdString(e.name()));
        // The row must show exactly what the static function computes for the entry, so the table
        // of states above holds for the visible rows too.
        EXPECT_EQ(z->inhalt(), DJPlayerListe::spalten(e));
        EXPECT_EQ(z->symbolFeld()->toolTip(), DJPlayerListe::spalten(e).hilfe);
        EXPECT_EQ(z->ziehHinweis()->toolTip(),
                  tq("Auf einen Plattenteller ziehen: liegt dort sofort bereit"));
        EXPECT_NE(z->cover(), nullptr);
    }
    EXPECT_EQ(l.zeile(0)->inhalt().symbol, "checkmark.circle.fill");
    EXPECT_EQ(l.zeile(1)->inhalt().symbol, "exclamationmark.triangle.fill");
    // Asking for a row past the last one gives null, not a failure.
    EXPECT_EQ(l.zeile(2), nullptr);
    testhilfe::rendere(l, "djfenster-bilder", "playliste-zustaende", QColor(20, 20, 30));
    // A dragged row carries its file's address.
    std::unique_ptr<QMimeData> daten(DJPlayerListe::ziehDaten(gut));
    ASSERT_EQ(daten->urls().size(), 1);
    EXPECT_EQ(daten->urls()[0].toLocalFile().toStdString(), gut.string());

    // Double-click in list B loads deck B; "Auf Deck A laden" in list B loads
    // deck A and marks the entry as list B's playing one.
    QMouseEvent doppel(QEvent::MouseButtonDblClick, QPointF(5, 5), l.zeile(0)->mapToGlobal(QPointF(5, 5)),
                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Sent straight to the row, so the handler has run when this returns. Loading the deck takes
    // further steps, hence the loop that follows.
    QApplication::sendEvent(l.zeile(0), &doppel);
    for (int i = 0; i < 40 && !m.decks()[1].geladen; ++i)
        f.s.schritt();
    EXPECT_TRUE(m.decks()[1].geladen);
    // Checked before deck A is loaded below; afterwards it could no longer show that the
    // double-click left that deck alone.
    EXPECT_FALSE(m.decks()[0].geladen);
    QMenu menue;
    // The menu is filled into an object the caller owns, so its items can be read and triggered
    // without a popup that would block the test.
    l.baueZeilenMenue(0, menue);
    waehle(menue, tq("Auf Deck A laden"));
    for (int i = 0; i < 40 && !m.decks()[0].geladen; ++i)
        f.s.schritt();
    EXPECT_TRUE(m.decks()[0].geladen);
    // The right side is list B. Its entry 0 counts as playing although the title sits on deck A:
    // the mark follows the list the title came from, not the deck.
    EXPECT_EQ(m.warte().laeuftIndex(SPlayerWarteschlange::Seite::rechts), std::optional<std::int64_t>(0));
}

// Grows list A from zero to four titles and checks at each length which controls are there.
// Clearing appears from one title, sorting from two and searching from four; the hint shows only
// at zero.
TEST(DJPlayerListe, KopfJeAnzahl) {
    Fenster f("liste-kopf");
    const std::vector<std::string> alle = {"a", "b", "c", "d"};
    for (std::size_t n = 0; n <= alle.size(); ++n) {
        // Takes the first n names, so n = 2 gives "a" and "b". List B is emptied each time.
        f.fuelle({std::vector<std::string>(alle.begin(), alle.begin() + std::ptrdiff_t(n)), {}});
        auto& l = f.liste(0);
        // Adds the length to every failure message inside the loop, as the expectations below do
        // not name it.
        SCOPED_TRACE(n);
        EXPECT_EQ(l.anzahlText()->text(), DJPlayerListe::anzahlBeschriftung(int(n)));
        EXPECT_EQ(l.suchfeld()->isVisible(), n > 3);
        EXPECT_EQ(l.sortierKnopf()->isVisible(), n >= 2);
        EXPECT_EQ(l.leerenKnopf()->isVisible(), n >= 1);
        EXPECT_TRUE(l.hinzufuegenKnopf()->isVisible());
        EXPECT_EQ(l.leerHinweis()->isVisible(), n == 0);
        QMenu menue;
        l.baueSortierMenue(menue);
        // A Qt list: GCC 12 misreads the vector built up here as out of bounds.
        QStringList soll{tq("Nach Tempo sortieren")};
        if (n >= 3) soll << tq("Harmonisch sortieren");
        // Below two titles the sort button is hidden, so what its menu would hold is left open.
        if (n >= 2) {
            const auto ist = menueTexte(menue);
            EXPECT_EQ(QStringList(ist.begin(), ist.end()), soll);
        }
    }
    auto& l = f.liste(0);
    EXPECT_EQ(l.suchfeld()->placeholderText(), tq("Suchen …"));
    EXPECT_EQ(l.hinzufuegenKnopf()->aussehen().text, tq("Titel hinzufügen …"));
    EXPECT_EQ(l.sortierKnopf()->aussehen().text, tq("Sortieren"));
    EXPECT_EQ(l.sortierKnopf()->aussehen().symbol, "arrow.up.arrow.down");
    EXPECT_EQ(
        l.sortierKnopf()->toolTip(),
        tq("Ordnet die Playliste vom langsamsten zum schnellsten Titel – ein sanfter Anstieg wie bei einem "
           "echten Set.") +
            "\n" +
            tq("Ordnet die Playliste so, dass ähnliches Tempo und passende Tonarten nebeneinander stehen – "
               "die weichsten Übergänge."));
    // The empty hint says what to do; list B is empty all along.
    std::vector<QString> hinweis;
    // Picks the text widgets out of all children by cast and keeps the order they are found in, so
    // both the wording and the sequence of the two lines are fixed.
    for (auto* w : f.liste(1).leerHinweis()->findChildren<QWidget*>())
        if (auto* t = dynamic_cast<SText*>(w)) hinweis.push_back(t->text());
    EXPECT_EQ(hinweis, (std::vector<QString>{tq("Musikdateien hierher ziehen"),
                                             tq("Auch ganze Ordner – der KI-DJ macht den Rest.")}));
    // The hint covers the whole list area. Without this attribute it would take the mouse events
    // meant for the list beneath it.
    EXPECT_TRUE(f.liste(1).leerHinweis()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // It lies over the list area.
    EXPECT_EQ(f.liste(1).leerHinweis()->geometry(), f.liste(1).listenFeld()->geometry());
    // Set only so that the picture rendered next shows an insert mark, here at row 2 of list A.
    f.a.setzeEinfuegeMarke(QStringLiteral("0-2"));
    testhilfe::rendere(f.a, "djfenster-bilder", "playlisten", QColor(0, 0, 0));
}

// German has the same word for one and for many, English does not, so 1 is the case that matters:
// "1 track" against "0 tracks" and "12 tracks".
TEST(DJPlayerListe, AnzahlInBeidenSprachen) {
    struct Fall {
        const char* sprache;
        int n;
        const char* text;
    } faelle[] = {{"de", 0, "0 Titel"},  {"de", 1, "1 Titel"}, {"de", 2, "2 Titel"},
                  {"en", 0, "0 tracks"}, {"en", 1, "1 track"}, {"en", 12, "12 tracks"}};
    for (const auto& f : faelle) {
        // The language is a setting of the whole process, not of a window. It must be set before
        // the label is built.
        SoundSprache::setzeAktuell(f.sprache);
        EXPECT_EQ(DJPlayerListe::anzahlBeschriftung(f.n), QString::fromUtf8(f.text)) << f.sprache << f.n;
    }
    // Put back so that later tests in the same process do not run in English. A failed expectation
    // above does not skip this, since none of them ends the test.
    SoundSprache::setzeAktuell("system");
}

// Sorts a list of three known tempos and one unknown through the menu and checks that model and
// rows agree.
TEST(DJPlayerListe, SortierenUndLeeren) {
    Fenster f("liste-sortieren");
    auto& m = f.m();
    // The model gets its harmonic order from this hook: pairs of tempo and key go in, and
    // positions in the old list come out in the new order. It is static, so it applies to every
    // model until it is taken out again below.
    SoundDJPlayer::setzeHarmonischeFolge([](const std::vector<std::pair<double, std::int64_t>>& paare) {
        std::vector<SDJReihenfolge::Titel> titel;
        for (const auto& [bpm, tonart] : paare)
            titel.push_back({bpm, tonart});
        std::vector<int> folge;
        for (std::size_t i : SDJReihenfolge::harmonisch(titel, &SPlayerTonart::passt))
            folge.push_back(int(i));
        return folge;
    });
    // Tempos 128, 90, 175 and one never analysed; no keys.
    const std::vector<std::pair<std::string, double>> tempi = {{"a", 128}, {"b", 90}, {"c", 175}};
    // Entered before the lists are filled, because filling leaves existing entries alone.
    // Otherwise all titles would have tempo 120 and there would be nothing to sort.
    for (const auto& [n, bpm] : tempi)
        m.analysen[f.pfad(n)] = SDJEintrag(f.pfad(n), SDJEintrag::Status::analysiert, bpm, 100, true, -1);
    // Still waiting and without a tempo. Sorting by tempo puts it last, after 90, 128 and 175,
    // although it has no number to compare.
    m.analysen[f.pfad("d")] = SDJEintrag(f.pfad("d"), SDJEintrag::Status::wartet);
    struct Fall {
        const char* punkt;
        std::vector<std::string> danach;
    } faelle[] = {
        {"Nach Tempo sortieren", {"b", "a", "c", "d"}},
        // From the slowest: 175 is nearly twice 90, the unknown tempo costs
        // less than 128 after 175.
        {"Harmonisch sortieren", {"b", "c", "d", "a"}},
    };
    for (const auto& fall : faelle) {
        // Sorting changes the list itself, so each case starts again from a, b, c, d.
        f.fuelle({{"a", "b", "c", "d"}, {}});
        QMenu menue;
        f.liste(0).baueSortierMenue(menue);
        waehle(menue, tq(fall.punkt));
        f.s.ruhen();
        EXPECT_EQ(namen(m, 0), fall.danach) << fall.punkt;
        // The rows follow the model.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(f.liste(0).zeile(i)->name().toStdString(), fall.danach[std::size_t(i)]);
    }
    // An empty function removes the hook, so tests that run later do not sort with this one.
    SoundDJPlayer::setzeHarmonischeFolge({});

    // "Leeren" empties the list at once and the hint comes back.
    f.liste(0).leerenKnopf()->tippe();
    f.s.ruhen();
    EXPECT_TRUE(m.listen()[0].empty());
    EXPECT_TRUE(f.liste(0).leerHinweis()->isVisible());
    EXPECT_FALSE(f.liste(0).leerenKnopf()->isVisible());
}

TEST(DJPlayerListe, SucheUndLoeschen) {
    Fenster f("liste-suche");
    auto& m = f.m();
    // Five titles, because the search field shows only from four on.
    f.fuelle({{"Abend", "Morgen", "ABBA", "Mittag", "Nacht"}, {}});
    auto& l = f.liste(0);
    // Typing goes to the root view's search text of this side only.
    l.suchfeld()->setText("ab");
    EXPECT_EQ(f.a.suche(0), "ab");
    EXPECT_EQ(f.a.suche(1), "");
    // Shown rows are given as positions in the full list. Case does not matter: "ab" finds Abend
    // at 0 and ABBA at 2. A leading blank counts as a character, so " ab" finds nothing.
    struct Fall {
        QString suche;
        std::vector<int> gezeigt;
    } faelle[] = {
        {"ab", {0, 2}}, {"", {0, 1, 2, 3, 4}}, {"M", {1, 3}}, {" ab", {}}, // taken as typed, not trimmed
        {"xyz", {}},
    };
    for (const auto& fall : faelle) {
        f.a.setzeSuche(0, fall.suche);
        EXPECT_EQ(l.gezeigt(), fall.gezeigt) << fall.suche.toStdString();
        // Checks the other direction too: a text set on the root view has to arrive in the field.
        EXPECT_EQ(l.suchfeld()->text(), fall.suche);
        // The count is the whole list; no hint while rows are only hidden.
        EXPECT_EQ(l.anzahlText()->text(), DJPlayerListe::anzahlBeschriftung(5));
        EXPECT_FALSE(l.leerHinweis()->isVisible());
        // Row i is the i-th row shown, while its position is the place in the full list. With "M",
        // row 0 has position 1 and row 1 has position 3.
        for (std::size_t i = 0; i < fall.gezeigt.size(); ++i)
            EXPECT_EQ(l.zeile(int(i))->position(), fall.gezeigt[i]);
    }
    // Deleting shown rows while others are hidden removes exactly those.
    f.a.setzeSuche(0, "M");
    // The numbers are shown rows, not list positions. With "M" active, 0 and 1 stand for Morgen
    // and Mittag; read as list positions they would have removed Abend and Morgen.
    l.zeilenLoeschen({0, 1});
    f.s.ruhen();
    EXPECT_EQ(namen(m, 0), (std::vector<std::string>{"Abend", "ABBA", "Nacht"}));
    EXPECT_EQ(l.gezeigt(), std::vector<int>{});
    // Down to three the field goes, and its text still filters.
    EXPECT_FALSE(l.suchfeld()->isVisible());
    // A match may lie anywhere in the name: "a" also finds Nacht.
    f.a.setzeSuche(0, "a");
    EXPECT_EQ(l.gezeigt(), (std::vector<int>{0, 1, 2}));
    f.a.setzeSuche(0, "abb");
    EXPECT_EQ(l.gezeigt(), std::vector<int>{1});
    // The delete key on a row is the same action.
    QKeyEvent entf(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // With "abb" active the only row shown is ABBA, at list position 1. If the key used the row
    // number as the position, Abend would be removed instead.
    QApplication::sendEvent(l.zeile(0), &entf);
    f.s.ruhen();
    EXPECT_EQ(namen(m, 0), (std::vector<std::string>{"Abend", "Nacht"}));
    // Cleared before the next part, since the text would otherwise go on filtering the new titles.
    f.a.setzeSuche(0, "");
    // The window's single keys keep quiet while the field has the focus.
    f.fuelle({{"a", "b", "c", "d"}, {}});
    // A field gets the keyboard focus only in an active window, so this comes before setting the
    // focus.
    f.a.activateWindow();
    l.suchfeld()->setFocus();
    f.s.ruhen();
    ASSERT_TRUE(l.suchfeld()->hasFocus());
    EXPECT_TRUE(f.a.suchtFokus());
    // False means the key was not taken as a window shortcut, so it is left for the text field.
    EXPECT_FALSE(f.a.taste(Qt::Key_K));
    EXPECT_FALSE(m.kiDJ());
}

// Checks the whole menu for each list first, then triggers single items. The item for moving names
// the other list and so differs by side.
TEST(DJPlayerListe, ZeilenMenue) {
    Fenster f("liste-menue");
    auto& m = f.m();
    f.fuelle({{"a", "b"}, {"c"}});
    for (int seite = 0; seite < 2; ++seite) {
        QMenu menue;
        f.liste(seite).baueZeilenMenue(0, menue);
        EXPECT_EQ(menueTexte(menue),
                  (std::vector<QString>{
                      tq("Jetzt reinmischen"), tq("Als Nächstes spielen"), tq("Vormerken (danach)"), "–",
                      tq("Auf Deck A laden"), tq("Auf Deck B laden"),
                      tq(seite == 0 ? "In Playliste B verschieben" : "In Playliste A verschieben"), "–",
                      tq("Aus der Liste entfernen")}));
    }
    // The cases build on one another, so their order matters; the lists are not refilled. From {a,
    // b} and {c}: "b" is queued; "a" goes to the end of B, giving {b} and {c, a}; "c" goes to the
    // end of A, giving {b, c} and {a}; then row 1 of A, now "c", is removed. The queue keeps "b"
    // throughout.
    struct Fall {
        int seite, position;
        const char* punkt;
        std::vector<std::string> a, b;
        std::vector<std::string> vorgemerkt;
    } faelle[] = {
        {0, 1, "Vormerken (danach)", {"a", "b"}, {"c"}, {"b"}},
        {0, 0, "In Playliste B verschieben", {"b"}, {"c", "a"}, {"b"}},
        {1, 0, "In Playliste A verschieben", {"b", "c"}, {"a"}, {"b"}},
        {0, 1, "Aus der Liste entfernen", {"b"}, {"a"}, {"b"}},
    };
    for (const auto& fall : faelle) {
        QMenu menue;
        f.liste(fall.seite).baueZeilenMenue(fall.position, menue);
        waehle(menue, tq(fall.punkt));
        f.s.ruhen();
        EXPECT_EQ(namen(m, 0), fall.a) << fall.punkt;
        EXPECT_EQ(namen(m, 1), fall.b) << fall.punkt;
        std::vector<std::string> vorgemerkt;
        // The queue holds full paths. They are cut down to the bare file name to match the names
        // in the table.
        for (const auto& u : m.vorgemerkt())
            vorgemerkt.push_back(u.stem().string());
        EXPECT_EQ(vorgemerkt, fall.vorgemerkt);
    }
}

// A drop on a row inserts before it, and a drop on the free area appends. A file already in one of
// the lists is moved, not added a second time.
TEST(DJPlayerListe, AblegenLegtVorDieZeile) {
    Fenster f("liste-ablegen");
    auto& m = f.m();
    const fs::path ordner = f.s.ordner / "Ordner";
    // The folder holds music on two levels, a name that starts with a dot, and a picture. Dropped
    // as a whole it gives .x, y and z: subfolders are searched, the dotted file counts and the
    // picture is passed over.
    fs::create_directories(ordner / "unter");
    std::ofstream(ordner / "z.mp3") << "";
    std::ofstream(ordner / "bild.png") << "";
    std::ofstream(ordner / "unter" / "y.flac") << "";
    std::ofstream(ordner / ".x.wav") << "";
    std::ofstream(f.s.ordner / "text.txt") << "";
    // Drops on a row (its position) or on the list's free area (none).
    struct Fall {
        const char* was;
        int seite;
        // The target is the row meant at the time of the drop, not a fixed index. Dropping a0 on
        // row 2 means before a2; once a0 is taken out, a2 sits at index 1, and the result is a1,
        // a0, a2, a3. If the target row is itself dragged, as with a2, a0, a1 onto a0, the block
        // lands before the next row that stays, here a3.
        std::optional<int> zeile;
        std::vector<fs::path> dateien;
        std::vector<std::string> a, b;
        bool keineMusik = false;
    } faelle[] = {
        {"a row of A onto B's row 1", 1, 1, {f.pfad("a1")}, {"a0", "a2", "a3"}, {"b0", "a1", "b1", "b2"}},
        {"a row of A onto B's free area",
         1,
         {},
         {f.pfad("a1")},
         {"a0", "a2", "a3"},
         {"b0", "b1", "b2", "a1"}},
        {"a later row up", 0, 1, {f.pfad("a3")}, {"a0", "a3", "a1", "a2"}, {"b0", "b1", "b2"}},
        {"an earlier row down", 0, 2, {f.pfad("a0")}, {"a1", "a0", "a2", "a3"}, {"b0", "b1", "b2"}},
        {"a row onto its own free area", 0, {}, {f.pfad("a1")}, {"a0", "a2", "a3", "a1"}, {"b0", "b1", "b2"}},
        // Several rows at once keep the order they were dragged in, before the target row.
        {"three rows onto a later row",
         0,
         3,
         {f.pfad("a2"), f.pfad("a0"), f.pfad("a1")},
         {"a2", "a0", "a1", "a3"},
         {"b0", "b1", "b2"}},
        {"three rows onto one of them",
         0,
         0,
         {f.pfad("a2"), f.pfad("a0"), f.pfad("a1")},
         {"a2", "a0", "a1", "a3"},
         {"b0", "b1", "b2"}},
        {"rows of both lists onto row 2",
         0,
         2,
         {f.pfad("b1"), f.pfad("a0")},
         {"a1", "b1", "a0", "a2", "a3"},
         {"b0", "b2"}},
        {"three new files onto row 2",
         0,
         2,
         {f.pfad("n1"), f.pfad("n2"), f.pfad("n3")},
         {"a0", "a1", "n1", "n2", "n3", "a2", "a3"},
         {"b0", "b1", "b2"}},
        {"a folder onto the free area",
         0,
         {},
         {ordner},
         {"a0", "a1", "a2", "a3", ".x", "y", "z"},
         {"b0", "b1", "b2"}},
        {"nothing but other files",
         1,
         0,
         {ordner / "bild.png", f.s.ordner / "text.txt"},
         {"a0", "a1", "a2", "a3"},
         {"b0", "b1", "b2"},
         true},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.was);
        f.fuelle({{"a0", "a1", "a2", "a3"}, {"b0", "b1", "b2"}});
        // A message stays until it is replaced or cleared, so one from an earlier case would spoil
        // the check for none.
        m.meldung = std::nullopt;
        auto& l = f.liste(fall.seite);
        // Without a row number the list widget itself receives the drop, which stands for its free
        // area.
        QWidget* ziel = fall.zeile ? static_cast<QWidget*>(l.zeile(*fall.zeile)) : &l;
        ASSERT_NE(ziel, nullptr);
        // Dragged out of a row, a file is what the row carries.
        std::vector<fs::path> urls;
        for (const auto& d : fall.dateien) {
            // Built with the same function the rows use for dragging, so the test also covers the
            // way from path to address and back. The caller owns the returned data.
            std::unique_ptr<QMimeData> daten(DJPlayerListe::ziehDaten(d));
            urls.push_back(daten->urls()[0].toLocalFile().toStdString());
        }
        // Accepted even when no music is among the files. They are sorted out after the drop, and
        // the user learns of it through the message.
        EXPECT_TRUE(ablegen(*ziel, urls));
        f.s.ruhen();
        EXPECT_EQ(namen(m, 0), fall.a);
        EXPECT_EQ(namen(m, 1), fall.b);
        if (fall.keineMusik)
            EXPECT_EQ(m.meldung(), T("Das sind keine Musikdateien (mp3, m4a, wav, aiff, flac)."));
        else
            EXPECT_FALSE(m.meldung());
        EXPECT_FALSE(f.a.einfuegeMarke()) << "the mark goes with the drop";
    }
}

// Sends enter and leave events without a real drag. The mark is kept once for the whole window as
// side and row, so "0-1" is row 1 of list A, and a row is drawn marked when it matches.
TEST(DJPlayerListe, EinfuegeMarkeFolgtDemZug) {
    Fenster f("liste-marke");
    f.fuelle({{"a0", "a1", "a2"}, {"b0"}});
    auto& l = f.liste(0);
    QMimeData daten;
    daten.setUrls({QUrl::fromLocalFile(QString::fromStdString(f.pfad("b0").string()))});
    // Returns whether the widget took the drag. Qt offers a drop only to a widget that has
    // accepted the drag first.
    auto betreten = [&](QWidget* w) {
        QDragEnterEvent e(QPoint(5, 5), Qt::CopyAction, &daten, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
        return e.isAccepted();
    };
    auto verlassen = [&](QWidget* w) {
        QDragLeaveEvent e;
        QApplication::sendEvent(w, &e);
    };
    EXPECT_TRUE(betreten(l.zeile(1)));
    EXPECT_EQ(f.a.einfuegeMarke(), std::optional<QString>("0-1"));
    EXPECT_TRUE(l.zeile(1)->markiert());
    EXPECT_FALSE(l.zeile(0)->markiert());
    verlassen(l.zeile(1));
    EXPECT_FALSE(f.a.einfuegeMarke());
    EXPECT_TRUE(betreten(l.zeile(2)));
    EXPECT_EQ(f.a.einfuegeMarke(), std::optional<QString>("0-2"));
    // Leaving clears only this row's own mark: one that another row set
    // in the meantime stays.
    f.a.setzeEinfuegeMarke(QStringLiteral("0-0"));
    // Row 2 is left while the mark already names row 0. If leaving cleared any mark, moving
    // between rows could wipe the new row's mark.
    verlassen(l.zeile(2));
    EXPECT_EQ(f.a.einfuegeMarke(), std::optional<QString>("0-0"));
    EXPECT_TRUE(l.zeile(0)->markiert());
    f.a.setzeEinfuegeMarke(std::nullopt);
    // List B's rows carry their side in the mark; the free area sets none.
    betreten(f.liste(1).zeile(0));
    EXPECT_EQ(f.a.einfuegeMarke(), std::optional<QString>("1-0"));
    verlassen(f.liste(1).zeile(0));
    // The free area accepts the drag although it shows no mark: a drop there goes to the end, so
    // there is no row to point at.
    EXPECT_TRUE(betreten(&l));
    EXPECT_FALSE(f.a.einfuegeMarke());
    // Something else than files is not taken.
    QMimeData text;
    text.setText("kein Pfad");
    QDragEnterEvent e(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // Sent to a row that would set a mark for files, so both refusals, of the drag and of the
    // mark, come from the kind of data.
    QApplication::sendEvent(l.zeile(0), &e);
    EXPECT_FALSE(e.isAccepted());
    EXPECT_FALSE(f.a.einfuegeMarke());
}

TEST(DJPlayerListe, DateiwahlFuegtAuchDoppeltHinzu) {
    Fenster f("liste-wahl");
    auto& m = f.m();
    f.fuelle({{"a0", "a1"}, {}});
    const fs::path ordner = f.s.ordner / "Wahl";
    fs::create_directories(ordner);
    std::ofstream(ordner / "w.mp3") << "";
    std::ofstream(ordner / "notiz.txt") << "";
    // An empty value stands for a cancelled dialog, which is not the same as a choice without
    // music.
    std::optional<std::vector<fs::path>> wahl;
    // Takes the place of the file dialog. The variable is captured by reference, so each
    // assignment further down changes what the next click on the button gets.
    f.liste(0).waehler = [&] { return wahl; };
    // Cancelled: nothing.
    f.liste(0).hinzufuegenKnopf()->tippe();
    EXPECT_EQ(namen(m, 0), (std::vector<std::string>{"a0", "a1"}));
    // A file the list holds is listed again; folders are opened.
    wahl = std::vector<fs::path>{f.pfad("a0"), ordner};
    f.liste(0).hinzufuegenKnopf()->tippe();
    f.s.ruhen();
    // The chosen a0 is appended a second time. From the folder only w comes in; the text file
    // beside it is passed over.
    EXPECT_EQ(namen(m, 0), (std::vector<std::string>{"a0", "a1", "a0", "w"}));
    // Dropping that file again moves the entry instead.
    ablegen(f.liste(0), ordner / "w.mp3");
    f.s.ruhen();
    // Dropping w on the free area moves it to the end, where it already is, so the list looks
    // unchanged. The drop on row 0 that follows shows that it really is a move.
    EXPECT_EQ(namen(m, 0), (std::vector<std::string>{"a0", "a1", "a0", "w"}));
    ablegen(*f.liste(0).zeile(0), ordner / "w.mp3");
    f.s.ruhen();
    EXPECT_EQ(namen(m, 0), (std::vector<std::string>{"w", "a0", "a1", "a0"}));
    // Only other files: the model says so and nothing changes.
    wahl = std::vector<fs::path>{ordner / "notiz.txt"};
    f.liste(0).hinzufuegenKnopf()->tippe();
    f.s.ruhen();
    EXPECT_EQ(m.meldung(), T("Das sind keine Musikdateien (mp3, m4a, wav, aiff, flac)."));
    // Still the four entries from before: the refused choice neither adds nor removes any.
    EXPECT_EQ(m.listen()[0].size(), 4u);
}

// Wheel movement over a deck's waveform zooms in fixed steps. Up goes from 12 to 8 to 4 seconds,
// down from 12 to 24. Movements too small for a step are added up until they make one.
TEST(DJPlayerAnsicht, RadZoomSammeltDieWege) {
    Fenster f("rad");
    // The event goes to the viewport of a list, not to a waveform. What zooms is decided by the
    // deck set on the root view, not by the widget that receives the wheel.
    auto rad = [&](QPoint pixel, QPoint winkel) {
        QWheelEvent e(QPointF(5, 5), f.a.mapToGlobal(QPointF(5, 5)), pixel, winkel, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(f.liste(0).listenFeld()->viewport(), &e);
    };
    // Steps of a precise device (points) or of a wheel that moves in lines
    // (120 per line); each case starts at 12 s over deck A.
    struct Fall {
        // A precise device gives a pixel distance, a line wheel leaves it empty. Ten points are
        // kept as a remainder; ten more make twenty, which is one step and leaves 0. Opposite
        // movements cancel out: -10 and then +10 end at 12 seconds with nothing left.
        const char* was;
        std::vector<std::pair<QPoint, QPoint>> ereignisse;
        double zoom;
        double rest;
    } faelle[] = {
        {"one line up", {{{}, {0, 120}}}, 8, 0},
        {"one line down", {{{}, {0, -120}}}, 24, 0},
        {"two lines up", {{{}, {0, 120}}, {{}, {0, 120}}}, 4, 0},
        {"precise 10 and 10", {{{0, 10}, {0, 10}}, {{0, 10}, {0, 10}}}, 8, 0},
        {"precise 10", {{{0, 10}, {0, 10}}}, 12, 10},
        {"precise −10 then +10", {{{0, -10}, {0, -10}}, {{0, 10}, {0, 10}}}, 12, 0},
        {"precise −20", {{{0, -20}, {0, -20}}}, 24, 0},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.was);
        // A new window for each case, because zoom and remainder stay in the view and would carry
        // over into the next one.
        Fenster g("rad-fall");
        g.a.setzeRadDeck(0);
        for (const auto& [pixel, winkel] : fall.ereignisse) {
            QWheelEvent e(QPointF(5, 5), g.a.mapToGlobal(QPointF(5, 5)), pixel, winkel, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(g.a.liste(0), &e);
        }
        EXPECT_EQ(g.a.zoomSek(0), fall.zoom);
        EXPECT_EQ(g.a.zoomSek(1), 12);
        EXPECT_EQ(g.a.radSumme(), fall.rest);
    }
    // Deck B's waveform under the pointer zooms deck B only; the remainder
    // stays when the pointer leaves, and with no deck the wheel passes.
    f.a.setzeRadDeck(1);
    // Ten points are not enough for a step, so the zoom stays at 12 and 10 is remembered.
    rad({0, 10}, {0, 10});
    f.a.setzeRadDeck(std::nullopt);
    // With no deck set, neither this nor the full line after it may change the zoom or the stored
    // 10.
    rad({0, 10}, {0, 10});
    rad({}, {0, 120});
    EXPECT_EQ(f.a.zoomSek(1), 12);
    EXPECT_EQ(f.a.radSumme(), 10);
    f.a.setzeRadDeck(1);
    // The stored 10 and these 10 make the step from 12 to 8. Without the remainder from before,
    // the zoom would still be 12.
    rad({0, 10}, {0, 10});
    EXPECT_EQ(f.a.zoomSek(1), 8);
    EXPECT_EQ(f.a.zoomSek(0), 12);
    // A hidden window hears no wheel.
    f.a.hide();
    // A full line up, which would go from 8 to 4 if the hidden window still listened; deck B is
    // still set.
    rad({}, {0, 120});
    EXPECT_EQ(f.a.zoomSek(1), 8);
}

// The rows from the keyboard, as a Qt list: one stop of the window's Ctrl+Tab
// chain, the row that had the focus last; Up, Down, Home and End move along
// the rows shown, the focused row shows the ring and Delete removes it.
TEST(DJPlayerListe, ZeilenSindEinTabHalt) {
    Fenster f("liste-tasten");
    f.fuelle({{"Abend", "Mittag", "Nacht"}, {}});
    auto& l = f.liste(0);
    f.a.activateWindow();
    // Keys and focus need an active window, and activation arrives later than the request. Without
    // it the checks below would mean nothing, so the test ends here if it fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.a));
    // Walks the tab chain once from the root view and keeps only the stops that are rows. The
    // result shows how many rows are stops and which ones. It moves the focus away, which the
    // picture comparison below relies on.
    const auto zeilenInRunde = [&] {
        f.a.setFocus();
        std::vector<QWidget*> zeilen;
        for (QWidget* w : testhilfe::tabRunde(Qt::ControlModifier, 200).folge)
            for (int i = 0; i < 3; ++i)
                if (w == l.zeile(i)) zeilen.push_back(w);
        return zeilen;
    };
    EXPECT_EQ(zeilenInRunde(), std::vector<QWidget*>{l.zeile(0)});

    l.zeile(0)->setFocus(Qt::TabFocusReason);
    struct Fall {
        Qt::Key taste;
        int zeile;
    };
    // Each key starts from the row the last one reached, beginning at row 0: Down to 1, Down to 2,
    // then Down stays at 2. Home goes to 0, Up stays there and End goes to 2. The ends do not wrap
    // round.
    for (const Fall fall : {Fall{Qt::Key_Down, 1}, Fall{Qt::Key_Down, 2}, Fall{Qt::Key_Down, 2},
                            Fall{Qt::Key_Home, 0}, Fall{Qt::Key_Up, 0}, Fall{Qt::Key_End, 2}}) {
        QTest::keyClick(QApplication::focusWidget(), fall.taste);
        EXPECT_EQ(QApplication::focusWidget(), l.zeile(fall.zeile)) << fall.taste;
    }
    // Taken while row 2 still has the focus. The walk on the next line takes the focus away, so
    // the second picture must differ.
    const QImage mitFokus = l.zeile(2)->grab().toImage();
    EXPECT_EQ(zeilenInRunde(), std::vector<QWidget*>{l.zeile(2)}) << "the row focused last";
    EXPECT_NE(l.zeile(2)->grab().toImage(), mitFokus) << "the ring goes with the focus";

    // The walk left the focus elsewhere, so it is set again before the key is pressed.
    l.zeile(2)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(l.zeile(2), Qt::Key_Delete);
    f.s.ruhen();
    EXPECT_EQ(namen(f.m(), 0), (std::vector<std::string>{"Abend", "Mittag"}));
}
