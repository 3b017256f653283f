// Detached cards: one window per card, back into the panel when it closes,
// and their entries in the tray menu in card order.
#include "main/app/SAuslagern.h"
#include "main/app/SoundStatusMenue.h"

#include <gtest/gtest.h>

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
    std::unique_ptr<QWidget> h(SAuslagern::huelle(K::pult, karte, nullptr));
    auto* stapel = qobject_cast<QStackedWidget*>(h.get());
    ASSERT_NE(stapel, nullptr);
    EXPECT_EQ(stapel->currentWidget(), karte);
    a.angemeldet(K::pult, nullptr);
    EXPECT_NE(stapel->currentWidget(), karte);
    auto* knopf = stapel->currentWidget()->findChild<QPushButton*>("zurueckholen");
    ASSERT_NE(knopf, nullptr);
    knopf->click();
    EXPECT_FALSE(a.istDraussen(K::pult));
    EXPECT_EQ(stapel->currentWidget(), karte);
}
