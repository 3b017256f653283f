// Real key grabs on the fixture's X server, pressed through the XTEST
// extension the way a keyboard would.
#include "plattform/tasten/MacTasten.h"
#include "plattform/tasten/XcbTastenDienst.h"
#include "tests/plattform/tasten/XTastatur.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <poll.h>
#include <string>
#include <vector>

namespace {

constexpr auto KALV = tastenSignatur("KALV");
constexpr auto DJPA = tastenSignatur("DJPA");
// These are stored codes, as registrieren() takes them. The typing side names the same keys by the
// X symbols F9, K and Drei.
constexpr std::uint32_t kF9 = 101, kK = 40, kDrei = 20;

// Reads events until n have arrived; the deadline only guards against a hang.
std::vector<TastenEreignis> warteAuf(XcbTastenDienst& dienst, std::vector<TastenEreignis>& gesehen,
                                     std::size_t n) {
    // gesehen is filled by the receivers while verarbeiten() runs. That call comes before poll()
    // because events may already have been read from the socket, where poll() would no longer see
    // them. With 100 rounds of at most 100 ms the wait ends after about 10 seconds.
    for (int runde = 0; runde < 100 && gesehen.size() < n; ++runde) {
        dienst.verarbeiten();
        if (gesehen.size() >= n) break;
        pollfd p{dienst.ereignisQuelle(), POLLIN, 0};
        poll(&p, 1, 100);
    }
    return gesehen;
}

// GoogleTest builds a new fixture for each test, so service, keyboard and both event lists start
// afresh. The service and the keyboard are separate clients of the same X server.
class XcbTasten : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp keeps the test body from running.
        ASSERT_NE(std::getenv("DISPLAY"), nullptr);
        ASSERT_TRUE(dienst.verbunden());
        dienst.setzeEmpfaenger(KALV, [this](const TastenEreignis& e) { kalv.push_back(e); });
        dienst.setzeEmpfaenger(DJPA, [this](const TastenEreignis& e) { djpa.push_back(e); });
    }
    XcbTastenDienst dienst;
    Tastatur tastatur;
    std::vector<TastenEreignis> kalv, djpa;
};

} // namespace

TEST_F(XcbTasten, GrabbedCombinationReportsPressAndReleaseToItsOwner) {
    // Ctrl+Alt+F-keys switch consoles in the X server itself, so the test
    // uses K there and F9 with Super.
    ASSERT_TRUE(dienst.registrieren(kK, MacTasten::befehl | MacTasten::wahl, {KALV, 3}));
    // The stored modifiers are typed with other keys here: befehl as Control, wahl as Alt and
    // control as Super, while umschalt stays Shift.
    ASSERT_TRUE(dienst.registrieren(kF9, MacTasten::control | MacTasten::umschalt, {DJPA, 7}));

    tastatur.tippe({Control_L, Alt_L}, K);
    warteAuf(dienst, kalv, 2);
    ASSERT_EQ(kalv.size(), 2u);
    EXPECT_EQ(kalv[0].kennung, (TastenKennung{KALV, 3}));
    EXPECT_TRUE(kalv[0].gedrueckt);
    EXPECT_EQ(kalv[1].kennung, (TastenKennung{KALV, 3}));
    EXPECT_FALSE(kalv[1].gedrueckt);

    tastatur.tippe({Super_L, Shift_L}, F9);
    warteAuf(dienst, djpa, 2);
    ASSERT_EQ(djpa.size(), 2u);
    EXPECT_EQ(djpa[0].kennung, (TastenKennung{DJPA, 7}));
    EXPECT_TRUE(djpa[0].gedrueckt);
    EXPECT_FALSE(djpa[1].gedrueckt);
    // Still the two events of the first chord, so the second one did not reach the wrong owner.
    EXPECT_EQ(kalv.size(), 2u);
}

TEST_F(XcbTasten, CapsLockAndNumLockDoNotDisableTheKey) {
    ASSERT_TRUE(dienst.registrieren(kDrei, MacTasten::befehl, {KALV, 1}));
    // X counts the locks as modifiers and a grab matches its modifiers exactly. A grab for Control
    // alone would miss the key while a lock is on, so the service has to cover those states too.
    tastatur.tippe({}, Caps_Lock);
    tastatur.tippe({}, Num_Lock);
    tastatur.tippe({Control_L}, Drei);
    warteAuf(dienst, kalv, 2);
    // The locks belong to the server and outlast this test. They are switched back before the
    // first ASSERT that could leave the body.
    tastatur.tippe({}, Caps_Lock);
    tastatur.tippe({}, Num_Lock);
    ASSERT_EQ(kalv.size(), 2u);
    EXPECT_EQ(kalv[0].kennung, (TastenKennung{KALV, 1}));
    EXPECT_TRUE(kalv[0].gedrueckt);
    EXPECT_FALSE(kalv[1].gedrueckt);
}

TEST_F(XcbTasten, OtherModifiersAndRemovedKeysDoNothing) {
    auto weg = dienst.registrieren(kK, MacTasten::befehl, {KALV, 4});
    ASSERT_TRUE(weg);
    ASSERT_TRUE(dienst.registrieren(kF9, MacTasten::befehl, {KALV, 2}));
    dienst.abmelden(*weg);
    tastatur.tippe({Control_L}, K);           // removed
    tastatur.tippe({Control_L, Shift_L}, F9); // other modifiers
    tastatur.tippe({Control_L}, F9);          // the one that counts
    // The chord that counts is typed last and events arrive in order. Once its press and release
    // are here, anything the two earlier chords had caused would be in the list as well and break
    // the count of 2.
    warteAuf(dienst, kalv, 2);
    ASSERT_EQ(kalv.size(), 2u);
    EXPECT_EQ(kalv[0].kennung, (TastenKennung{KALV, 2}));
}

