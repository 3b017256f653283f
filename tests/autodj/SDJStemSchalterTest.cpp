/*
 * Checks the stem effects of SDJStemSchalter on a fake model with two playing decks and a clock
 * the tests move by hand. Starting an effect stores the deck's stem gains, writes the effect's own
 * gains and raises a running number; ending it writes the stored gains back and raises the number
 * again. A drop ends by a timer, which uses that number to notice that its effect is gone.
 * stemEffektWaechter, called once per tick, ends effects ahead of an automatic transition or when
 * their deck stops.
 */
#include "main/autodj/SDJStemSchalter.h"

#include "tests/autodj/LeistungTestHilfe.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace {

// Two playing decks at 120 bpm with stems ready, the automatic DJ off.
struct Stand {
    // Has to stay declared before s: members are built in this order, and s is bound to m.
    FakeLeistung m;
    SDJStemSchalter s{m};

    explicit Stand(const std::string& name) : m(leistungOrdner(name)) {
        m.belege(0, 120, true);
        m.belege(1, 120, true);
        m.stems = {true, true};
    }
    std::array<float, 4> gain(int d) const { return m.stemGain_[std::size_t(d)]; }
};

// Gains of a deck that no effect or fader has touched.
constexpr std::array<float, 4> voll{1, 1, 1, 1};

} // namespace

// Shows the order of the refusals as well as their texts: missing model, running transition or
// show, no playing deck, music application, stems. Cases with several faults prove the order. The
// first one also has a transition running and both decks stopped, yet gets the text about the
// model; "no deck plays" marks both decks as external too and still asks for a song.
TEST(SDJStemSchalter, AbsagenInIhrerReihenfolgeUndOhneJedeAenderung) {
    struct Fall {
        const char* was;
        std::function<void(FakeLeistung&)> vorbereiten;
        std::optional<int> deck;
        const char* text;
    } faelle[] = {
        {"no model; everything else wrong too",
         [](FakeLeistung& m) {
             m.moeglich = false;
             m.ruhig_ = false;
             m.decks[0].spielt = m.decks[1].spielt = false;
         },
         std::nullopt, "Dafür braucht Kalvero das KI-Modul (Einstellungen → KI)."},
        {"transition running", [](FakeLeistung& m) { m.ruhig_ = false; }, std::nullopt,
         "Gerade läuft schon ein Übergang oder eine Show."},
        {"vocal swap", [](FakeLeistung& m) { m.gesang = true; }, 0,
         "Gerade läuft schon ein Übergang oder eine Show."},
        {"drop-in of the automatic DJ", [](FakeLeistung& m) { m.einwurf = true; }, 1,
         "Gerade läuft schon ein Übergang oder eine Show."},
        {"no deck plays",
         [](FakeLeistung& m) {
             m.decks[0].spielt = m.decks[1].spielt = false;
             m.extern__ = {true, true};
         },
         std::nullopt, "Erst ein Lied starten."},
        {"given deck stopped", [](FakeLeistung& m) { m.decks[1].spielt = false; }, 1,
         "Erst ein Lied starten."},
        {"music application", [](FakeLeistung& m) { m.extern__[0] = true; }, 0,
         "Mit einem kopiergeschützten Titel geht das nicht."},
        {"stems not ready", [](FakeLeistung& m) { m.stems[1] = false; }, 1,
         "Die Einzelspuren der beiden Lieder sind noch nicht fertig – das dauert je Lied etwas."},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        Stand st("stem-absage");
        st.m.stemGain_[0] = {1, 1, 1, 0.5f};
        f.vorbereiten(st.m);
        // The refusal comes back as text, with nullopt for success. Passing it on as a message is
        // left to stemEffektUmschalten.
        EXPECT_EQ(st.s.stemEffektStarten(SDJStemEffekt::ohneGesang, f.deck),
                  std::optional<std::string>(f.text));
        EXPECT_EQ(st.m.stemStand_, std::nullopt);
        // The number counts real starts and ends. A refusal must not raise it, or the timer of a
        // running drop would take itself for outdated.
        EXPECT_EQ(st.m.stemEffektNummer_, 0);
        EXPECT_EQ(st.m.stemSchreibungen, 0);
        EXPECT_EQ(st.m.zeit.offen(), 0u) << "no timer armed";
        EXPECT_TRUE(st.m.meldungen.empty()) << "starting writes no message";
    }
}

