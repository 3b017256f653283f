// A tray host for the window bench on Xvfb: it owns the system-tray
// selection of screen 0 and announces it, as the XEmbed tray protocol asks,
// so the program docks its icon and keeps its panel closed until asked.
// Icons are not embedded; nothing here is drawn. Runs until it is ended.
#include "tests/hilfe/Infobereich.h"

#include <cstdio>
#include <cstdlib>

int main() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "Infobereich: keine Verbindung zum X-Server\n");
        return 1;
    }
    testhilfe::werdeInfobereich(c);
    std::printf("bereit\n");
    std::fflush(stdout);
    // Dock requests and everything else are read and dropped.
    while (xcb_generic_event_t* e = xcb_wait_for_event(c))
        std::free(e);
    xcb_disconnect(c);
    return 0;
}
