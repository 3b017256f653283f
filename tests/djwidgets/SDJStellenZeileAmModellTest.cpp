#include "main/autodj/SDJStellen.h"
#include "main/djwidgets/DJPlayerKompakt.h"
#include "main/djwidgets/SDJKnallerReihe.h"
#include "main/djwidgets/SDJKnopf.h"
#include "main/djwidgets/SDJStellenZeile.h"
#include "main/djwidgets/SDJVorhoerKnopf.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/player/SPlayerTitel.h"
#include "tests/djwidgets/LeistungsBuehne.h"

#include <gtest/gtest.h>

using namespace djtest;

namespace {

SDJStellenStand stand(std::vector<SDJStelle::Art> arten, int nummer) {
    SDJStellenStand s;
    s.titel = "Lied·100·ohne";
    for (std::size_t i = 0; i < arten.size(); ++i)
        s.liste.push_back({std::int64_t(16 * i), arten[i]});
    s.nummer = nummer;
    return s;
}

// The spot list the real finder gives the deck's track.
SDJStellenStand stellen(SoundDJPlayer& m, int d) {
    return SDJBedienung::stellen(m)->stellen(d);
}

const char* artText(SDJStelle::Art a) {
    return a == SDJStelle::Art::hoehepunkt ? "Höhepunkt"
           : a == SDJStelle::Art::gesang   ? "Gesang"
                                           : "Abschnitt";
}

} // namespace

TEST(SDJStellenZeile, TextJeStand) {
    using A = SDJStelle::Art;
    const std::vector<A> sechs{A::hoehepunkt, A::abschnitt, A::gesang,
                               A::abschnitt,  A::abschnitt, A::abschnitt};
    struct Fall {
        SDJStellenStand s;
        bool klein;
        const char* text;
    };
    for (const Fall& f :
         {Fall{stand({}, -1), false, "Keine Stellen"}, Fall{stand({}, -1), true, "Keine Stellen"},
          Fall{stand(sechs, -1), false, "6 Stellen"}, Fall{stand(sechs, -1), true, "6 Stellen"},
          Fall{stand(sechs, 0), false, "Stelle 1/6 · Höhepunkt"}, Fall{stand(sechs, 0), true, "Stelle 1/6"},
          Fall{stand(sechs, 2), false, "Stelle 3/6 · Gesang"},
          Fall{stand(sechs, 5), false, "Stelle 6/6 · Abschnitt"},
          Fall{stand({A::abschnitt}, 0), true, "Stelle 1/1"},
          // A number past the list counts as none chosen.
          Fall{stand(sechs, 6), false, "6 Stellen"}})
        EXPECT_EQ(SDJStellenZeile::stellenText(f.s, f.klein), QString::fromUtf8(f.text)) << f.text;

    // The formats are translated before they are filled.
    const std::string vorher(SoundSprache::aktuell());
    SoundSprache::setzeAktuell("en");
    EXPECT_EQ(SDJStellenZeile::stellenText(stand(sechs, -1), false), "6 spots");
    EXPECT_EQ(SDJStellenZeile::stellenText(stand(sechs, 0), false),
              "Spot 1/6 · " + QString::fromStdString(T("Höhepunkt")));
    EXPECT_EQ(SDJStellenZeile::stellenText(stand({}, -1), true), "No spots");
    SoundSprache::setzeAktuell(vorher);
}

// An empty deck: dimmed, and no key reaches the model.
TEST(SDJStellenZeile, LeeresDeckGedimmtUndStumm) {
    LeistungsBuehne b("stellen-leer");
    SDJStellenZeile z(*b.m, 0, false);
    z.resize(z.sizeHint());
    z.show();
    EXPECT_TRUE(z.gedimmt());
    EXPECT_EQ(z.stelle()->aussehen().text, "Keine Stellen");
    b.m->meldung = std::nullopt;
    for (int i = 0; i < 4; ++i)
        klickMitte(*z.taste(i));
    klickMitte(*z.stelle());
    klickMitte(*z.vorige());
    EXPECT_EQ(b.m->schleife()[0], 0);
    EXPECT_EQ(b.m->meldung(), std::nullopt);
    EXPECT_EQ(b.m->stellenStand()[0].nummer, -1);
    djtest::rendere(z, "stellenzeile-leer");
}