// A given deck wins, even if the other one leads. Without one, the leading deck is taken if it
// plays, otherwise the other. The whole table runs for every effect, since the choice of deck must
// not depend on the kind.
TEST(SDJStemSchalter, DeckWahlUndDieGesetztenSpuren) {
    struct Fall {
        std::optional<int> deck;
        int fuehrend;
        bool aSpielt, bSpielt;
        int erwartet;
    } faelle[] = {
        {std::nullopt, 0, true, true, 0},
        {std::nullopt, 1, true, true, 1},
        {std::nullopt, 0, false, true, 1}, // leading deck A stopped, B plays
        {std::nullopt, 1, true, false, 0},
        {0, 1, true, true, 0},
        {1, 0, true, true, 1},
    };
    for (SDJStemEffekt art : SDJStemEffekte::alle())
        for (const auto& f : faelle) {
            SCOPED_TRACE(std::string(SDJStemEffekte::rohwert(art)) + " fuehrend " +
                         std::to_string(f.fuehrend));
            Stand st("stem-deck");
            st.m.fuehrend_ = f.fuehrend;
            st.m.decks[0].spielt = f.aSpielt;
            st.m.decks[1].spielt = f.bSpielt;
            // Uneven gains on the expected deck show that vorher holds the values from before the
            // start, not full volume. The other deck keeps its full gains, so a write to the wrong
            // deck would show up.
            st.m.stemGain_[std::size_t(f.erwartet)] = {0.8f, 1, 1, 0.5f};
            ASSERT_EQ(st.s.stemEffektStarten(art, f.deck), std::nullopt);
            ASSERT_TRUE(st.m.stemStand_);
            EXPECT_EQ(st.m.stemStand_->art, art);
            EXPECT_EQ(st.m.stemStand_->deck, f.erwartet);
            EXPECT_EQ(st.m.stemStand_->vorher, (std::array<float, 4>{0.8f, 1, 1, 0.5f}));
            EXPECT_EQ(st.gain(f.erwartet), SDJStemEffekte::spuren(art));
            EXPECT_EQ(st.gain(1 - f.erwartet), voll) << "the other deck is left alone";
            EXPECT_EQ(st.m.stemEffektNummer_, 1);
        }
}

TEST(SDJStemSchalter, EndeGibtDieGainsVonVorherZurueck) {
    Stand st("stem-ende");
    st.m.stemGain_[0] = {1, 1, 1, 0.5f}; // vocals pulled down with the stem fader
    st.s.stemEffektUmschalten(SDJStemEffekt::ohneGesang, std::nullopt);
    // The fourth gain belongs to the vocals: ohneGesang sets it to 0 and the other three to 1.
    EXPECT_EQ(st.gain(0), (std::array<float, 4>{1, 1, 1, 0}));
    st.s.stemEffektUmschalten(SDJStemEffekt::ohneGesang, std::nullopt);
    EXPECT_EQ(st.gain(0), (std::array<float, 4>{1, 1, 1, 0.5f})) << "0.5 comes back, not 1";
    EXPECT_EQ(st.m.stemStand_, std::nullopt);
    // One for the start and one for the end.
    EXPECT_EQ(st.m.stemEffektNummer_, 2);

    const int schreibungen = st.m.stemSchreibungen;
    st.s.stemEffektBeenden();
    EXPECT_EQ(st.m.stemEffektNummer_, 2) << "ending with nothing running does nothing";
    EXPECT_EQ(st.m.stemSchreibungen, schreibungen);
}

