#include "main/autodj/SDJStellenDienst.h"
#include "tests/djplayer/SoundDJPlayerHilfe.h"

#include <gtest/gtest.h>

namespace {

using djtest::Aufbau;

// The moves reach the real model and engine: published loop state, deck
// requests, the spot list's cache, and the model's vocal-swap end.
TEST(SDJStellenDienst, BindetModellUndEngine) {
    Aufbau a("stellen");
    auto& m = a.baue();
    auto dienst = std::make_unique<SDJStellenDienst>(m);
    auto* roh = dienst.get();
    m.leistungAnmelden(std::move(dienst));
    SDJStellen* s = SDJStellenDienst::fuer(m);
    ASSERT_EQ(s, &roh->stellen());

    auto t = djtest::rasterTitel(40, 120);
    m.mischer().deck(1).laden(t);
    ASSERT_TRUE(m.mischer().deck(1).geladen());

    std::vector<SoundDJPlayer::Feld> felder;
    QObject::connect(&m, &SoundDJPlayer::geaendert, [&](SoundDJPlayer::Feld f) { felder.push_back(f); });

    s->schleifeUmschalten(1, 8);
    EXPECT_EQ(m.schleife()[1], 8);
    EXPECT_EQ(m.schleife()[0], 0);
    m.gesangBeenden(); // releases the loops of both decks
    EXPECT_EQ(m.schleife()[1], 0);
    EXPECT_EQ(std::count(felder.begin(), felder.end(), SoundDJPlayer::Feld::schleife), 2);

    // The finder's list is cached in the model; only stepping publishes it.
    const auto stand = s->stellen(1);
    EXPECT_EQ(stand.titel, SDJStellen::schluessel(*t, false));
    ASSERT_FALSE(stand.liste.empty());
    EXPECT_EQ(m.stellenMerker[1], stand);
    EXPECT_EQ(m.stellenStand()[1], SDJStellenStand{});
    EXPECT_EQ(s->stellenLagen(1).size(), stand.liste.size());
    s->naechsteStelle(1, 1);
    EXPECT_EQ(m.stellenStand()[1].nummer, 0);
    ASSERT_TRUE(m.meldung());
    EXPECT_TRUE(m.meldung()->starts_with("Stelle 1 von " + std::to_string(stand.liste.size()) + " bei "))
        << *m.meldung();

    // The model gone, the view finds no moves for it.
    const SoundDJPlayer* alt = &m;
    a.m.reset();
    EXPECT_EQ(SDJStellenDienst::fuer(*alt), nullptr);
}

} // namespace
