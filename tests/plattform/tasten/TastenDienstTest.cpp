// The key table and the dispatch by owner signature, on the simulated service.
#include "plattform/tasten/FakeTastenDienst.h"
#include "plattform/tasten/MacTasten.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Being constexpr, these two lines also require that tastenSignatur can be evaluated at compile
// time.
constexpr auto KALV = tastenSignatur("KALV");
constexpr auto DJPA = tastenSignatur("DJPA");

struct Tabellenfall {
    std::uint32_t taste;
    std::uint32_t keysym;
};

} // namespace

TEST(MacTasten, MapsStoredCodesToKeySymbolsAndBack) {
    const Tabellenfall faelle[] = {
        {0, 'a'},      {40, 'k'},     {6, 'z'},         {18, '1'},     {29, '0'},     {49, ' '},
        {53, 0xff1b},  {36, 0xff0d},  {122, 0xffbe},    {101, 0xffc6}, {111, 0xffc9}, {90, 0xffd1},
        {123, 0xff51}, {126, 0xff52}, {82, 0xffb0},     {92, 0xffb9},  {76, 0xff8d},  {27, '-'},
        {50, '`'},     {117, 0xffff}, {72, 0x1008ff13},
    };
    // Every row is checked in both directions, so the table can only take pairs whose symbol leads
    // back to the same code. Symbols that work one way, such as the upper-case K, are checked one
    // by one below.
    for (const auto& f : faelle) {
        EXPECT_EQ(MacTasten::keysym(f.taste), f.keysym) << f.taste;
        EXPECT_EQ(MacTasten::taste(f.keysym), f.taste) << f.keysym;
    }
    EXPECT_EQ(MacTasten::taste('K'), 40u);                  // upper-case letters too
    EXPECT_EQ(MacTasten::taste(0xff95 /* KP_Home */), 89u); // keypad 7 without NumLock
    EXPECT_FALSE(MacTasten::keysym(55).has_value());        // the command key itself
    EXPECT_FALSE(MacTasten::keysym(999).has_value());
    EXPECT_FALSE(MacTasten::taste(0xe4 /* adiaeresis */).has_value());
}

TEST(MacTasten, EveryStoredCodeHasOneKeySymbol) {
    for (std::uint32_t t = 0; t < 128; ++t) {
        auto s = MacTasten::keysym(t);
        // Codes without a symbol are allowed gaps. For the rest the way back must end at the same
        // code: if two codes shared a symbol, taste() could name only one of them and the other
        // would fail here.
        if (!s) continue;
        EXPECT_EQ(MacTasten::taste(*s), t) << t;
    }
}

TEST(TastenDienst, SignatureIsTheFourCharacterCode) {
    // One byte per character with the first one highest: K is 4B, A is 41, L is 4C and V is 56.
    EXPECT_EQ(KALV, 0x4B414C56u);
    EXPECT_EQ(tastenSignatur("SAMP"), 0x53414D50u);
}

TEST(FakeTastenDienst, DispatchesPressAndReleaseToTheOwnerOfTheSignature) {
    FakeTastenDienst dienst;
    std::vector<TastenEreignis> kalv, djpa;
    dienst.setzeEmpfaenger(KALV, [&](const TastenEreignis& e) { kalv.push_back(e); });
    dienst.setzeEmpfaenger(DJPA, [&](const TastenEreignis& e) { djpa.push_back(e); });

    // The signature picks the receiver, while the number after it comes back unchanged in the
    // event for the owner to tell its keys apart.
    ASSERT_TRUE(dienst.registrieren(40, MacTasten::befehl, {KALV, 3}));
    ASSERT_TRUE(dienst.registrieren(18, MacTasten::wahl, {DJPA, 0}));
    ASSERT_TRUE(dienst.registrieren(19, MacTasten::wahl, {tastenSignatur("SAMP"), 1})); // nobody listens

    EXPECT_TRUE(dienst.druecke(18, MacTasten::wahl));
    EXPECT_TRUE(dienst.loslassen(18, MacTasten::wahl));
    EXPECT_TRUE(dienst.druecke(40, MacTasten::befehl));
    // The result says that the combination is registered, not that someone handled it, so it is
    // true even without a receiver for SAMP.
    EXPECT_TRUE(dienst.druecke(19, MacTasten::wahl));
    EXPECT_FALSE(dienst.druecke(40, 0)); // not the registered modifiers

    // Key 18 was pressed and released, which gives two events in that order. Key 40 was pressed
    // with its modifiers once and never released, so the other owner has one.
    ASSERT_EQ(djpa.size(), 2u);
    EXPECT_EQ(djpa[0].kennung, (TastenKennung{DJPA, 0}));
    EXPECT_TRUE(djpa[0].gedrueckt);
    EXPECT_FALSE(djpa[1].gedrueckt);
    ASSERT_EQ(kalv.size(), 1u);
    EXPECT_EQ(kalv[0].kennung, (TastenKennung{KALV, 3}));
}

TEST(FakeTastenDienst, RefusesTakenAndDuplicateCombinationsAndForgetsRemovedOnes) {
    FakeTastenDienst dienst;
    // Marks the combination as taken without any registration here, so the refusal on the next
    // line does not depend on an earlier registrieren().
    dienst.belege(1, MacTasten::befehl);
    EXPECT_FALSE(dienst.registrieren(1, MacTasten::befehl, {KALV, 0}));
    auto h = dienst.registrieren(2, MacTasten::befehl, {KALV, 0});
    ASSERT_TRUE(h);
    // Key and modifiers alone decide about a duplicate; another owner with another number is
    // refused just the same.
    EXPECT_FALSE(dienst.registrieren(2, MacTasten::befehl, {DJPA, 5}));
    int n = 0;
    dienst.setzeEmpfaenger(KALV, [&](const TastenEreignis&) { ++n; });
    // Removal goes by the handle that registrieren() returned. Afterwards a press finds nothing
    // and the receiver stays silent, though it is still set, and the combination is free for
    // another owner.
    dienst.abmelden(*h);
    EXPECT_FALSE(dienst.druecke(2, MacTasten::befehl));
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(dienst.registrieren(2, MacTasten::befehl, {DJPA, 5}));
}

// Must run where no display can be reached, otherwise the registration could succeed. The source
// -1 means there is nothing to poll, and verarbeiten() has to return all the same.
TEST(TastenDienst, SharedServiceWithoutADisplayRefusesQuietly) {
    TastenDienst& d = TastenDienst::gemeinsam();
    EXPECT_FALSE(d.registrieren(40, MacTasten::befehl, {KALV, 0}));
    EXPECT_EQ(d.ereignisQuelle(), -1);
    d.verarbeiten();
}
