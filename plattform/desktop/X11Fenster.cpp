/*
 * Sets and reads window manager hints on the program's own windows over Qt's xcb connection, and
 * passes on the server's visibility events. The calls that take a window first fetch the
 * connection and return early without one. State changes go through setzeZustand, which asks the
 * window manager if the window is mapped and writes the property in either case; stand reads the
 * same properties back. verdeckungMelden instead stores a callback in one shared event filter and
 * widens the window's event mask.
 */
#include "plattform/desktop/X11Fenster.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// Null without an application object or on a platform plugin other than xcb, so a non-null result
// also proves that qGuiApp exists. The connection belongs to Qt and must not be closed here.
xcb_connection_t* verbindung() {
    auto* x = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x ? x->connection() : nullptr;
}

// xcb hands out replies as malloc'ed memory, so free is the deleter. A failed request gives a null
// reply, for which unique_ptr skips the deleter.
template <class T> using Antwort = std::unique_ptr<T, decltype(&std::free)>;

// Each call is a round trip: the request is queued and the reply call blocks for the answer. The 0
// makes the server create a name it does not know yet, so NONE comes back only when the request
// fails.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    Antwort<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                              nullptr),
        &std::free);
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t wurzel(xcb_connection_t* c) {
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// Compares with UNMAPPED alone, so a mapped window below an unmapped parent still counts as
// mapped. A failed reply counts as not mapped, and callers then just write the property.
bool abgebildet(xcb_connection_t* c, xcb_window_t w) {
    Antwort<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr), &std::free);
    return a && a->map_state != XCB_MAP_STATE_UNMAPPED;
}

std::vector<xcb_atom_t> zustaende(xcb_connection_t* c, xcb_window_t w) {
    Antwort<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 1024),
                               nullptr),
        &std::free);
    std::vector<xcb_atom_t> v;
    // A window without the property answers with type NONE and format 0, which leaves the list
    // empty. With format 32, value_len counts atoms, not bytes.
    if (r && r->format == 32 && r->type == XCB_ATOM_ATOM) {
        const auto* d = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get()));
        v.assign(d, d + r->value_len);
    }
    return v;
}

// A mapped window asks the window manager (a client message to the root);
// an unmapped one carries the state in its property, which the window
// manager reads when it maps it (and Qt keeps atoms it does not know).
void setzeZustand(xcb_connection_t* c, xcb_window_t w, const std::vector<xcb_atom_t>& atome, bool an) {
    const xcb_atom_t netWmState = atom(c, "_NET_WM_STATE");
    if (abgebildet(c, w)) {
        // One message has room for two atoms, hence the step of 2: three atoms make two messages,
        // the first with atoms 0 and 1, the second with atom 2 and a 0 for "no second one".
        for (std::size_t i = 0; i < atome.size(); i += 2) {
            xcb_client_message_event_t m{};
            m.response_type = XCB_CLIENT_MESSAGE;
            m.format = 32;
            m.window = w;
            m.type = netWmState;
            m.data.data32[0] = an ? 1 : 0; // _NET_WM_STATE_ADD / _REMOVE
            m.data.data32[1] = atome[i];
            m.data.data32[2] = i + 1 < atome.size() ? atome[i + 1] : 0;
            m.data.data32[3] = 1; // from an application
            // The message goes to the root window with the substructure masks because the window
            // manager listens there; it names the window it is about in its own window field.
            xcb_send_event(c, 0, wurzel(c),
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&m));
        }
    }
    // The property too: window managers read it at mapping, and tests see it.
    auto v = zustaende(c, w);
    // Changes are merged into the present list, since the REPLACE below would otherwise drop
    // states set by others, such as maximised. Adding an atom already there or removing an absent
    // one changes nothing.
    for (const xcb_atom_t a : atome) {
        const auto it = std::find(v.begin(), v.end(), a);
        if (an && it == v.end()) v.push_back(a);
        if (!an && it != v.end()) v.erase(it);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netWmState, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(v.size()), v.data());
    // xcb only buffers requests; without the flush they could wait until something else is sent.
    xcb_flush(c);
}

// Hands the server's visibility notices of the windows asked for to their
// reports; Qt itself does not ask for them and passes them by.
class Sichtwaechter final : public QAbstractNativeEventFilter {
public:
    // Built and installed at first use and kept from then on. qGuiApp must exist by then, which
    // verdeckungMelden ensures by getting the connection first.
    static Sichtwaechter& gemeinsam() {
        static auto* w = [] {
            auto* neu = new Sichtwaechter;
            qGuiApp->installNativeEventFilter(neu);
            return neu;
        }();
        return *w;
    }
    std::unordered_map<xcb_window_t, std::function<void(bool)>> melder;