TEST_F(XcbTasten, TakenCombinationsAndUnknownKeysAreRefused) {
    ASSERT_TRUE(dienst.registrieren(kF9, MacTasten::wahl, {KALV, 0}));
    EXPECT_FALSE(dienst.registrieren(kF9, MacTasten::wahl, {DJPA, 0})) << "twice in one program";
    // A second connection is a different client to the X server, which grants a key with given
    // modifiers to one client only.
    XcbTastenDienst anderesProgramm;
    ASSERT_TRUE(anderesProgramm.verbunden());
    EXPECT_FALSE(anderesProgramm.registrieren(kF9, MacTasten::wahl, {KALV, 0})) << "held by another client";
    // MacTasten::keysym(55) is empty, so there is no key code that could be grabbed.
    EXPECT_FALSE(dienst.registrieren(55, MacTasten::befehl, {KALV, 1})) << "the command key has no symbol";
}

TEST_F(XcbTasten, NativeKeyCodesMapBackToStoredCodes) {
    EXPECT_EQ(dienst.tasteVonNativ(tastatur.code(K)), kK);
    EXPECT_EQ(dienst.tasteVonNativ(tastatur.code(F9)), kF9);
    EXPECT_FALSE(dienst.tasteVonNativ(tastatur.code(Control_L)).has_value());
}

TEST(XcbTastenOhneAnzeige, RegistrationFailsQuietly) {
    // Copied into a string because the pointer from getenv need not stay valid after unsetenv.
    std::string alt = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    XcbTastenDienst dienst;
    // Put back right after the construction, so that later tests find their display again.
    setenv("DISPLAY", alt.c_str(), 1);
    EXPECT_FALSE(dienst.verbunden());
    EXPECT_FALSE(dienst.registrieren(kF9, MacTasten::befehl, {KALV, 0}));
    EXPECT_EQ(dienst.ereignisQuelle(), -1);
    dienst.verarbeiten();
    // A display named explicitly but not reachable must lead to the same quiet refusal.
    XcbTastenDienst falsch(":4711");
    EXPECT_FALSE(falsch.registrieren(kF9, MacTasten::befehl, {KALV, 0}));
}

// A keymap change (another layout, a remapped key) moves the grab to the key
// codes that now give the symbol.
TEST_F(XcbTasten, AKeymapChangeRegrabsOnTheNewKeyCodes) {
    // The keymap is changed over a connection of its own, as another program would do it.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_setup_t* setup = xcb_get_setup(c);
    auto* karte = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1),
        nullptr);
    ASSERT_NE(karte, nullptr);
    const int spalten = karte->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(karte);
    xcb_keycode_t frei = 0;
    // Searches from the highest key code down for one whose columns are all empty. The table
    // starts at min_keycode: with 8 as the lowest code and 7 columns, code 255 begins at (255 - 8)
    // * 7 = 1729.
    for (int k = setup->max_keycode; k >= setup->min_keycode && !frei; --k) {
        bool leer = true;
        for (int s = 0; s < spalten; ++s)
            leer = leer && syms[(k - setup->min_keycode) * spalten + s] == 0;
        if (leer) frei = xcb_keycode_t(k);
    }
    free(karte);
    ASSERT_NE(frei, 0) << "keine freie Taste";
    // Puts the symbol in the first column of the free key and clears the others; 0 empties the key
    // again. The round trip at the end makes sure the server has applied the change before the
    // lambda returns.
    auto belege = [&](xcb_keysym_t sym) {
        std::vector<xcb_keysym_t> zeile(spalten, 0);
        zeile[0] = sym;
        xcb_change_keyboard_mapping(c, 1, frei, std::uint8_t(spalten), zeile.data());
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    };
    // Runs its function when the test body is left, also through a failed ASSERT, so the server
    // does not keep the changed keymap. The key has to be emptied before the connection it uses is
    // closed.
    struct Zurueck {
        std::function<void()> f;
        ~Zurueck() { f(); }
    } zurueck{[&] {
        belege(0);
        xcb_disconnect(c);
    }};

    // Registered before the change, so only a renewed grab can cover the new key code.
    ASSERT_TRUE(dienst.registrieren(kF9, MacTasten::befehl, {KALV, 6}));
    belege(F9);
    // The service learns of the change from its own event stream.
    for (int i = 0; i < 100 && dienst.tasteVonNativ(frei) != kF9; ++i) {
        pollfd p{dienst.ereignisQuelle(), POLLIN, 0};
        poll(&p, 1, 50);
        dienst.verarbeiten();
    }
    ASSERT_EQ(dienst.tasteVonNativ(frei), kF9);

    // The key is sent by its code and not through tippe(), which would look up F9 by symbol and
    // could press the key that had it before.
    xcb_test_fake_input(c, XCB_KEY_PRESS, tastatur.code(Control_L), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_PRESS, frei, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_RELEASE, frei, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_RELEASE, tastatur.code(Control_L), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c);
    warteAuf(dienst, kalv, 2);
    ASSERT_EQ(kalv.size(), 2u);
    EXPECT_EQ(kalv[0].kennung, (TastenKennung{KALV, 6}));
    EXPECT_TRUE(kalv[0].gedrueckt);
    EXPECT_FALSE(kalv[1].gedrueckt);
}
