#include "main/autodj/SDJTechnik.h"
#include "main/djwidgets/SDJTechnikFeld.h"
#include "tests/djwidgets/LeistungsBuehne.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QVBoxLayout>
#include <set>

using namespace djtest;

namespace {

QString t8(const std::string& s) {
    return QString::fromStdString(s);
}

// Both decks hold a track on the beat grid, deck A plays.
void zweiDecks(LeistungsBuehne& b) {
    b.legen(0, rasterTitel(120, 120, 0, "/musik/a.wav"));
    b.legen(1, rasterTitel(120, 120, 0, "/musik/b.wav"));
    b.m->abspielen(0);
    b.laufen(0.2);
}

} // namespace

// A low window lowers the buttons: the owner's layout counts the lower
// rows at once, before the event loop runs, and lays them out at that height.
TEST(SDJTechnikFeld, NiedrigereKnoepfe) {
    LeistungsBuehne b("technik-niedrig");
    QWidget halter;
    auto* l = new QVBoxLayout(&halter);
    auto* feld = new SDJTechnikFeld(*b.m);
    l->addWidget(feld);
    halter.resize(232, halter.sizeHint().height());
    halter.show();
    QCoreApplication::processEvents();
    const int hoch = halter.sizeHint().height();
    for (int h : {30, 32, 36}) {
        feld->setzeKnopfHoehe(h);
        EXPECT_EQ(halter.sizeHint().height(), hoch - 6 * (36 - h)) << h;
        halter.resize(232, halter.sizeHint().height());
        QCoreApplication::processEvents();
        for (int i = 0; i < feld->anzahl(); ++i) {
            EXPECT_EQ(feld->knopf(i)->height(), h) << i;
            EXPECT_TRUE(feld->rect().contains(feld->knopf(i)->geometry())) << i;
        }
    }
}

TEST(SDJTechnikFeld, Balkenbreite) {
    struct Fall {
        double breite, fortschritt, balken;
    };
    for (const Fall f : {Fall{110, 0.5, 55}, {110, 0.01, 8}, {110, 0, 8}, {110, 1, 110}, {400, 0.25, 100}})
        EXPECT_DOUBLE_EQ(SDJTechnikFeld::balkenBreite(f.breite, f.fortschritt), f.balken) << f.fortschritt;
}

// Twelve buttons in six rows of two: the catalogue in order, then the dice.
TEST(SDJTechnikFeld, KatalogInSechsReihen) {
    LeistungsBuehne b("technik-katalog");
    SDJTechnikFeld feld(*b.m);
    feld.resize(232, feld.sizeHint().height());
    feld.show();
    ASSERT_EQ(feld.anzahl(), 12);
    std::set<int> zeilen;
    for (int i = 0; i < 12; ++i) {
        const QRect g = feld.knopf(i)->geometry();
        EXPECT_EQ(g.height(), 36);
        zeilen.insert(g.top());
        if (i % 2 == 1) {
            EXPECT_EQ(g.top(), feld.knopf(i - 1)->geometry().top());
            // Equal columns, up to the odd point of an odd width.
            EXPECT_LE(std::abs(g.width() - feld.knopf(i - 1)->width()), 1);
            EXPECT_GT(g.left(), feld.knopf(i - 1)->geometry().right());
        }
    }
    EXPECT_EQ(zeilen.size(), 6u);

    const auto& alle = SDJTechniken::allCases();
    for (std::size_t i = 0; i < alle.size(); ++i) {
        const auto& z = feld.zustand(int(i));
        EXPECT_EQ(feld.technik(int(i)), alle[i]);
        EXPECT_EQ(z.titel, t8(SDJTechniken::titel(alle[i])));
        EXPECT_EQ(z.symbol, t8(std::string(SDJTechniken::symbol(alle[i]))));
        EXPECT_TRUE(z.hilfe.startsWith(t8(SDJTechniken::hilfe(alle[i])) + " (")) << z.hilfe.toStdString();
        EXPECT_FALSE(z.an);
        EXPECT_EQ(z.fortschritt, 0);
    }
    EXPECT_EQ(feld.zustand(0).hilfe, "Langes Überblenden mit Bass-Tausch in der Mitte. (32 Schläge)");
    EXPECT_TRUE(feld.zustand(5).hilfe.endsWith(" (8 Schläge)"));
    EXPECT_EQ(feld.technik(11), std::nullopt);
    EXPECT_EQ(feld.zustand(11).titel, "Überrasch mich");
    EXPECT_EQ(feld.zustand(11).symbol, "dice.fill");
    EXPECT_EQ(feld.zustand(11).hilfe, "Nimmt eine Technik, die zuletzt nicht dran war.");
    EXPECT_EQ(feld.knopf(4)->toolTip(), feld.zustand(4).hilfe);

    // No show: nothing lit, no bar anywhere, faint outlines only.
    const QImage bild = djtest::rendere(feld, "technikfeld-ruhe");
    for (int i = 0; i < 12; ++i) {
        const QRect g = feld.knopf(i)->geometry();
        EXPECT_LT(mittel(bild, QRect(g.left() + 2, g.top() + 3, 5, 5)).lightness(), 70) << i;
    }
}

