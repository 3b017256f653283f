// The private X server of the test fixture accepts connections and a
// passive global key grab, the way global hot keys are registered.
#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <X11/keysym.h>
#include <cstdlib>
#include <memory>

TEST(XvfbHarness, ConnectsAndGrabsAKey) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    int screenNr = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->width_in_pixels, 1280);

    xcb_key_symbols_t* syms = xcb_key_symbols_alloc(c);
    std::unique_ptr<xcb_keycode_t, decltype(&free)> codes(xcb_key_symbols_get_keycode(syms, XK_F9), &free);
    ASSERT_TRUE(codes && codes.get()[0] != XCB_NO_SYMBOL);
    auto cookie = xcb_grab_key_checked(c, 1, screen->root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                                       codes.get()[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_generic_error_t* fehler = xcb_request_check(c, cookie);
    EXPECT_EQ(fehler, nullptr);
    free(fehler);
    xcb_key_symbols_free(syms);
    xcb_disconnect(c);
}
