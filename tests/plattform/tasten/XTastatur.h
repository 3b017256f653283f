/*
 * Opens its own connection to the X server named by DISPLAY and injects key presses and releases
 * there. Callers name keys by symbol, and sende() turns each symbol into a key code before it
 * sends the fake input. tippe() builds a whole chord from druecke() and loslassen() and then waits
 * until the server has taken it in. Whoever calls druecke() directly has to release the key as
 * well, since the server keeps it pressed.
 */
#pragma once

// A second X client that types through the XTEST extension, as a keyboard
// would.
#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <vector>

class Tastatur {
public:
    Tastatur() {
        c_ = xcb_connect(nullptr, nullptr);
        wurzel_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        symbole_ = xcb_key_symbols_alloc(c_);
    }
    ~Tastatur() {
        xcb_key_symbols_free(symbole_);
        xcb_disconnect(c_);
    }
    xcb_keycode_t code(xcb_keysym_t sym) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbole_, sym);
        // The list may be missing when no key gives the symbol; 0 then stands for no key, as X key
        // codes start at 8. The list belongs to the caller and is freed here.
        xcb_keycode_t k = codes ? codes[0] : 0;
        free(codes);
        return k;
    }
    void druecke(xcb_keysym_t sym) { sende(XCB_KEY_PRESS, sym); }
    void loslassen(xcb_keysym_t sym) { sende(XCB_KEY_RELEASE, sym); }
    // Presses the modifiers, taps the key, lets go in reverse order.
    void tippe(std::vector<xcb_keysym_t> mods, xcb_keysym_t taste) {
        for (auto m : mods)
            druecke(m);
        druecke(taste);
        loslassen(taste);
        for (auto it = mods.rbegin(); it != mods.rend(); ++it)
            loslassen(*it);
        synchron();
    }
    // Asks for something harmless and waits for the reply. The server answers a client's requests
    // in order, so everything sent before has been processed by then.
    void synchron() { free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

private:
    void sende(std::uint8_t art, xcb_keysym_t sym) {
        xcb_keycode_t k = code(sym);
        // A failed ASSERT leaves only this function: the test is marked as failed but its body
        // runs on.
        ASSERT_NE(k, 0) << "keine Taste für " << sym;
        xcb_test_fake_input(c_, art, k, XCB_CURRENT_TIME, wurzel_, 0, 0, 0);
        xcb_flush(c_);
    }
    xcb_connection_t* c_;
    xcb_window_t wurzel_;
    xcb_key_symbols_t* symbole_;
};

constexpr xcb_keysym_t Control_L = 0xffe3, Alt_L = 0xffe9, Super_L = 0xffeb, Shift_L = 0xffe1,
                       Caps_Lock = 0xffe5, Num_Lock = 0xff7f, F9 = 0xffc6, K = 'k', Drei = '3';
