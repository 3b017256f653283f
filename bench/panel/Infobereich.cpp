// A tray host for the window bench on Xvfb: it owns the system-tray
// selection of screen 0 and announces it, as the XEmbed tray protocol asks,
// so the program docks its icon and keeps its panel closed until asked.
// Icons are not embedded; nothing here is drawn. Runs until it is ended.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

xcb_atom_t atomFuer(xcb_connection_t* c, const char* name) {
    auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> r(
        xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

int main() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "Infobereich: keine Verbindung zum X-Server\n");
        return 1;
    }
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t fenster = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, fenster, s->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t auswahl = atomFuer(c, "_NET_SYSTEM_TRAY_S0");
    xcb_set_selection_owner(c, fenster, auswahl, XCB_CURRENT_TIME);
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = s->root;
    m.type = atomFuer(c, "MANAGER");
    m.data.data32[0] = XCB_CURRENT_TIME;
    m.data.data32[1] = auswahl;
    m.data.data32[2] = fenster;
    xcb_send_event(c, 0, s->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&m));
    xcb_flush(c);
    std::printf("bereit\n");
    std::fflush(stdout);
    // Dock requests and everything else are read and dropped.
    while (xcb_generic_event_t* e = xcb_wait_for_event(c))
        std::free(e);
    xcb_disconnect(c);
    return 0;
}