TEST(SDJStemSchalter, UmschaltenWechseltBeendetUndMeldetAbsagen) {
    Stand st("stem-umschalten");
    st.s.stemEffektUmschalten(SDJStemEffekt::ohneGesang, std::nullopt);
    // The change has to put the first effect's gains back before the second stores its own.
    // Otherwise vorher would be {1, 1, 1, 0} and the vocals would stay silent after the last
    // effect ends.
    st.s.stemEffektUmschalten(SDJStemEffekt::nurGesang, std::nullopt);
    ASSERT_TRUE(st.m.stemStand_);
    EXPECT_EQ(st.m.stemStand_->art, SDJStemEffekt::nurGesang);
    EXPECT_EQ(st.m.stemStand_->vorher, voll) << "the gains from before any effect";
    EXPECT_EQ(st.gain(0), SDJStemEffekte::spuren(SDJStemEffekt::nurGesang));
    st.s.stemEffektUmschalten(SDJStemEffekt::nurGesang, std::nullopt);
    EXPECT_EQ(st.m.stemStand_, std::nullopt);
    EXPECT_EQ(st.gain(0), voll);

    // The same effect pressed for the other deck moves it there.
    st.s.stemEffektUmschalten(SDJStemEffekt::ohneGesang, 0);
    st.s.stemEffektUmschalten(SDJStemEffekt::ohneGesang, 1);
    ASSERT_TRUE(st.m.stemStand_);
    EXPECT_EQ(st.m.stemStand_->deck, 1);
    EXPECT_EQ(st.gain(0), voll);
    // Now effect and deck both match the running one, so this press ends it instead of moving it.
    st.s.stemEffektUmschalten(SDJStemEffekt::ohneGesang, 1);
    EXPECT_EQ(st.m.stemStand_, std::nullopt);

    st.m.stems = {false, false};
    // Unlike stemEffektStarten, the toggle reports a refusal through the model's messages.
    st.s.stemEffektUmschalten(SDJStemEffekt::drop, std::nullopt);
    ASSERT_EQ(st.m.meldungen.size(), 1u);
    EXPECT_EQ(st.m.meldungen[0],
              "Die Einzelspuren der beiden Lieder sind noch nicht fertig – das dauert je Lied etwas.");
}

// At 120 bpm a beat lasts 0.5 s and a bar 2 s. On the one, the drop runs a whole bar. At 0.4 beats
// after it, 3.6 beats are left, 1.8 s, which is long enough. At one beat after it, the remaining
// 1.5 s are too short, so another bar is added: 1.5 + 2 = 3.5 s. Without a grid the drop lasts a
// fixed 2 s.
TEST(SDJStemSchalter, DropKommtAufDerNaechstenEinsZurueck) {
    struct Fall {
        const char* was;
        double bpm;
        double schlaegeNachEins; // play position in beats after a bar's one
        double sekunden;
    } faelle[] = {
        {"on the one", 120, 0, 2.0},
        {"one beat after", 120, 1, 3.5},
        {"0.4 beats after", 120, 0.4, 1.8},
        {"no beat grid", 0, 1, 2.0},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        Stand st("stem-drop");
        st.m.belege(0, f.bpm, true);
        // Calculated with 120 even for the case without a grid. That deck also stands one beat
        // after the 16th, so its 2.0 s instead of 3.5 s show that the position is ignored.
        const double periode = 44100.0 * 60 / 120;
        // 16 is a multiple of 4, so beat 16 is the one of a bar.
        st.m.decks[0].position = (16 + f.schlaegeNachEins) * periode;
        st.m.stemGain_[0] = {0.7f, 1, 1, 1};
        ASSERT_EQ(st.s.stemEffektStarten(SDJStemEffekt::drop, 0), std::nullopt);
        EXPECT_EQ(st.gain(0), (std::array<float, 4>{0, 0, 0.9f, 1}));
        // The two steps pin the end to the last 10 ms: the effect still runs before them and is
        // gone after them.
        st.m.zeit.vorwaerts(f.sekunden - 0.01);
        EXPECT_TRUE(st.m.stemStand_) << "still before the one";
        st.m.zeit.vorwaerts(0.01);
        EXPECT_EQ(st.m.stemStand_, std::nullopt) << "back on the one";
        EXPECT_EQ(st.gain(0), (std::array<float, 4>{0.7f, 1, 1, 1}));
    }
}

TEST(SDJStemSchalter, EinAlterDropZeitgeberTrifftDenNeuenDropNicht) {
    Stand st("stem-zweidrop");
    st.m.decks[0].position = 16 * 22050.0; // on a one: 2 s to the next
    ASSERT_EQ(st.s.stemEffektStarten(SDJStemEffekt::drop, 0), std::nullopt);
    st.m.zeit.vorwaerts(1.0);
    // The first timer was armed under number 1. This end raises it to 2 and the next start to 3,
    // so the old timer finds a different number and leaves the new drop alone.
    st.s.stemEffektBeenden();
    // One beat after a one: the new drop waits 3.5 s, well past the first timer.
    st.m.decks[0].position = 17 * 22050.0;
    ASSERT_EQ(st.s.stemEffektStarten(SDJStemEffekt::drop, 0), std::nullopt);
    st.m.zeit.vorwaerts(1.0); // the first timer's moment
    EXPECT_TRUE(st.m.stemStand_) << "the first timer found a changed number";
    // The new drop began at 1.0 s on the test clock and is due at 4.5 s; this step stops at 4.49
    // s.
    st.m.zeit.vorwaerts(2.49);
    EXPECT_TRUE(st.m.stemStand_);
    st.m.zeit.vorwaerts(0.01);
    EXPECT_EQ(st.m.stemStand_, std::nullopt) << "the second ends the new drop on its own one";
}