// Stem techniques are faint until the stems of both decks are ready, and
// stay clickable: the start then refuses in the status line.
TEST(SDJTechnikFeld, SpurTechnikenBlassOhneEinzelspuren) {
    LeistungsBuehne b("technik-spuren");
    SDJTechnikFeld feld(*b.m);
    feld.resize(232, feld.sizeHint().height());
    feld.show();
    zweiDecks(b);
    for (const std::array<bool, 2> bereit :
         {std::array<bool, 2>{false, false}, {true, false}, {false, true}, {true, true}}) {
        b.m->stemsBereit = bereit;
        for (int i = 0; i < 11; ++i) {
            const SDJTechnik t = *feld.technik(i);
            const bool blass = SDJTechniken::brauchtSpuren(t) && !(bereit[0] && bereit[1]);
            EXPECT_EQ(feld.zustand(i).deckkraft, blass ? 0.4 : 1.0) << i;
        }
        EXPECT_EQ(feld.zustand(11).deckkraft, 1.0);
    }
    b.m->stemsBereit = {true, false};
    int blass = 0;
    for (int i = 0; i < 11; ++i)
        blass += feld.zustand(i).deckkraft < 1;
    EXPECT_EQ(blass, 3);
    djtest::rendere(feld, "technikfeld-blass");
    klickMitte(*feld.knopf(1)); // "Spur für Spur"
    EXPECT_EQ(b.m->meldung(), "Dafür braucht es die Einzelspuren beider Lieder – bitte kurz warten.");
    EXPECT_EQ(b.m->mixShow(), std::nullopt);
}

// A click starts the technique on the model; the button lights and its bar
// grows with the show; a second click ends it at once.
TEST(SDJTechnikFeld, KlickStartetUndBeendetTechnik) {
    LeistungsBuehne b("technik-lauf");
    SDJTechnikFeld feld(*b.m);
    feld.resize(232, feld.sizeHint().height());
    feld.show();
    zweiDecks(b);
    const int filter = 4;
    ASSERT_EQ(feld.technik(filter), SDJTechnik::filter);
    klickMitte(*feld.knopf(filter));
    ASSERT_TRUE(b.m->mixShow());
    EXPECT_EQ(b.m->mixShow()->technik, SDJTechnik::filter);
    EXPECT_TRUE(feld.zustand(filter).an);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(feld.zustand(i).an, i == filter) << i;

    double vorher = feld.zustand(filter).fortschritt;
    for (int runde = 0; runde < 3; ++runde) {
        b.laufen(1.5);
        ASSERT_TRUE(b.m->mixShow());
        EXPECT_DOUBLE_EQ(feld.zustand(filter).fortschritt, b.m->mixShow()->fortschritt);
        EXPECT_GE(feld.zustand(filter).fortschritt, vorher);
        vorher = feld.zustand(filter).fortschritt;
    }
    EXPECT_GT(vorher, 0);
    djtest::rendere(feld, "technikfeld-filter");

    klickMitte(*feld.knopf(filter));
    EXPECT_EQ(b.m->mixShow(), std::nullopt);
    EXPECT_FALSE(feld.zustand(filter).an);
    EXPECT_EQ(feld.zustand(filter).fortschritt, 0);
}

// The bar of a show at half way covers the left half of its button, and at
// the very start is 8 points wide.
TEST(SDJTechnikFeld, BalkenImBild) {
    LeistungsBuehne b("technik-balken");
    SDJTechnikFeld feld(*b.m);
    feld.resize(232, feld.sizeHint().height());
    feld.show();
    const int filter = 4;
    struct Fall {
        double fortschritt;
        double balken; // share of the width covered
    };
    for (const Fall f : {Fall{0.5, 0.5}, {0.01, -1}}) {
        SDJMixStand s;
        s.technik = SDJTechnik::filter;
        s.fortschritt = f.fortschritt;
        b.m->mixShow = s;
        const QImage bild =
            djtest::rendere(feld, f.fortschritt > 0.1 ? "technikfeld-halb" : "technikfeld-anfang");
        const QRect g = feld.knopf(filter)->geometry();
        const int y = g.top() + 4; // above the symbol and title
        const double ende = f.balken > 0 ? g.left() + g.width() * f.balken : g.left() + 8;
        // Brand gradient inside the bar, the plain face after it.
        EXPECT_GT(mittel(bild, QRect(int(ende) - 5, y, 3, 3)).saturation(), 100);
        EXPECT_LT(mittel(bild, QRect(int(ende) + 4, y, 3, 3)).saturation(), 60);
        // The bright outline only on the running button.
        EXPECT_GT(hellste(bild, QPoint(g.center().x(), g.bottom()), 1), 200);
        const QRect a = feld.knopf(0)->geometry();
        EXPECT_LT(hellste(bild, QPoint(a.center().x(), a.bottom()), 1), 120);
    }
}

// The dice picks a technique that needs no stems while they are missing.
TEST(SDJTechnikFeld, ZufallStartetEineTechnik) {
    LeistungsBuehne b("technik-zufall");
    SDJTechnikFeld feld(*b.m);
    feld.resize(232, feld.sizeHint().height());
    feld.show();
    zweiDecks(b);
    klickMitte(*feld.knopf(11));
    ASSERT_TRUE(b.m->mixShow()) << b.m->meldung().value_or("");
    const SDJTechnik t = b.m->mixShow()->technik;
    EXPECT_FALSE(SDJTechniken::brauchtSpuren(t));
    ASSERT_FALSE(b.m->mixVerlauf.empty());
    EXPECT_EQ(b.m->mixVerlauf.back(), t);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(feld.zustand(i).an, feld.technik(i) == t) << i;
    EXPECT_FALSE(feld.zustand(11).an);
}
