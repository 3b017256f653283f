// Springs of the panel's views: each must come to rest at its target.

#include "PanelStand.h"

#include "main/einstellungen/SoundSprache.h"
#include "main/panel/GesamtKlangKarte.h"
#include "main/panel/ProgrammDetails.h"
#include "main/panel/SDrehregler.h"
#include "main/panel/SEQKurve.h"
#include "main/panel/SPanelTeile.h"

#include <gtest/gtest.h>

#include <QPointer>

namespace {

// Checks where springs start, where they aim and that they come to rest, for effect cards, preset
// taps and the reset of a program. Each test builds a PanelStand, acts on a widget and reads the
// spring directly afterwards, while it still stands at its start. The helpers then step a copy, so
// the widget's own spring does not move. Later in each test SAnimiert::sofort is switched on and
// the end state is checked without steps. That flag is static, so the fixture clears it before and
// after each test.
class Feder : public ::testing::Test {
protected:
    void SetUp() override {
        testApp();
        SAnimiert::sofort = false;
        SoundSprache::setzeAktuell("de");
    }
    void TearDown() override { SAnimiert::sofort = false; }
};

// Steps a copy of the number until it rests; false if it never does.
bool kommtZurRuhe(SAnimiert a) {
    // 60 * 20 steps of 1/60 s are 20 simulated seconds. schritt() returns false once the spring
    // rests.
    for (int i = 0; i < 60 * 20; ++i)
        if (!a.schritt(1.0 / 60)) return true;
    return false;
}

// The loop has no limit, so the spring handed in must be one that comes to rest.
double ruheWert(SAnimiert a) {
    while (a.schritt(1.0 / 60)) {
    }
    return a.wert();
}

} // namespace

TEST_F(Feder, EffektKarteSpringtAufUndZu) {
    PanelStand st;
    const std::string id = "org.example.Player";
    st.programm(id);
    // The effect is stored before the tab is built, which makes its card one that was already
    // there.
    st.regie->aendere(id, [](SEinstellung& e) { e.effekte.emplace_back(SEffektArt::hall); });
    EffekteReiter r(st.u, id);
    r.resize(520, 800);
    r.show();
    // Cards already there when the tab opens stand still.
    ASSERT_EQ(r.karten().size(), 1u);
    EXPECT_TRUE(r.karten()[0]->auftritt().ruht());
    EXPECT_EQ(r.karten()[0]->auftritt().wert(), 1.0);

    r.fuegeHinzu(SEffektArt::echo);
    ASSERT_EQ(r.karten().size(), 2u);
    EffektKarte* neu = r.karten()[1];
    EXPECT_EQ(neu->auftritt().wert(), 0.0);
    EXPECT_EQ(neu->auftritt().ziel(), 1.0);
    EXPECT_TRUE(r.karten()[0]->auftritt().ruht());
    ASSERT_TRUE(kommtZurRuhe(neu->auftritt()));
    EXPECT_NEAR(ruheWert(neu->auftritt()), 1.0, 1e-3);

    // A removed card springs shut and is then gone.
    QPointer<EffektKarte> erste = r.karten()[0];
    // The card leaves karten() at once but lives on as a widget while it closes. The QPointer
    // would read null if it had been deleted already.
    erste->entferne();
    ASSERT_EQ(r.karten().size(), 1u);
    EXPECT_EQ(r.karten()[0], neu);
    ASSERT_FALSE(erste.isNull());
    EXPECT_EQ(erste->auftritt().ziel(), 0.0);
    EXPECT_FALSE(erste->isEnabled());
    EXPECT_NEAR(ruheWert(erste->auftritt()), 0.0, 1e-3);

    SAnimiert::sofort = true;
    neu->entferne();
    // Deferred deletions otherwise wait for an event loop, and this test runs none.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(r.karten().empty());
    r.fuegeHinzu(SEffektArt::mono);
    ASSERT_EQ(r.karten().size(), 1u);
    EXPECT_EQ(r.karten()[0]->auftritt().wert(), 1.0);
    // QWIDGETSIZE_MAX is Qt's value for "no maximum", so a card at rest no longer has its height
    // limited.
    EXPECT_EQ(r.karten()[0]->maximumHeight(), QWIDGETSIZE_MAX);
}

