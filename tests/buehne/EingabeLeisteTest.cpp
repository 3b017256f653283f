/*
 * Checks which tile of the input bar is lit, what is left without inputs, and that collapsing
 * outlasts the bar. Tests that change devices call abarbeiten before they look at the result. Each
 * test builds its own stand, so no state passes between them.
 */
#include "BuehneStand.h"

#include "main/buehne/EingabeLeiste.h"
#include "main/panel/GeraeteKnopf.h"
#include "main/panel/SGeraeteKachel.h"
#include "main/panel/SPanelTeile.h"

#include <gtest/gtest.h>

namespace {

// Tile i is named by uids()[i], so this relies on both lists having the same order and length.
std::vector<std::string> aktive(const EingabeLeiste& l) {
    std::vector<std::string> r;
    for (size_t i = 0; i < l.kacheln().size(); ++i)
        if (l.kacheln()[i]->aktiv()) r.push_back(l.uids()[i]);
    return r;
}

TEST(EingabeLeiste, EineKachelJeEingangStandardLeuchtet) {
    BuehneStand st;
    st.geraete().setzeStandardEingang("mikro");
    st.zeit.abarbeiten();
    EingabeLeiste l(st.u);
    EXPECT_EQ(l.uids(), (std::vector<std::string>{"kopfhoerer", "mikro"}));
    EXPECT_EQ(aktive(l), std::vector<std::string>{"mikro"});

    // Tile 0 is "kopfhoerer" by the order checked above, so the click must move the default away
    // from "mikro".
    l.kacheln()[0]->show();
    klick(*l.kacheln()[0], l.kacheln()[0]->kachel().center());
    st.zeit.abarbeiten();
    EXPECT_EQ(st.geraete().standardEingang(), "kopfhoerer");
    EXPECT_EQ(aktive(l), std::vector<std::string>{"kopfhoerer"});
    EXPECT_FALSE(l.knopf()->uid().empty());
    EXPECT_EQ(l.knopf()->uid(), "kopfhoerer");
}

TEST(EingabeLeiste, OhneEingangNurDerKnopf) {
    BuehneStand st;
    st.sim.ziehe("mikro");
    st.sim.ziehe("kopfhoerer");
    st.zeit.abarbeiten();
    EingabeLeiste l(st.u);
    EXPECT_TRUE(l.kacheln().empty());
    EXPECT_TRUE(l.knopf());
}

TEST(EingabeLeiste, EinklappenVerstecktZeileUndAutomatikUndBleibt) {
    BuehneStand st;
    {
        EingabeLeiste l(st.u);
        l.show();
        EXPECT_TRUE(l.automatik()->isVisible());
        st.vorgaben->setzeWahr("eingabeEingeklappt", true);
        EXPECT_FALSE(l.automatik()->isVisible());
        EXPECT_FALSE(l.karte()->unterteil()->isVisible());
    }
    // A second bar on the same stand must start collapsed from the stored setting. It is not
    // shown, so isVisible would be false anyway; isHidden tests the explicit hiding.
    EingabeLeiste neu(st.u);
    EXPECT_TRUE(neu.zu());
    EXPECT_TRUE(neu.automatik()->isHidden());
}

TEST(EingabeLeiste, Bild) {
    BuehneStand st;
    EingabeLeiste l(st.u);
    l.resize(560, l.sizeHint().height());
    l.show();
    EXPECT_GT(gezeichnetePixel(rendere(l, "eingabe")), 3000);
}

} // namespace