    bool nativeEventFilter(const QByteArray& art, void* nachricht, qintptr*) override {
        if (art != "xcb_generic_event_t") return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(nachricht);
        // The top bit marks events that another client sent; masking it off lets both kinds match,
        // as 0x8F and 0x0F both give 15.
        if ((e->response_type & 0x7f) != XCB_VISIBILITY_NOTIFY) return false;
        const auto* v = reinterpret_cast<const xcb_visibility_notify_event_t*>(e);
        const auto it = melder.find(v->window);
        // A copy: the report may ask anew and replace itself.
        if (it != melder.end())
            std::function<void(bool)>(it->second)(v->state == XCB_VISIBILITY_FULLY_OBSCURED);
        // False lets Qt go on handling the event as usual.
        return false;
    }
};

} // namespace

bool X11Fenster::verdeckungMelden(QWindow& w, std::function<void(bool verdeckt)> melden) {
    xcb_connection_t* c = verbindung();
    if (!c) return false;
    const auto id = static_cast<xcb_window_t>(w.winId());
    // Stored before the event mask changes, so the first notice already finds its report.
    Sichtwaechter::gemeinsam().melder[id] = std::move(melden);
    // The server keeps one event mask per client and window: Qt's, with
    // visibility added.
    Antwort<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr), &std::free);
    if (!a) return false;
    // your_event_mask is what this client selected so far. Setting a mask replaces it whole, so
    // the visibility bit alone would cut Qt off from its input and expose events. On a repeated
    // call the bit is already set and no request is sent.
    if (!(a->your_event_mask & XCB_EVENT_MASK_VISIBILITY_CHANGE)) {
        const std::uint32_t maske = a->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
        xcb_change_window_attributes(c, id, XCB_CW_EVENT_MASK, &maske);
        xcb_flush(c);
    }
    return true;
}

bool X11Fenster::verfuegbar() {
    return verbindung() != nullptr;
}

bool X11Fenster::taskleiste(QWindow& w, bool zeigen) {
    xcb_connection_t* c = verbindung();
    if (!c) return false;
    // Negated because the atom means "skip": showing the entry removes it, hiding the entry adds
    // it.
    setzeZustand(c, static_cast<xcb_window_t>(w.winId()), {atom(c, "_NET_WM_STATE_SKIP_TASKBAR")}, !zeigen);
    return true;
}

bool X11Fenster::ueberallOhneWechsel(QWindow& w) {
    xcb_connection_t* c = verbindung();
    if (!c) return false;
    const auto id = static_cast<xcb_window_t>(w.winId());
    setzeZustand(c, id,
                 {atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), atom(c, "_NET_WM_STATE_SKIP_PAGER"),
                  atom(c, "_NET_WM_STATE_STICKY")},
                 true);
    const xcb_atom_t desktop = atom(c, "_NET_WM_DESKTOP");
    const std::uint32_t alle = 0xFFFFFFFFu;
    // The workspace is a property of its own, not a state atom, so it repeats the pattern of
    // setzeZustand: a request to the window manager if mapped, and the property in either case.
    if (abgebildet(c, id)) {
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = id;
        m.type = desktop;
        m.data.data32[0] = alle;
        m.data.data32[1] = 1;
        xcb_send_event(c, 0, wurzel(c),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&m));
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &alle);
    xcb_flush(c);
    return true;
}

X11Fenster::Stand X11Fenster::stand(QWindow& w) {
    Stand s;
    xcb_connection_t* c = verbindung();
    if (!c) return s;
    const auto id = static_cast<xcb_window_t>(w.winId());
    const auto v = zustaende(c, id);
    // The atom list is fetched once, but each use of hat interns its name again and so costs a
    // round trip.
    const auto hat = [&](const char* n) { return std::find(v.begin(), v.end(), atom(c, n)) != v.end(); };
    s.ohneTaskleiste = hat("_NET_WM_STATE_SKIP_TASKBAR");
    s.ohnePager = hat("_NET_WM_STATE_SKIP_PAGER");
    s.klebt = hat("_NET_WM_STATE_STICKY");
    Antwort<xcb_get_property_reply_t> r(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, id, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 0, 1), nullptr),
        &std::free);
    // The length is tested before the value is read, because a missing property gives a reply with
    // no data behind it.
    s.alleSchreibtische = r && r->format == 32 && r->value_len == 1 &&
                          *static_cast<const std::uint32_t*>(xcb_get_property_value(r.get())) == 0xFFFFFFFFu;
    return s;
}
