/*
 * Exercises the sheet on which a user types a phrase and has it spoken by a chosen group of
 * voices. The tests act on the sheet's own widgets and read back counter, button, messages and
 * list. Behind the sheet stands the phrase store of PadUmfeld, whose fake speech records each
 * request and answers inside the call. The store takes those answers in through the event loop, so
 * a test that starts a generation has to run the loop with warte before it looks at results. The
 * last test brings a store of its own whose quota is used up.
 */
#include "PadTestHilfe.h"

#include "main/padansicht/EigenerSpruchBlatt.h"
#include "main/panel/SPanelTeile.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

double deckkraft(ErzeugenKnopf* k) {
    return k->deckkraft();
}

void warte(SEigeneSprueche& s) {
    // A hundred rounds bound the wait, so a store that never finishes fails the test instead of
    // hanging it. The assertion leaves only this helper; the calling test goes on after it.
    for (int i = 0; i < 100 && s.laeuft(); ++i)
        QApplication::processEvents();
    ASSERT_FALSE(s.laeuft());
}

TEST(EigenerSpruchBlatt, TextFeldZaehlerUndKnopf) {
    PadUmfeld u;
    int geschlossen = 0;
    EigenerSpruchBlatt b(*u.eigene, [&] { ++geschlossen; });
    EXPECT_EQ(b.zaehler()->text(), "0 / 100");
    EXPECT_FALSE(b.erzeugenMoeglich());
    EXPECT_DOUBLE_EQ(deckkraft(b.erzeugenKnopf()), 0.45);

    struct Fall {
        QString text;
        QString zaehler;
        bool moeglich;
    };
    // The counter shows the text as typed, inner and outer blanks included, cut at 100. The button
    // judges what remains without the outer blanks: " a " counts 3 but leaves a single character
    // and is refused. An e with a combining accent counts as one character, so with the "!" the
    // counter shows 2.
    const Fall faelle[] = {
        {QString(250, 'x'), "100 / 100", true},
        {"     ", "5 / 100", false},
        {"a   b", "5 / 100", true},
        {" a ", "3 / 100", false},
        {QString::fromUtf8("e\xcc\x81!"), "2 / 100", true},
    };
    for (const Fall& f : faelle) {
        b.textFeld()->setText(f.text);
        EXPECT_EQ(b.zaehler()->text(), f.zaehler) << f.text.toStdString();
        EXPECT_EQ(b.erzeugenMoeglich(), f.moeglich) << f.text.toStdString();
        EXPECT_DOUBLE_EQ(deckkraft(b.erzeugenKnopf()), f.moeglich ? 1.0 : 0.45);
    }
    // Length in code units: e, the combining accent and "!" make 3, although the counter showed 2
    // for the same text.
    EXPECT_EQ(b.textFeld()->text().size(), 3); // the last one

    QStringList titel;
    for (int i = 0; i < b.auswahl()->count(); ++i)
        titel << b.auswahl()->itemText(i);
    EXPECT_EQ(titel, (QStringList{"Alle Stimmen (15)", QString::fromUtf8("Nur Männer (9)"), "Nur Frauen (6)",
                                  "Englisch (11)", "Deutsch (4)"}));
    EXPECT_EQ(b.frei()->text(),
              QString::fromUtf8(
                  "Noch 5 von 5 eigenen Sprüchen frei – jeder davon darf in allen Stimmen erzeugt werden."));
    EXPECT_FALSE(b.meldung()->isVisibleTo(&b));
    b.fertig()->click();
    EXPECT_EQ(geschlossen, 1);
}

TEST(EigenerSpruchBlatt, ErzeugenZeigtFortschrittUndListe) {
    PadUmfeld u;
    EigenerSpruchBlatt b(*u.eigene, {});
    b.textFeld()->setText("Die   besten Songs");
    b.auswahl()->setCurrentIndex(4); // Deutsch
    b.erzeugenKnopf()->tippe();
    // The fake speech answers at once; the answers reach the store through the event loop.
    EXPECT_TRUE(u.eigene->laeuft());
    EXPECT_TRUE(b.fortschritt()->isVisibleTo(&b));
    // No event has been processed since the tap, so none of the four answers has been counted yet.
    EXPECT_EQ(b.fortschrittText()->text(), "0 / 4");
    EXPECT_FALSE(b.erzeugenMoeglich());
    warte(*u.eigene);
    // Runs of blanks are collapsed before the request, and the German choice stands for speakers
    // 11 to 14, asked in that order.
    EXPECT_EQ(u.anfragen, (std::vector<std::pair<std::string, int>>{{"Die besten Songs", 11},
                                                                    {"Die besten Songs", 12},
                                                                    {"Die besten Songs", 13},
                                                                    {"Die besten Songs", 14}}));
    EXPECT_FALSE(b.fortschritt()->isVisibleTo(&b));
    ASSERT_TRUE(b.meldung()->isVisibleTo(&b));
    EXPECT_EQ(b.meldung()->text(),
              QString::fromUtf8("Fertig: 4 Stimmen. Du findest sie in der Bibliothek unter "
                                "„Eigene“ – auf ein Pad ziehen."));
    QApplication::processEvents();
    auto zeilen = b.liste()->findChildren<SKapsel*>(QStringLiteral("loeschen"));
    // Four voices of one phrase form one entry, so there is one row with one delete button.
    ASSERT_EQ(zeilen.size(), 1u);
    EXPECT_EQ(zeilen[0]->toolTip(), QString::fromUtf8("Löschen"));
    b.show();
    rendere(b, "blatt-nach-erzeugen", 470);

    // Deleting removes the row at once, the files with it.
    const auto datei = u.eigene->url(u.eigene->eintraege()[0].dateien[0]);
    EXPECT_TRUE(fs::exists(datei)) << datei;
    zeilen[0]->tippe();
    // A widget handed to deleteLater stays a child of its parent until this event is delivered.
    // Without it the search for delete buttons below could still find the removed row.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(u.eigene->eintraege().empty());
    EXPECT_FALSE(fs::exists(datei));
    EXPECT_TRUE(b.liste()->findChildren<SKapsel*>(QStringLiteral("loeschen")).isEmpty());
}

TEST(EigenerSpruchBlatt, KontingentMeldungBeiNeuemText) {
    PadUmfeld u;
    // Set before the store is built, so that the store and the sheet start with nothing left.
    u.vorgaben.setzeGanzzahl("eigeneSpruecheFrei", 0);
    SEigeneSprueche::Umgebung e;
    e.ordner = u.basis / "Leer";
    e.vorgaben = &u.vorgaben;
    // A request would fail the test here: with no quota left the store must refuse before it turns
    // to the speech service.
    e.anfrage = [](std::string, int, std::function<void(SEigeneSprueche::Antwort)>) {
        FAIL() << "no request";
    };
    SEigeneSprueche leer(e);
    EigenerSpruchBlatt b(leer, {});
    b.textFeld()->setText("Ganz neu");
    EXPECT_TRUE(b.erzeugenMoeglich()); // the quota does not disable the button
    b.erzeugen();
    ASSERT_TRUE(b.meldung()->isVisibleTo(&b));
    EXPECT_EQ(b.meldung()->text(),
              QString::fromUtf8("Du hast alle 5 eigenen Sprüche verbraucht (mehr gibt es nicht)."));
    EXPECT_EQ(b.frei()->text().left(10), "Noch 0 von");
    b.show();
    rendere(b, "blatt-kontingent", 470);
}

} // namespace
