/*
 * Covers the sound library of the card: which catalogue sounds a category, a speaker and a search
 * text select, and how tiles are previewed by mouse and keyboard. The filter is tested first as a
 * plain function returning catalogue numbers, then through the widget inside a real SamplerKarte,
 * which shares its sampler with the PadUmfeld. Whether a tile sounds is read from the number of
 * running voices. The tile field needs its size set before it is clicked, because the tests aim at
 * tile rectangles.
 */
#include "PadTestHilfe.h"

#include "main/einstellungen/SoundSprache.h"
#include "main/padansicht/SamplerBibliothek.h"
#include "main/panel/SChip.h"
#include "main/sampler/SSampleKatalog.h"
#include "main/sampler/SSprache.h"
#include "tests/hilfe/TextHilfe.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>

namespace {

// The button that caused the event is none for a move, while knoepfe is the state after it; that
// is why a release is sent with no button held.
void maus(QWidget& w, QEvent::Type art, QPointF wo, Qt::MouseButtons knoepfe) {
    QMouseEvent e(art, wo, w.mapToGlobal(wo), art == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  knoepfe, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

// The rectangle depends on the field's present width, so callers resize the field to its
// heightForWidth first.
void tippe(KachelFeld& f, std::size_t i) {
    const QPointF mitte = f.rechteck(i).center();
    maus(f, QEvent::MouseButtonPress, mitte, Qt::LeftButton);
    maus(f, QEvent::MouseButtonRelease, mitte, Qt::NoButton);
}

TEST(SamplerBibliothek, Kategorien) {
    struct Fall {
        int bank, sprecher;
        std::size_t anzahl;
        long long erste, letzte;
    };
    // Category 1 holds 15 speakers with 50 phrases each, so speaker 3 covers 3 × 50 = 150 to 199
    // and speaker 14 ends at 749. Category 2 ignores the speaker, and the number 7, which names no
    // category, gives the whole catalogue like 0.
    const Fall faelle[] = {
        {0, -1, 825, 0, 824},  {1, -1, 750, 0, 749}, {1, 3, 50, 150, 199},  {1, 14, 50, 700, 749},
        {2, -1, 25, 750, 774}, {2, 3, 25, 750, 774}, {3, -1, 50, 775, 824}, {7, -1, 825, 0, 824},
    };
    for (const Fall& f : faelle) {
        const auto t = SamplerBibliothek::treffer(f.bank, f.sprecher, {});
        // Fatal, because front and back below must not be called on an empty result.
        ASSERT_EQ(t.size(), f.anzahl) << f.bank << "/" << f.sprecher;
        EXPECT_EQ(t.front(), f.erste);
        EXPECT_EQ(t.back(), f.letzte);
    }
}

TEST(SamplerBibliothek, Suche) {
    const auto klein = SamplerBibliothek::treffer(0, -1, "party");
    EXPECT_FALSE(klein.empty());
    EXPECT_EQ(SamplerBibliothek::treffer(0, -1, "PARTY"), klein);
    // A phrase whose short name is cut is found through its full text.
    bool ueberText = false;
    // One hit whose short name lacks the word is enough to prove that the full text was searched
    // as well.
    for (long long nr : klein) {
        const SSample& s = SSampleKatalog::alle()[std::size_t(nr)];
        if (!QString::fromStdString(s.name).contains("party", Qt::CaseInsensitive)) ueberText = true;
    }
    EXPECT_TRUE(ueberText);
    // The text is used as typed: a trailing blank must occur.
    for (long long nr : SamplerBibliothek::treffer(0, -1, "party ")) {
        const SSample& s = SSampleKatalog::alle()[std::size_t(nr)];
        EXPECT_TRUE(QString::fromStdString(s.name).contains("party ", Qt::CaseInsensitive) ||
                    QString::fromStdString(s.text.value_or("")).contains("party ", Qt::CaseInsensitive));
    }
    // Strictly fewer hits than without the blank, which would not hold if the text were trimmed
    // before the search.
    EXPECT_LT(SamplerBibliothek::treffer(0, -1, "party ").size(), klein.size());
    // Category and text apply together: the word occurs in the catalogue but not among the sounds
    // of category 2.
    EXPECT_TRUE(SamplerBibliothek::treffer(2, -1, "party").empty());
}

TEST(SamplerBibliothek, ChipsSprecherUndSucheBleiben) {
    PadUmfeld u;
    SamplerKarte k(u.karte());
    k.show();
    SamplerBibliothek& b = *k.bibliothek();
    EXPECT_EQ(b.kacheln()->kacheln().size(), 825u);
    EXPECT_FALSE(b.sprecherKnopf()->isVisibleTo(&b));

    b.setzeBibBank(1);
    EXPECT_TRUE(b.sprecherKnopf()->isVisibleTo(&b));
    EXPECT_EQ(b.sprecherText(), "Alle Sprecher");
    QMenu m;
    b.sprecherMenue(m);
    // The entry for all speakers comes first, followed by 15 speakers, so entry 13 is speaker 12.
    // That speaker's phrases start at 12 × 50 = 600, the number in the first tile's payload below.
    ASSERT_EQ(m.actions().size(), 16);
    EXPECT_EQ(m.actions()[1]->text(), QString::fromUtf8("Onyx (EN, männlich)"));
    EXPECT_EQ(m.actions()[13]->text(), QString::fromUtf8("Seraphina (DE, weiblich)"));
    m.actions()[13]->trigger();
    EXPECT_EQ(b.bibSprecher(), 12);
    EXPECT_EQ(b.sprecherText(), "Seraphina (DE)");
    EXPECT_EQ(b.kacheln()->kacheln().size(), 50u);
    EXPECT_EQ(b.kacheln()->kacheln()[0].nutzlast, "kalvero-sound:600");
    // The fixture has no phrase files: the tip says where they are missing.
    EXPECT_EQ(b.kacheln()->kacheln()[0].tooltip, QString::fromStdString(*SSampleKatalog::alle()[600].text) +
                                                     QString::fromUtf8("  –  Seraphina") + "\n" +
                                                     QString::fromStdString(SSprache::fehltHinweis()));
    rendere(b, "bibliothek-sprecher");

    // Another category and back: the speaker is still chosen.
    b.setzeBibBank(0);
    // The choice is kept but has no effect here: the first category shows all 825 sounds although
    // a speaker is still set.
    EXPECT_EQ(b.kacheln()->kacheln().size(), 825u);
    b.setzeBibBank(1);
    EXPECT_EQ(b.bibSprecher(), 12);
    EXPECT_EQ(b.kacheln()->kacheln().size(), 50u);

    // The search works on top of category and speaker, so it narrows the 50 tiles of speaker 12.
    b.suchFeld()->setText("SPRING");
    EXPECT_EQ(b.suche(), "SPRING");
    EXPECT_EQ(b.kacheln()->kacheln().size(), 1u); // "Springt, springt, springt!"

    // Closed, the panel keeps only its header; the state survives.
    b.setzeOffen(false);
    EXPECT_FALSE(b.inhalt()->isVisibleTo(&b));
    // The default passed is true, so a false answer can only come from a stored value.
    EXPECT_FALSE(u.panelVorgaben.wahr("padsBibliothek", true));
    b.setzeOffen(true);
    EXPECT_TRUE(b.inhalt()->isVisibleTo(&b));
}

TEST(SamplerBibliothek, AntippenSpieltAuchBeiAusgeschaltetenPads) {
    PadUmfeld u;
    SamplerKarte k(u.karte());
    k.show();
    // Switches off the pads but not the preview: the tap below must still start a voice.
    k.setzePadsAn(false);
    SamplerBibliothek& b = *k.bibliothek();
    b.setzeBibBank(2);
    b.resize(500, 400);
    KachelFeld& f = *b.kacheln();
    f.resize(480, f.heightForWidth(480));
    ASSERT_EQ(f.kacheln().size(), 25u);
    // Category 2 starts at 750, so tile 11 carries 761.
    EXPECT_EQ(f.kacheln()[11].nutzlast, "kalvero-sound:761");
    tippe(f, 11);
    EXPECT_EQ(u.s->laufendeStimmen(), 1);
    // A spoken phrase without its recording is dimmed and stays silent.
    b.setzeBibBank(1);
    // The new category has a different number of tiles, so the height is worked out again before a
    // tile is hit by position.
    f.resize(480, f.heightForWidth(480));
    EXPECT_FALSE(f.kacheln()[0].bereit);
    tippe(f, 0);
    // Still the one voice from the tap before; the silent tile added none.
    EXPECT_EQ(u.s->laufendeStimmen(), 1);
}

// The library's tiles from the keyboard: Tab reaches the field, the arrow
// keys move along the tiles, Space plays the one the ring is on.
TEST(SamplerBibliothek, KachelnMitDerTastatur) {
    PadUmfeld u;
    SamplerKarte k(u.karte());
    k.show();
    SamplerBibliothek& b = *k.bibliothek();
    b.setzeBibBank(2);
    b.resize(500, 400);
    KachelFeld& f = *b.kacheln();
    f.resize(480, f.heightForWidth(480));
    EXPECT_TRUE(f.focusPolicy() & Qt::TabFocus);
    f.setFocus(Qt::TabFocusReason);
    // Sent straight to the field, so the test does not depend on the window system giving it the
    // keyboard.
    const auto taste = [&f](Qt::Key t) {
        QKeyEvent e(QEvent::KeyPress, t, Qt::NoModifier);
        QApplication::sendEvent(&f, &e);
    };
    EXPECT_EQ(f.aktuell(), 0u);
    // Eleven steps right, then one left and one right again, end on tile 11.
    for (int i = 0; i < 11; ++i)
        taste(Qt::Key_Right);
    taste(Qt::Key_Left);
    taste(Qt::Key_Right);
    EXPECT_EQ(f.aktuell(), 11u);
    taste(Qt::Key_Space);
    EXPECT_EQ(u.s->laufendeStimmen(), 1);
    taste(Qt::Key_End);
    EXPECT_EQ(f.aktuell(), 24u);
    taste(Qt::Key_Right);
    // The ring stops at the last of the 25 tiles and does not wrap around.
    EXPECT_EQ(f.aktuell(), 24u);
    taste(Qt::Key_Home);
    EXPECT_EQ(f.aktuell(), 0u);
}

TEST(SamplerBibliothek, EigeneSprueche) {
    PadUmfeld u;
    SamplerKarte k(u.karte());
    k.show();
    SamplerBibliothek& b = *k.bibliothek();
    b.setzeBibBank(4);
    EXPECT_TRUE(b.erzeugenKnopf()->isVisibleTo(&b));
    EXPECT_TRUE(b.leerHinweis()->isVisibleTo(&b));
    EXPECT_TRUE(b.kacheln()->kacheln().empty());

    // One phrase in three voices becomes three tiles, in the order of the speakers asked for, so
    // index 1 belongs to speaker 7.
    u.eigene->erzeuge("Hallo Kalvero", {0, 7, 12});
    for (int i = 0; i < 50 && u.eigene->laeuft(); ++i)
        QApplication::processEvents();
    ASSERT_FALSE(u.eigene->laeuft());
    const auto& k3 = b.kacheln()->kacheln();
    ASSERT_EQ(k3.size(), 3u);
    EXPECT_FALSE(b.leerHinweis()->isVisibleTo(&b));
    const auto& e = u.eigene->eintraege()[0];
    EXPECT_EQ(k3[1].text, QString::fromUtf8("Hallo Kalvero · Shimmer"));
    // The payload joins the stored file name and the display name with a "|", the form that
    // SamplerKarte::dateiAusNutzlast takes apart.
    EXPECT_EQ(k3[1].nutzlast, QString::fromUtf8("kalvero-datei:") +
                                  QString::fromStdString(e.dateien[1].datei) +
                                  QString::fromUtf8("|Hallo Kalvero · Shimmer"));
    EXPECT_TRUE(k3[1].tooltip.isEmpty());
    EXPECT_EQ(k3[1].farbe, QColor::fromRgbF(1.0f, 0.98f, 0.8f));
    // The search text does not apply here.
    b.setzeSuche("nichts passt");
    EXPECT_EQ(b.kacheln()->kacheln().size(), 3u);
    rendere(b, "bibliothek-eigene");

    // A tap previews the file.
    b.kacheln()->resize(480, b.kacheln()->heightForWidth(480));
    tippe(*b.kacheln(), 0);
    EXPECT_EQ(u.s->laufendeStimmen(), 1);
}

} // namespace

// The first chip reads "All" in English (the DJ outputs' "Everyone" has keys
// of its own), and the card leaves no German key behind.
TEST(SamplerBibliothek, EnglischAllUndKeineDeutschenReste) {
    // The language holds for the whole process, so it is set before the card is built and put back
    // at the end. The checks in between are of the kind that continue after a failure, which makes
    // sure the reset is reached.
    SoundSprache::setzeAktuell("en");
    {
        // The inner block ends the life of the card before the language changes again.
        PadUmfeld u;
        SamplerKarte k(u.karte());
        k.resize(540, 900);
        k.show();
        QApplication::processEvents();
        const QStringList texte = testhilfe::gezeichneteTexte(*k.bibliothek());
        EXPECT_TRUE(texte.contains(QStringLiteral("All"))) << texte.join(" | ").toStdString();
        EXPECT_FALSE(texte.contains(QStringLiteral("Everyone")));
        QStringList alle = texte;
        alle << testhilfe::gezeichneteTexte(k);
        // Compared as joined text, so that a failure prints the words left in German.
        EXPECT_EQ(testhilfe::deutscheReste(alle).join(" | ").toStdString(), "");
        rendere(k, "karte-englisch");
    }
    EXPECT_EQ(T("⚠ gleich wie „Alle“ – anderes wählen"), "⚠ same as “Everyone” – choose another");
    SoundSprache::setzeAktuell("system");
}
