// The deck area the compact player's cards and the DJ window's deck columns
// share: the dropped addresses it passes on, the hovering state it reports
// and its tint.
#include "main/djwidgets/DJPlayerKompakt.h"
#include "main/djwidgets/SDJDeckAblage.h"
#include "main/djwidgets/SDJFarbe.h"
#include "main/panel/SPanelTeile.h"
#include "tests/djwidgets/DJModellStand.h"
#include "tests/djwidgets/DJWidgetsTestHilfe.h"

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

namespace fs = std::filesystem;

// The filter goes by the kind of address alone: web addresses drop out, local ones keep their
// order, and a folder passes through like a file. The test creates none of these paths on disk.
// Blanks and umlauts must survive the way from address to path.
TEST(SDJDeckAblage, NurLokaleDateienInIhrerReihenfolge) {
    struct Fall {
        QList<QUrl> urls;
        std::vector<fs::path> pfade;
    };
    const std::vector<Fall> faelle{
        {{QUrl::fromLocalFile("/musik/a.mp3"), QUrl("https://beispiel.de/b.mp3"),
          QUrl::fromLocalFile("/mit leer/Ä b.flac")},
         {"/musik/a.mp3", "/mit leer/Ä b.flac"}},
        {{QUrl("https://beispiel.de/b.mp3")}, {}},
        {{QUrl::fromLocalFile("/ordner")}, {"/ordner"}},
        {{}, {}},
    };
    for (const auto& f : faelle) {
        QMimeData daten;
        daten.setUrls(f.urls);
        EXPECT_EQ(SDJDeckAblage::pfade(&daten), f.pfade) << f.urls.size();
    }
    // Data without any address and a null pointer both give an empty list, so a caller needs no
    // check of its own.
    EXPECT_TRUE(SDJDeckAblage::pfade(nullptr).empty());
}

// The test plays the owner of the area: zielSetzen stores the hovering state and ziel hands it
// back for painting. The drag events are sent straight to the widget, so no real mouse or window
// system takes part.
TEST(SDJDeckAblage, ZiehenUndAblegen) {
    SDJDeckAblage a;
    a.resize(200, 120);
    bool ziel = false;
    std::vector<bool> meldungen;
    std::vector<std::vector<fs::path>> abgelegt;
    a.farbe = [] { return SDJFarbe::deck(1); };
    a.spielt = [] { return false; };
    a.ziel = [&] { return ziel; };
    // Each report is recorded besides being stored, so that the check at the end sees repeated or
    // missing reports and not just the last state.
    a.zielSetzen = [&](bool an) {
        ziel = an;
        meldungen.push_back(an);
    };
    a.abgelegt = [&](const std::vector<fs::path>& p) { abgelegt.push_back(p); };
    EXPECT_TRUE(a.acceptDrops());

    // A drag without addresses is not taken and lights nothing.
    QMimeData text;
    text.setText("kein Titel");
    QDragEnterEvent ohne(QPoint(50, 50), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&a, &ohne);
    EXPECT_FALSE(ohne.isAccepted());
    EXPECT_TRUE(meldungen.empty());

    QMimeData daten;
    daten.setUrls({QUrl::fromLocalFile("/musik/a.mp3"), QUrl::fromLocalFile("/musik/b.wav")});
    QDragEnterEvent rein(QPoint(50, 50), Qt::CopyAction, &daten, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&a, &rein);
    EXPECT_TRUE(rein.isAccepted());
    EXPECT_TRUE(ziel);
    // While the drag hovers, the outline is dashed white.
    const QImage mitZiel = djtest::rendere(a, "deckablage-ziel");
    EXPECT_GT(djtest::hellste(mitZiel, QPoint(60, 2), 1), 200);
    EXPECT_TRUE(a.hinweis().isEmpty()) << "the card has the outline only";

    QDragLeaveEvent raus;
    QApplication::sendEvent(&a, &raus);
    EXPECT_FALSE(ziel);
    // The leave has ended the first drag, so the enter event goes in again to begin a second one.
    // No leave follows a drop, so the drop itself has to clear the hovering state.
    QApplication::sendEvent(&a, &rein);
    QDropEvent ab(QPointF(50, 50), Qt::CopyAction, &daten, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&a, &ab);
    EXPECT_TRUE(ab.isAccepted());
    EXPECT_FALSE(ziel);
    // The two pairs are enter and leave, then enter and drop. The refused drag added nothing, and
    // no state was reported twice.
    EXPECT_EQ(meldungen, (std::vector<bool>{true, false, true, false}));
    // Both files arrive in a single call, in the order of the drag. The size is asserted first
    // because the next line reads element 0.
    ASSERT_EQ(abgelegt.size(), 1u);
    EXPECT_EQ(abgelegt[0], (std::vector<fs::path>{"/musik/a.mp3", "/musik/b.wav"}));
}