// The full layout on deck A with a track on the beat grid: stepping through
// the spots, the loop keys and the 8-beat jumps reach the deck.
TEST(SDJStellenZeile, SchritteSchleifenUndSpruengeAmModell) {
    LeistungsBuehne b("stellen-voll");
    SDJStellenZeile z(*b.m, 0, false);
    z.resize(z.sizeHint());
    z.show();
    b.legen(0, rasterTitel(120, 120));
    EXPECT_FALSE(z.gedimmt());

    const SDJStellenStand s = stellen(*b.m, 0);
    const int n = int(s.liste.size());
    ASSERT_GE(n, 2);
    EXPECT_EQ(z.stelle()->aussehen().text, QString::number(n) + " Stellen");
    EXPECT_TRUE(z.stelle()->isEnabled());
    EXPECT_EQ(z.stelle()->width(), 168);
    EXPECT_EQ(z.taste(0)->width(), 34);
    EXPECT_EQ(z.kopfhoerer(), nullptr);

    // Forward from none chosen lands on the first spot, back from there on the last.
    klickMitte(*z.stelle());
    EXPECT_EQ(b.m->stellenStand()[0].nummer, 0);
    EXPECT_EQ(z.stelle()->aussehen().text,
              QString("Stelle 1/%1 · %2").arg(n).arg(QString::fromUtf8(artText(s.liste[0].art))));
    klickMitte(*z.vorige());
    EXPECT_EQ(b.m->stellenStand()[0].nummer, n - 1);
    EXPECT_TRUE(z.stelle()->aussehen().text.startsWith(QString("Stelle %1/%1 · ").arg(n)));

    // Loops: only the running loop's key is lit; pressing it again releases it.
    struct Schritt {
        int taste;
        int schleife;
    };
    for (const Schritt sc : {Schritt{1, 8}, {0, 4}, {0, 0}, {1, 8}, {1, 0}}) {
        klickMitte(*z.taste(sc.taste));
        EXPECT_EQ(b.m->schleife()[0], sc.schleife) << sc.taste;
        EXPECT_EQ(z.taste(0)->aussehen().marke, sc.schleife == 4);
        EXPECT_EQ(z.taste(1)->aussehen().marke, sc.schleife == 8);
        EXPECT_FALSE(z.taste(2)->aussehen().marke);
        EXPECT_FALSE(z.taste(3)->aussehen().marke);
        EXPECT_EQ(z.taste(1)->aussehen().schrift, sc.schleife == 8 ? QColor(Qt::black) : QColor(Qt::white));
    }

    // Jumps move the deck by eight beats on its grid.
    const double periode = b.m->mischer().deck(0).aktuellerTitel()->periode;
    b.a.rechnen(0.01);
    const double vorher = b.m->mischer().deck(0).position();
    klickMitte(*z.taste(3));
    b.a.rechnen(0.01);
    EXPECT_NEAR(b.m->mischer().deck(0).position() - vorher, 8 * periode, 0.02 * 44100);
    klickMitte(*z.taste(2));
    b.a.rechnen(0.01);
    EXPECT_NEAR(b.m->mischer().deck(0).position(), vorher, 0.02 * 44100);

    klickMitte(*z.taste(1));
    djtest::rendere(z, "stellenzeile-voll");

    // A new track on the deck: its spots, none chosen.
    b.legen(0, rasterTitel(90, 100, 0, "/musik/neu.wav"));
    const SDJStellenStand neu = stellen(*b.m, 0);
    EXPECT_EQ(neu.nummer, -1);
    EXPECT_EQ(z.stelle()->aussehen().text, QString::number(neu.liste.size()) + " Stellen");
}

// The program puts the compact rows into the compact DJ player: a spot row
// under each deck and the jingles after the build-up button.
TEST(SDJStellenZeile, ImKompaktenPlayer) {
    LeistungsBuehne b("stellen-kompakt");
    auto& teile = DJPlayerKompakt::Teile::gemeinsam();
    teile.knallerReihe = [](SoundDJPlayer& m, double breite, bool mitAufbau) -> QWidget* {
        return new SDJKnallerReihe(m, breite, mitAufbau);
    };
    teile.stellenZeile = [](SoundDJPlayer& m, int deck, bool klein) -> QWidget* {
        return new SDJStellenZeile(m, deck, klein);
    };
    {
        DJPlayerKompakt k(*b.m);
        k.resize(560, k.sizeHint().height());
        k.show();
        b.legen(0, rasterTitel(120, 120));
        const auto zeilen = alle<SDJStellenZeile>(k);
        ASSERT_EQ(zeilen.size(), 2u);
        for (auto* z : zeilen) {
            EXPECT_NE(z->kopfhoerer(), nullptr);
            EXPECT_EQ(z->vorige(), nullptr);
        }
        EXPECT_NE(zeilen[0]->gedimmt(), zeilen[1]->gedimmt());
        const auto knaller = alle<SDJKnallerReihe>(k);
        ASSERT_EQ(knaller.size(), 1u);
        ASSERT_NE(knaller[0]->aufbauKnopf(), nullptr);
        EXPECT_EQ(knaller[0]->knopf(SDJKlang::laser)->width(), 88);
        djtest::rendere(k, "kompakt-mit-reihen");
    }
    teile = {};
}

