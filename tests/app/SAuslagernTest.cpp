// Detached cards: one window per card, back into the panel when it closes,
// and their entries in the tray menu in card order.
#include "main/app/SAuslagern.h"
#include "main/app/SoundStatusMenue.h"
#include "main/panel/SPanelTeile.h"
#include "tests/hilfe/BildHilfe.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>

#include <memory>

TEST(SAuslagern, Rohwerte) {
    for (auto k : SAuslagern::alle)
        EXPECT_EQ(SAuslagern::ausRohwert(SAuslagern::rohwert(k)), k);
    EXPECT_EQ(SAuslagern::ausRohwert("Pads"), std::nullopt);
    EXPECT_EQ(SAuslagern::ausRohwert(""), std::nullopt);
    EXPECT_EQ(SAuslagern::fensterTitel(SAuslagern::Karte::pads), "Kalvero – Sound-Pads");
}

TEST(SAuslagern, EinFensterUndZurueckBeimSchliessen) {
    auto& a = SAuslagern::gemeinsam();
    using K = SAuslagern::Karte;
    int gebaut = 0;
    a.setzeInhalt(K::pads, [&gebaut] {
        ++gebaut;
        return new QWidget;
    });
    // Without a builder nothing is detached.
    a.auslagern(K::pult);
    EXPECT_FALSE(a.istDraussen(K::pult));

    a.auslagern(K::pads);
    ASSERT_TRUE(a.istDraussen(K::pads));
    QWidget* w = a.fenster(K::pads);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle().toStdString(), "Kalvero – Sound-Pads");
    EXPECT_NE(w->findChild<QScrollArea*>(), nullptr);
    a.auslagern(K::pads);
    EXPECT_EQ(gebaut, 1);
    EXPECT_EQ(a.fenster(K::pads), w);

    w->close();
    EXPECT_FALSE(a.istDraussen(K::pads));
    EXPECT_EQ(a.fenster(K::pads), nullptr);
    delete w;

    // A card marked out without a window comes back on request.
    a.angemeldet(K::player, nullptr);
    EXPECT_TRUE(a.istDraussen(K::player));
    a.zurueckholen(K::player);
    EXPECT_FALSE(a.istDraussen(K::player));
}

TEST(SAuslagern, MenueListetKartenInKartenfolge) {
    auto& a = SAuslagern::gemeinsam();
    using K = SAuslagern::Karte;
    QWidget pads, pult;
    a.angemeldet(K::pads, &pads);
    a.angemeldet(K::pult, &pult);
    std::unique_ptr<QMenu> m(SoundStatusMenue::gemeinsam().menue());
    const auto eintraege = m->actions();
    ASSERT_EQ(eintraege.size(), 12);
    EXPECT_TRUE(eintraege[9]->isSeparator());
    EXPECT_EQ(eintraege[10]->text().toStdString(), "Kalvero – " + SAuslagern::titel(K::pult));
    EXPECT_EQ(eintraege[11]->text().toStdString(), "Kalvero – " + SAuslagern::titel(K::pads));
    eintraege[11]->trigger();
    EXPECT_TRUE(pads.isVisible());
    a.abgemeldet(K::pads);
    a.abgemeldet(K::pult);
    std::unique_ptr<QMenu> leer(SoundStatusMenue::gemeinsam().menue());
    EXPECT_EQ(leer->actions().size(), 9);
}

TEST(SAuslagern, HuelleZeigtPlatzhalterWaehrendDieKarteDraussenIst) {
    auto& a = SAuslagern::gemeinsam();
    using K = SAuslagern::Karte;
    auto* karte = new QWidget;
    karte->setMinimumSize(380, 620); // a card as tall as the DJ console's
    std::unique_ptr<QWidget> h(SAuslagern::huelle(K::pult, karte, nullptr));
    h->resize(h->sizeHint());
    h->show();
    auto* platz = h->findChild<QWidget*>("auslagerPlatzhalter");
    ASSERT_NE(platz, nullptr);
    EXPECT_TRUE(karte->isVisible());
    EXPECT_FALSE(platz->isVisible());
    EXPECT_GE(h->sizeHint().height(), 620);
    a.angemeldet(K::pult, nullptr);
    EXPECT_FALSE(karte->isVisible());
    EXPECT_TRUE(platz->isVisible());
    // One line in place of the card, not a card-sized gap.
    EXPECT_LT(h->sizeHint().height(), 120);
    // The window symbol is drawn.
    auto* symbol = platz->findChild<QLabel*>("auslagerSymbol");
    ASSERT_NE(symbol, nullptr);
    EXPECT_FALSE(symbol->pixmap().isNull());
    h->resize(420, h->sizeHint().height());
    testhilfe::rendere(*h, "app-bilder", "auslagern-platzhalter", QColor(15, 20, 43));
    // The button sits on the short brand gradient with black text.
    auto* knopf = dynamic_cast<SKapsel*>(platz->findChild<QWidget*>("zurueckholen"));
    ASSERT_NE(knopf, nullptr);
    EXPECT_TRUE(knopf->stil().markeFuellung);
    EXPECT_EQ(knopf->stil().text, QColor(Qt::black));
    knopf->tippe();
    EXPECT_FALSE(a.istDraussen(K::pult));
    EXPECT_TRUE(karte->isVisible());
    EXPECT_FALSE(platz->isVisible());
}