// The guard reacts to a crossing, not to a low value: one tick has 7 or more and the next 6 or
// less. So 8 to 3 counts, a countdown that starts at 6 does not, and a tick without a value breaks
// the pair, so 3 after it is no crossing. The crossing needs the automatic DJ; a stopped deck ends
// the effect without it.
TEST(SDJStemSchalter, WaechterBeendetVorDemUebergangUndWennDasDeckSteht) {
    struct Fall {
        const char* was;
        bool ki;
        std::vector<std::optional<int>> countdown; // one value per tick
        std::optional<int> stehtAb;                // tick from which the effect's deck is stopped
        int endeImTick;                            // −1: the effect survives every tick
    } faelle[] = {
        {"countdown passes 7 → 6 with the automatic DJ", true, {9, 8, 7, 6, 5}, std::nullopt, 3},
        {"a jump 8 → 3 counts too", true, {9, 8, 3, 2}, std::nullopt, 2},
        {"automatic DJ off", false, {9, 8, 7, 6, 5}, std::nullopt, -1},
        {"countdown already low when the guard first looks", true, {6, 5, 4}, std::nullopt, -1},
        {"no plan after 8", true, {8, std::nullopt, 3}, std::nullopt, -1},
        {"deck stopped", false, {std::nullopt, std::nullopt, std::nullopt}, 1, 1},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        Stand st("stem-waechter");
        st.m.ki = f.ki;
        ASSERT_EQ(st.s.stemEffektStarten(SDJStemEffekt::ohneGesang, 0), std::nullopt);
        int showSchritte = 0;
        int ende = -1;
        for (std::size_t t = 0; t < f.countdown.size(); ++t) {
            st.m.bisUebergang = f.countdown[t];
            if (f.stehtAb && int(t) >= *f.stehtAb) st.m.decks[0].spielt = false;
            // Taken before the call, so that ende names the very tick in which the guard ended the
            // effect.
            const bool lief = st.m.stemStand_.has_value();
            st.s.stemEffektWaechter([&](std::optional<int>) { ++showSchritte; });
            if (lief && !st.m.stemStand_) ende = int(t);
        }
        EXPECT_EQ(ende, f.endeImTick);
        // Example: the first case ends in tick 3 of 5, which leaves 5 - 3 - 1 = 1 show step, the
        // one in tick 4.
        EXPECT_EQ(showSchritte, ende < 0 ? 0 : int(f.countdown.size()) - ende - 1)
            << "no show step while an effect runs, nor in the tick that ends it";
        EXPECT_EQ(st.m.gesangEnde, 0);
    }
}

// Without an effect, the guard passes the countdown on to the show step. During a vocal swap it
// holds the show back and ends the swap at the same crossing that ends an effect.
TEST(SDJStemSchalter, WaechterOhneEffektZeigtDieShowOderBeendetDenGesangstausch) {
    Stand st("stem-show");
    st.m.ki = true;
    std::vector<std::optional<int>> gesehen;
    const auto schritt = [&](std::optional<int> j) { gesehen.push_back(j); };
    st.m.bisUebergang = 12;
    st.s.stemEffektWaechter(schritt);
    ASSERT_EQ(gesehen.size(), 1u);
    EXPECT_EQ(gesehen[0], 12) << "the show step gets the countdown";

    st.m.gesang = true;
    // From 12 to 8 the limit is not crossed yet, so the swap goes on; the next tick, from 8 to 6,
    // crosses it.
    st.m.bisUebergang = 8;
    st.s.stemEffektWaechter(schritt);
    st.m.bisUebergang = 6;
    st.s.stemEffektWaechter(schritt);
    EXPECT_EQ(gesehen.size(), 1u) << "no show step during a vocal swap";
    EXPECT_EQ(st.m.gesangEnde, 1) << "the swap ends before the transition";
    // 6 and 5 both lie below the limit, so this is no new crossing and no second end is sent.
    st.m.bisUebergang = 5;
    st.s.stemEffektWaechter(schritt);
    EXPECT_EQ(st.m.gesangEnde, 1);
}