// Without a beat grid there are no spots; the keys still answer.
TEST(SDJStellenZeile, OhneTaktKeineStellen) {
    LeistungsBuehne b("stellen-ohne-takt");
    SDJStellenZeile z(*b.m, 1, false);
    auto t = rasterTitel(60, 120, 0, "/musik/frei.wav");
    t->bpm = 0;
    t->periode = 0;
    b.legen(1, t);
    EXPECT_FALSE(z.gedimmt());
    EXPECT_EQ(z.stelle()->aussehen().text, "Keine Stellen");
    EXPECT_FALSE(z.stelle()->isEnabled());
    klickMitte(*z.taste(0));
    EXPECT_EQ(b.m->meldung(), "Ohne erkannten Takt geht keine Schleife.");
    EXPECT_EQ(b.m->schleife()[1], 0);
}

// The compact layout: the headphone key instead of the previous-spot key,
// narrower keys, the spot number without its kind.
TEST(SDJStellenZeile, KleinMitKopfhoerer) {
    LeistungsBuehne b("stellen-klein");
    SDJStellenZeile z(*b.m, 1, true);
    z.resize(z.sizeHint());
    z.show();
    b.legen(1, rasterTitel(120, 120, 0, "/musik/b.wav"));
    EXPECT_EQ(z.vorige(), nullptr);
    ASSERT_NE(z.kopfhoerer(), nullptr);
    EXPECT_EQ(z.stelle()->width(), 92);
    EXPECT_EQ(z.taste(2)->width(), 28);
    EXPECT_EQ(z.kopfhoerer()->width(), 24);
    EXPECT_FALSE(z.kopfhoerer()->aussehen().marke);

    klickMitte(*z.stelle());
    EXPECT_EQ(z.stelle()->aussehen().text, QString("Stelle 1/%1").arg(stellen(*b.m, 1).liste.size()));

    // The key calls the deck's pre-listening and lights while it is that deck's.
    std::vector<int> vorhoeren;
    SDJBedienung::gemeinsam().vorhoerenUmschalten = [&](SoundDJPlayer& m, int d) {
        vorhoeren.push_back(d);
        m.vorhoerDeck = d;
    };
    klickMitte(*z.kopfhoerer());
    EXPECT_EQ(vorhoeren, std::vector<int>{1});
    EXPECT_TRUE(z.kopfhoerer()->aussehen().marke);
    EXPECT_EQ(z.kopfhoerer()->aussehen().schrift, QColor(Qt::black));
    b.m->vorhoerDeck = 0;
    EXPECT_FALSE(z.kopfhoerer()->aussehen().marke);
    b.m->vorhoerDeck = 1;
    djtest::rendere(z, "stellenzeile-klein");
}

// Closed with its window the row skips the model's changes (the clock's, every
// tick while a deck plays); opened again it shows the state at once, before
// it paints, and follows again.
TEST(SDJStellenZeile, VerborgenHoltBeimZeigenNach) {
    LeistungsBuehne b("stellen-verborgen");
    QWidget fenster;
    auto* z = new SDJStellenZeile(*b.m, 0, false, &fenster);
    fenster.resize(z->sizeHint());
    fenster.show();
    EXPECT_TRUE(z->gedimmt());
    fenster.hide();

    b.legen(0, rasterTitel(120, 120));
    const int n = int(stellen(*b.m, 0).liste.size());
    ASSERT_GE(n, 2);
    EXPECT_TRUE(z->gedimmt()) << "hidden, it does not follow";
    EXPECT_EQ(z->stelle()->aussehen().text, "Keine Stellen");

    fenster.show();
    EXPECT_FALSE(z->gedimmt());
    EXPECT_EQ(z->stelle()->aussehen().text, QString::number(n) + " Stellen");
    EXPECT_TRUE(z->stelle()->isEnabled());

    klickMitte(*z->stelle());
    EXPECT_EQ(
        z->stelle()->aussehen().text,
        QString("Stelle 1/%1 · %2").arg(n).arg(QString::fromUtf8(artText(stellen(*b.m, 0).liste[0].art))));
    b.legen(0, rasterTitel(90, 100, 0, "/musik/neu.wav"));
    EXPECT_EQ(z->stelle()->aussehen().text, QString::number(stellen(*b.m, 0).liste.size()) + " Stellen");
}