TEST(SDJDeckAblage, TonungFolgtDemSpielen) {
    struct Fall {
        SDJDeckAblage::Stil stil;
        const char* name;
    };
    // A second set of style values runs through the same checks as the default style, so the tint
    // and the outline may not depend on one fixed geometry.
    SDJDeckAblage::Stil spalte;
    spalte.radius = 12;
    spalte.einzug = 2;
    spalte.deckkraftAn = 0.13;
    spalte.deckkraftAus = 0.03;
    spalte.linie = 1.5;
    spalte.zielStrich = false;
    for (const auto& f : {Fall{SDJDeckAblage::Stil{}, "karte"}, Fall{spalte, "spalte"}}) {
        bool laeuft = false;
        SDJDeckAblage a(f.stil);
        a.resize(200, 120);
        a.farbe = [] { return SDJFarbe::deck(0); };
        a.spielt = [&] { return laeuft; };
        // A strip near the top edge, below the outline and 40 pixels in from either side, so that
        // neither the border nor the corners enter the average.
        const QRect oben(40, 8, 120, 6);
        const QColor ruhig =
            djtest::mittel(djtest::rendere(a, QString("deckablage-%1-ruhig").arg(f.name)), oben);
        // The callback holds a reference to this flag, so the same widget paints the playing state
        // on its next rendering.
        laeuft = true;
        const QImage an = djtest::rendere(a, QString("deckablage-%1-spielt").arg(f.name));
        const QColor hell = djtest::mittel(an, oben);
        // Orange shows more strongly at the top while the deck plays.
        EXPECT_GT(hell.red() - hell.blue(), ruhig.red() - ruhig.blue() + 10) << f.name;
        // And the outline is drawn in the deck colour.
        const QColor rand = an.pixelColor(100, int(f.stil.einzug));
        // The outline is looked for at the style's inset, row 2 for the column, and halfway along
        // the 200 pixel width, far from the rounded corners.
        EXPECT_GT(rand.red(), djtest::grund.red() + 40) << f.name;
    }
}