TEST_F(Feder, PresetTippSpringtZumNeuenBild) {
    PanelStand st;
    GesamtKlangKarte k(st.u);
    k.resize(540, 700);
    k.show();
    k.waehleGruppe("Bass & Club");
    // Looks the chip up by its text on each call and gives nullptr if there is none, hence the
    // ASSERT_NE before the first use.
    const auto chip = [&k](const QString& name) -> SKapsel* {
        for (SKapsel* c : k.presetChips())
            if (c->text() == name) return c;
        return nullptr;
    };
    // Choosing a group jumps; only the tap springs.
    EXPECT_TRUE(k.tippFeder().ruht());
    EXPECT_DOUBLE_EQ(k.unterDeckkraft(), 0.42);

    k.tippePreset("Club / Festival");
    ASSERT_TRUE(st.regie->speicher().gesamtAn);
    EXPECT_EQ(k.tippFeder().wert(), 0.0);
    EXPECT_EQ(k.tippFeder().ziel(), 1.0);
    // Still drawn as before the tap, with the move to come.
    EXPECT_DOUBLE_EQ(k.unterDeckkraft(), 0.42);
    ASSERT_NE(chip("Club / Festival"), nullptr);
    EXPECT_FALSE(chip("Club / Festival")->stil().markeFuellung);
    ASSERT_TRUE(kommtZurRuhe(k.tippFeder()));
    EXPECT_NEAR(ruheWert(k.tippFeder()), 1.0, 1e-3);

    // At the target: the chip lit, the lower part at full opacity.
    SAnimiert::sofort = true;
    k.tippePreset("Club / Festival");
    k.tippePreset("Club / Festival");
    // The preset was already chosen by the tap above. After two further taps it must be chosen and
    // lit again.
    EXPECT_TRUE(k.tippFeder().ruht());
    EXPECT_DOUBLE_EQ(k.unterDeckkraft(), 1.0);
    EXPECT_TRUE(chip("Club / Festival")->stil().markeFuellung);
    EXPECT_EQ(chip("Club / Festival")->stil().text, QColor(Qt::black));
    for (SKapsel* c : k.presetChips()) {
        if (c != chip("Club / Festival")) {
            EXPECT_FALSE(c->stil().markeFuellung);
        }
    }
}

TEST_F(Feder, ZuruecksetzenGleitetZuNeutral) {
    PanelStand st;
    const std::string id = "org.example.Player";
    st.programm(id);
    int reiter = 0;
    ProgrammDetails d(st.u, id, SBindung<int>::auf(reiter));
    d.resize(520, 600);
    d.show();
    ASSERT_NE(d.klang(), nullptr);
    // Used twice, because the reset removes the program's entry and the second pass needs values
    // away from neutral again.
    const auto stelle = [&] {
        st.regie->aendere(id, [](SEinstellung& e) {
            e.bass = 6;
            e.balance = -1;
            e.eq[3] = 5;
        });
    };
    stelle();
    KlangReiter& k = *d.klang();
    // Bass 6 between -12 and 12 is a share of (6 + 12) / 24 = 0.75. Neutral 0 gives 0.5.
    EXPECT_DOUBLE_EQ(k.regler()[0]->gezeigterAnteil(), 0.75);

    // The stored values are neutral at once; the drawing starts from the old ones.
    d.zuruecksetzen();
    EXPECT_FALSE(st.regie->speicher().programme.count(id));
    EXPECT_DOUBLE_EQ(k.regler()[0]->gezeigterAnteil(), 0.75);
    EXPECT_DOUBLE_EQ(k.regler()[2]->gezeigterAnteil(), 0.0);
    EXPECT_FLOAT_EQ(k.kurve()->gezeigteGains()[3], 5.0f);
    // anteil() follows the stored value, while gezeigterAnteil() lags behind with the spring.
    EXPECT_DOUBLE_EQ(k.regler()[0]->anteil(), 0.5);

    SAnimiert::sofort = true;
    stelle();
    d.zuruecksetzen();
    for (SDrehregler* r : k.regler())
        EXPECT_DOUBLE_EQ(r->gezeigterAnteil(), 0.5);
    for (float g : k.kurve()->gezeigteGains())
        EXPECT_FLOAT_EQ(g, 0.0f);
}
