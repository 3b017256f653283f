/*
 * Checks the settings object of the sound picture against a test store. Reading falls back to the
 * defaults without writing, while writing through the bindings reaches the store under fixed keys
 * and is reported. A value stored past the object shows at its next read.
 */
#include "main/klangbild/KlangBildEinstellung.h"
#include "tests/klangbild/KlangBildTestHilfe.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(KlangBildEinstellung, VorgabenOhneSchreiben) {
    testApp();
    TestVorgaben v;
    KlangBildEinstellung e(*v.vorgaben);
    EXPECT_EQ(e.stil(), "balken");
    EXPECT_EQ(e.farbe(), "feuerEis");
    EXPECT_EQ(e.reaktion(), "puls");
    EXPECT_DOUBLE_EQ(e.dunkel(), 0.4);
    EXPECT_EQ(e.auswahl(), "");
    // Reading the defaults must leave the store absent.
    EXPECT_FALSE(v.speicher->vorhanden());
}

TEST(KlangBildEinstellung, EigeneVorgabeGiltNurOhneGespeichertenWert) {
    testApp();
    TestVorgaben v;
    KlangBildEinstellung e(*v.vorgaben, "welle", "neon", "aus", 0.2, "A.png");
    EXPECT_EQ(e.stil(), "welle");
    EXPECT_EQ(e.farbe(), "neon");
    EXPECT_EQ(e.reaktion(), "aus");
    EXPECT_DOUBLE_EQ(e.dunkel(), 0.2);
    EXPECT_EQ(e.auswahl(), "A.png");
    EXPECT_FALSE(v.speicher->enthaelt("klangbildStil"));
    // From here a stored value exists and wins over the constructor's "welle".
    v.vorgaben->setzeText("klangbildStil", "balken");
    EXPECT_EQ(e.stil(), "balken");
}

TEST(KlangBildEinstellung, SchreibenSpeichertUnterDenSchluesseln) {
    testApp();
    TestVorgaben v;
    KlangBildEinstellung e(*v.vorgaben);
    std::vector<QString> gemeldet;
    QObject::connect(v.vorgaben.get(), &SPanelVorgaben::geaendert,
                     [&](const QString& k) { gemeldet.push_back(k); });
    e.stilBindung().setze("orb");
    e.farbeBindung().setze("weiss");
    e.reaktionBindung().setze("kombi");
    e.dunkelBindung().setze(0.6);
    e.auswahlBindung().setze("B.png");
    EXPECT_EQ(v.speicher->text("klangbildStil"), "orb");
    EXPECT_EQ(v.speicher->text("klangbildFarbe"), "weiss");
    EXPECT_EQ(v.speicher->text("klangbildReaktion"), "kombi");
    EXPECT_EQ(v.speicher->zahl("klangbildDunkel"), 0.6);
    EXPECT_EQ(v.speicher->text("klangbildAuswahl"), "B.png");
    // One notice per write, in the order of the writes; a duplicate or a missing notice would fail
    // the comparison.
    EXPECT_EQ(gemeldet, (std::vector<QString>{"klangbildStil", "klangbildFarbe", "klangbildReaktion",
                                              "klangbildDunkel", "klangbildAuswahl"}));
    EXPECT_EQ(e.dunkelBindung()(), 0.6);
    // No number is no darkening: nothing is stored.
    e.setzeDunkel(std::numeric_limits<double>::quiet_NaN());
    // The earlier 0.6 survives the NaN.
    EXPECT_EQ(e.dunkel(), 0.6);
}

} // namespace