TEST(SDJDeckAblage, DieKartenDesKompaktenPlayersSindEs) {
    djtest::ModellStand s("deckablage-kompakt");
    DJPlayerKompakt k(*s.m);
    for (int d = 0; d < 2; ++d) {
        // The cast proves that the card is the shared area itself; the assertion after it stops
        // the test before a null pointer is used.
        auto* karte = dynamic_cast<SDJDeckAblage*>(k.deckKarte(d));
        ASSERT_NE(karte, nullptr) << d;
        QMimeData daten;
        daten.setUrls({QUrl::fromLocalFile("/musik/a.mp3")});
        QDragEnterEvent rein(QPoint(10, 10), Qt::CopyAction, &daten, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(karte, &rein);
        EXPECT_TRUE(k.ziel(d));
        // Each card must report to its own deck: with d = 0 the hover may not show up on deck 1,
        // and the other way round.
        EXPECT_FALSE(k.ziel(1 - d));
        QDragLeaveEvent raus;
        QApplication::sendEvent(karte, &raus);
        EXPECT_FALSE(k.ziel(d));
    }
}

// The DJ window's column lays a hint over everything it holds while a drag
// hovers: the deck colour, a dashed white border and what the drop will do.
TEST(SDJDeckAblage, HinweisUeberDerGanzenFlaecheWaehrendDesZiehens) {
    struct Fall {
        bool spielt;
        const char* text;
    };
    for (const Fall f : {Fall{false, "Hier ablegen: liegt auf diesem Plattenteller"},
                         Fall{true, "Spielt gerade – wird als Nächstes vorgemerkt"}}) {
        SCOPED_TRACE(f.text);
        SDJDeckAblage::Stil stil;
        // The reverse of the default style tested above, which draws the dashed outline and leaves
        // hinweis() empty.
        stil.zielStrich = false;
        stil.zielHinweis = true;
        SDJDeckAblage a(stil);
        a.resize(260, 200);
        bool ziel = false;
        a.farbe = [] { return SDJFarbe::deck(1); };
        a.spielt = [&] { return f.spielt; };
        a.ziel = [&] { return ziel; };
        a.zielSetzen = [&](bool an) { ziel = an; };
        // Content added after the area was made, as the column adds its rows.
        auto* inhalt = new QWidget;
        // The child fills itself with opaque grey and, with the layout's margins at zero, covers
        // the whole area. Whatever shows during the drag must therefore be painted above the
        // child, not on the area beneath it.
        inhalt->setAutoFillBackground(true);
        QPalette pal;
        pal.setColor(QPalette::Window, QColor(60, 60, 60));
        inhalt->setPalette(pal);
        auto* stapel = new QVBoxLayout(&a);
        stapel->setContentsMargins(0, 0, 0, 0);
        stapel->addWidget(inhalt);
        a.show();

        // This picture without a drag is the reference for the pixel checks and for the exact
        // comparison at the end.
        const QImage ohne = djtest::rendere(a, "deckablage-ohne-hinweis");
        EXPECT_TRUE(a.hinweis().isEmpty());
        QMimeData daten;
        daten.setUrls({QUrl::fromLocalFile("/musik/a.mp3")});
        QDragEnterEvent rein(QPoint(50, 50), Qt::CopyAction, &daten, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&a, &rein);
        ASSERT_TRUE(ziel);
        EXPECT_EQ(a.hinweis(), tq(f.text));
        const QImage mit = djtest::rendere(a, QString("deckablage-hinweis-%1").arg(f.spielt));

        // Over the content: cyan at a quarter on the grey.
        const QColor innen = mit.pixelColor(40, 30), vorher = ohne.pixelColor(40, 30);
        EXPECT_EQ(vorher, QColor(60, 60, 60));
        // The grey has equal red and blue, so the difference starts at 0 and any surplus of blue
        // comes from the tint.
        EXPECT_GT(innen.blue() - innen.red(), 30);
        // The border: white dashes along the edge, 3 wide, inside the shape.
        int weiss = 0, kante = 0;
        // Row 1 is the middle of the 3 pixel border. The 220 columns from 20 to 239 leave out the
        // corners; more than 73 and fewer than 165 of them must be white, which rules out both a
        // missing and a solid line.
        for (int x = 20; x < 240; ++x, ++kante)
            weiss += mit.pixelColor(x, 1).lightness() > 200;
        EXPECT_GT(weiss, kante / 3) << "dashes";
        EXPECT_LT(weiss, kante * 3 / 4) << "with gaps";
        EXPECT_LT(mit.pixelColor(130, 5).lightness(), 200) << "no wider than 3";
        // The text in the middle, in white.
        EXPECT_GT(djtest::hellste(mit, QPoint(130, 100), 12), 200);
        // The same spot is dark without the drag, so the white found there belongs to the hint's
        // text and not to the content.
        EXPECT_LT(djtest::hellste(ohne, QPoint(130, 100), 12), 100);

        // This test sets no abgelegt callback, so the drop has to end the hover without one.
        QDropEvent ab(QPointF(50, 50), Qt::CopyAction, &daten, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&a, &ab);
        EXPECT_FALSE(ziel);
        EXPECT_TRUE(a.hinweis().isEmpty()) << "gone after the drop";
        // Every pixel must match the picture from before the drag, so neither tint nor border may
        // linger over the content.
        EXPECT_EQ(djtest::rendere(a, "deckablage-nach-hinweis"), ohne);
    }
}
