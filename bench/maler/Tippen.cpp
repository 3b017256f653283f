// Types keys into the window of a given title on the X server of $DISPLAY,
// as a user at the keyboard would (XTEST), for the paint bench (maler): the
// window manager is asked to make the window active first, and the keys go
// only once it is. Keys are X key names, with "ctrl+" before one that is
// pressed with Control ("ctrl+d", "b", "Escape").
//
//   kalvero_tippen <titel> [<taste>...]   status 1 when no such window shows in 30 s
//   kalvero_tippen --weg <titel>          waits until no such window is on screen
//   kalvero_tippen --zu <titel>           closes it as its frame's close button would
#include "tests/hilfe/Infobereich.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using testhilfe::atom;

template <typename T> using Antwort = std::unique_ptr<T, decltype(&std::free)>;

class Schirm {
public:
    Schirm() : c_(xcb_connect(nullptr, nullptr)) {
        wurzel_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        liste_ = atom(c_, "_NET_CLIENT_LIST_STACKING");
        aktiv_ = atom(c_, "_NET_ACTIVE_WINDOW");
        name_ = atom(c_, "_NET_WM_NAME");
        utf8_ = atom(c_, "UTF8_STRING");
        symbole_ = xcb_key_symbols_alloc(c_);
    }
    ~Schirm() {
        xcb_key_symbols_free(symbole_);
        xcb_disconnect(c_);
    }
    bool verbunden() const { return !xcb_connection_has_error(c_); }

    std::optional<xcb_window_t> sichtbar(const std::string& titel) {
        for (xcb_window_t w : stapel())
            if (this->titel(w) == titel && abgebildet(w)) return w;
        return std::nullopt;
    }
    xcb_window_t aktiv() {
        auto a = eigenschaft(wurzel_, aktiv_, XCB_ATOM_WINDOW, 1);
        if (!a || xcb_get_property_value_length(a.get()) < 4) return 0;
        return *static_cast<const xcb_window_t*>(xcb_get_property_value(a.get()));
    }
    void aktiviere(xcb_window_t w) { bitte(w, aktiv_); }
    void schliesse(xcb_window_t w) { bitte(w, atom(c_, "_NET_CLOSE_WINDOW")); }
    // A request to the window manager, as a pager sends it.
    void bitte(xcb_window_t w, xcb_atom_t was) {
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = w;
        m.type = was;
        m.data.data32[0] = was == aktiv_ ? 2 : XCB_CURRENT_TIME;
        m.data.data32[1] = was == aktiv_ ? XCB_CURRENT_TIME : 2;
        xcb_send_event(c_, 0, wurzel_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&m));
        xcb_flush(c_);
    }
    bool tippe(const std::string& taste) {
        std::string_view rest = taste;
        bool strg = false;
        if (rest.starts_with("ctrl+")) {
            strg = true;
            rest.remove_prefix(5);
        }
        const xcb_keycode_t k = code(symbol(rest));
        if (k == 0) return false;
        const xcb_keycode_t s = code(0xffe3); // Control_L
        if (strg) sende(XCB_KEY_PRESS, s);
        sende(XCB_KEY_PRESS, k);
        sende(XCB_KEY_RELEASE, k);
        if (strg) sende(XCB_KEY_RELEASE, s);
        Antwort<xcb_get_input_focus_reply_t> f(
            xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr), &std::free);
        return true;
    }

private:
    // Letters and digits are their own key names; a few others by name.
    static xcb_keysym_t symbol(std::string_view name) {
        if (name.size() == 1) return static_cast<unsigned char>(name[0]);
        if (name == "Escape") return 0xff1b;
        if (name == "space") return ' ';
        if (name == "Return") return 0xff0d;
        return 0;
    }
    xcb_keycode_t code(xcb_keysym_t sym) {
        if (sym == 0) return 0;
        Antwort<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbole_, sym), &std::free);
        return codes ? codes.get()[0] : 0;
    }
    void sende(std::uint8_t art, xcb_keycode_t k) {
        xcb_test_fake_input(c_, art, k, XCB_CURRENT_TIME, wurzel_, 0, 0, 0);
        xcb_flush(c_);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Antwort<xcb_get_property_reply_t> eigenschaft(xcb_window_t w, xcb_atom_t a, xcb_atom_t typ,
                                                  std::uint32_t laenge) {
        return {xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, a, typ, 0, laenge), nullptr),
                &std::free};
    }
    std::vector<xcb_window_t> stapel() {
        auto a = eigenschaft(wurzel_, liste_, XCB_ATOM_WINDOW, 4096);
        if (!a) return {};
        const auto* w = static_cast<const xcb_window_t*>(xcb_get_property_value(a.get()));
        return {w, w + xcb_get_property_value_length(a.get()) / 4};
    }
    std::string titel(xcb_window_t w) {
        auto a = eigenschaft(w, name_, utf8_, 256);
        if (!a) return {};
        return {static_cast<const char*>(xcb_get_property_value(a.get())),
                std::size_t(xcb_get_property_value_length(a.get()))};
    }
    bool abgebildet(xcb_window_t w) {
        Antwort<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr), &std::free);
        return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    xcb_connection_t* c_;
    xcb_window_t wurzel_;
    xcb_atom_t liste_, aktiv_, name_, utf8_;
    xcb_key_symbols_t* symbole_;
};

bool warteBis(const auto& bedingung, double sekunden) {
    const auto ende = std::chrono::steady_clock::now() + std::chrono::duration<double>(sekunden);
    while (!bedingung()) {
        if (std::chrono::steady_clock::now() > ende) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    Schirm s;
    if (!s.verbunden()) {
        std::fprintf(stderr, "kalvero_tippen: keine Verbindung zum X-Server\n");
        return 2;
    }
    if (a.size() == 2 && a[0] == "--weg") return warteBis([&] { return !s.sichtbar(a[1]); }, 30) ? 0 : 1;
    if (a.size() == 2 && a[0] == "--zu") {
        const auto w = s.sichtbar(a[1]);
        if (!w) return 1;
        s.schliesse(*w);
        return warteBis([&] { return !s.sichtbar(a[1]); }, 30) ? 0 : 1;
    }
    if (a.empty()) {
        std::fprintf(stderr, "Aufruf: kalvero_tippen <titel> <taste>... | --weg <titel>\n");
        return 2;
    }
    std::optional<xcb_window_t> w;
    if (!warteBis([&] { return (w = s.sichtbar(a[0])).has_value(); }, 30)) {
        std::fprintf(stderr, "kalvero_tippen: kein Fenster „%s“\n", a[0].c_str());
        return 1;
    }
    // A window that just opened may take the focus once more: ask again.
    if (!warteBis(
            [&] {
                if (s.aktiv() == *w) return true;
                s.aktiviere(*w);
                return warteBis([&] { return s.aktiv() == *w; }, 0.5);
            },
            30)) {
        std::fprintf(stderr, "kalvero_tippen: „%s“ wird nicht aktiv\n", a[0].c_str());
        return 1;
    }
    for (std::size_t i = 1; i < a.size(); ++i)
        if (!s.tippe(a[i])) {
            std::fprintf(stderr, "kalvero_tippen: unbekannte Taste %s\n", a[i].c_str());
            return 2;
        }
    return 0;
}
