/*
 * Grabs key combinations on the X server's root window and turns the key events that arrive into
 * calls of the receivers. Registering maps the stored code to a key symbol, the symbol to key
 * codes and the modifiers to X bits, then grabs each result. verarbeiten() matches incoming events
 * against those grabs. Connection, keymap, registrations and held keys live in Intern; without a
 * working connection registrations are refused and events are not read.
 */
#include "plattform/tasten/XcbTastenDienst.h"

#include "plattform/tasten/MacTasten.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

constexpr xcb_keysym_t kNumLock = 0xff7f;
constexpr xcb_keysym_t kAltL = 0xffe9, kAltR = 0xffea, kMetaL = 0xffe7;
constexpr xcb_keysym_t kSuperL = 0xffeb, kSuperR = 0xffec;

struct Griff {
    xcb_keycode_t code;
    std::uint16_t maske; // without lock variants
};

// Keeps the stored layout beside the grabs so that neuGreifen() can derive new ones. griffe may be
// empty after a keymap change; the registration stays and is tried again at the next change.
struct Eintrag {
    std::uint32_t taste;
    std::uint32_t modifikatoren;
    TastenKennung kennung;
    std::vector<Griff> griffe;
};

} // namespace

struct XcbTastenDienst::Intern {
    xcb_connection_t* c = nullptr;
    xcb_window_t wurzel = 0;
    xcb_key_symbols_t* symbole = nullptr;
    std::uint16_t numLock = XCB_MOD_MASK_2;
    std::uint16_t alt = XCB_MOD_MASK_1;
    std::uint16_t super = XCB_MOD_MASK_4;
    std::map<Handle, Eintrag> eintraege;
    // Owner of each key reported as pressed, by key code. The release is looked up here and not by
    // its modifiers, since those may have been let go first.
    std::map<xcb_keycode_t, TastenKennung> gehalten;
    Handle naechster = 1;

    ~Intern() {
        if (symbole) xcb_key_symbols_free(symbole);
        if (c) xcb_disconnect(c);
    }

    bool ok() const { return c && xcb_connection_has_error(c) == 0; }

    // Which modifier bits NumLock, Alt and Super sit on follows the keymap;
    // the usual bits stay when the keymap does not say.
    void leseModifikatoren() {
        auto antwort = xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
        if (!antwort) return;
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(antwort);
        const int proModifikator = antwort->keycodes_per_modifier;
        // The reply is a table with one row per modifier, and row m stands for bit 1 << m: NumLock
        // found in row 4 gives 0x10, which is Mod2. Code 0 is an unused slot. A result of 0 means
        // not found and leaves the default in place.
        auto bitVon = [&](std::initializer_list<xcb_keysym_t> gesucht) -> std::uint16_t {
            for (int m = 3; m < 8; ++m) // Mod1 … Mod5
                for (int k = 0; k < proModifikator; ++k) {
                    xcb_keycode_t code = codes[m * proModifikator + k];
                    if (code == 0) continue;
                    for (int spalte = 0; spalte < 4; ++spalte) {
                        xcb_keysym_t s = xcb_key_symbols_get_keysym(symbole, code, spalte);
                        if (std::find(gesucht.begin(), gesucht.end(), s) != gesucht.end())
                            return std::uint16_t(1u << m);
                    }
                }
            return 0;
        };
        if (auto b = bitVon({kNumLock})) numLock = b;
        if (auto b = bitVon({kAltL, kAltR, kMetaL})) alt = b;
        if (auto b = bitVon({kSuperL, kSuperR})) super = b;
        // codes points into the reply, so it is freed only after the last search.
        free(antwort);
    }

    // With Alt on Mod1, 0x900 (⌘ and ⌥) becomes Control | Mod1 = 0x0c.
    std::uint16_t xMaske(std::uint32_t mac) const {
        std::uint16_t m = 0;
        if (mac & MacTasten::befehl) m |= XCB_MOD_MASK_CONTROL;
        if (mac & MacTasten::umschalt) m |= XCB_MOD_MASK_SHIFT;
        if (mac & MacTasten::wahl) m |= alt;
        if (mac & MacTasten::control) m |= super;
        return m;
    }

    std::uint16_t sperren() const { return std::uint16_t(XCB_MOD_MASK_LOCK | numLock); }

    // X matches the modifiers of a grab exactly, so a key grabbed without Caps Lock or NumLock
    // would not fire while one is on. The 0 has to stay first: greife() judges a key code by it.
    std::vector<std::uint16_t> varianten() const {
        return {0, XCB_MOD_MASK_LOCK, numLock, std::uint16_t(XCB_MOD_MASK_LOCK | numLock)};
    }

    void loese(const std::vector<Griff>& griffe) {
        for (const auto& g : griffe)
            for (auto v : varianten())
                xcb_ungrab_key(c, g.code, wurzel, std::uint16_t(g.maske | v));
        // Requests are buffered; without the flush the ungrabs could wait until something else is
        // sent.
        xcb_flush(c);
    }

    // Grabs every key code that gives the symbol; the plain combination must
    // succeed, the lock variants may be held elsewhere.
    std::optional<std::vector<Griff>> greife(std::uint32_t taste, std::uint32_t mac) {
        auto sym = MacTasten::keysym(taste);
        if (!sym) return std::nullopt;
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbole, *sym);
        if (!codes) return std::nullopt;
        std::vector<xcb_keycode_t> liste;
        // One code can be listed more than once for a symbol; dropping repeats keeps griffe free
        // of doubles.
        for (xcb_keycode_t* p = codes; *p != XCB_NO_SYMBOL; ++p)
            if (std::find(liste.begin(), liste.end(), *p) == liste.end()) liste.push_back(*p);
        free(codes);
        if (liste.empty()) return std::nullopt;

        const std::uint16_t maske = xMaske(mac);
        std::vector<Griff> griffe;
        bool grundOk = false;
        for (auto code : liste) {
            bool codeOk = false;
            for (auto v : varianten()) {
                auto cookie = xcb_grab_key_checked(c, 0, wurzel, std::uint16_t(maske | v), code,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
                // Waits for the server's answer, which is how a combination held by another
                // program is noticed.
                xcb_generic_error_t* fehler = xcb_request_check(c, cookie);
                if (v == 0) codeOk = !fehler;
                free(fehler);
                if (!codeOk) break;
            }
            if (codeOk) {
                griffe.push_back({code, maske});
                grundOk = true;
            } else {
                loese({{code, maske}});
            }
        }
        // One usable key code is enough when several give the symbol.
        if (!grundOk) return std::nullopt;
        return griffe;
    }

    // After a keymap change the same symbols may sit on other key codes.
    void neuGreifen() {
        // Release everything before reading the new modifiers: loese() builds the lock variants
        // from the current numLock, and a changed bit would leave the old grabs standing.
        for (auto& [h, e] : eintraege)
            loese(e.griffe);
        xcb_key_symbols_free(symbole);
        symbole = xcb_key_symbols_alloc(c);
        leseModifikatoren();
        for (auto& [h, e] : eintraege)
            e.griffe = greife(e.taste, e.modifikatoren).value_or(std::vector<Griff>{});
        // Keys held down stay held: their release still has to be reported.
        // (The server sends a keymap change when another keyboard device
        // becomes active, often between a key's press and its release.)
    }

    const Eintrag* finde(xcb_keycode_t code, std::uint16_t zustand) const {
        // Drops lock and mouse button bits: Ctrl with NumLock on Mod2 arrives as 0x14 and is
        // compared as 0x04.
        const std::uint16_t relevant =
            zustand & std::uint16_t(XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | alt | super);
        for (const auto& [h, e] : eintraege)
            for (const auto& g : e.griffe)
                if (g.code == code && g.maske == relevant) return &e;
        return nullptr;
    }
};

XcbTastenDienst::XcbTastenDienst(const char* anzeige) : d_(std::make_unique<Intern>()) {
    // A null name makes xcb use DISPLAY, so with neither there is nothing to connect to.
    if (!anzeige && !std::getenv("DISPLAY")) return;
    int bildschirm = 0;
    d_->c = xcb_connect(anzeige, &bildschirm);
    if (!d_->ok()) {
        // xcb_connect returns an object even on failure, and it must be released. Clearing c keeps
        // ~Intern() from doing that twice.
        xcb_disconnect(d_->c);
        d_->c = nullptr;
        return;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(d_->c));
    for (int i = 0; i < bildschirm && it.rem; ++i)
        xcb_screen_next(&it);
    d_->wurzel = it.data->root;
    d_->symbole = xcb_key_symbols_alloc(d_->c);
    // Needs symbole, which translates the key codes of the modifier table.
    d_->leseModifikatoren();
}

XcbTastenDienst::~XcbTastenDienst() {
    // Has to happen here, while the connection is open; Intern closes it afterwards.
    if (d_->ok())
        for (auto& [h, e] : d_->eintraege)
            d_->loese(e.griffe);
}

bool XcbTastenDienst::verbunden() const {
    return d_->ok();
}

std::optional<TastenDienst::Handle> XcbTastenDienst::registrieren(std::uint32_t taste, std::uint32_t mod,
                                                                  TastenKennung kennung) {
    if (!d_->ok()) return std::nullopt;
    // Masked before the comparison, so stray bits cannot make a known combination look new.
    mod &= MacTasten::alle;
    // A second registration of the same combination is refused, as the
    // system does for two owners in one program.
    for (const auto& [h, e] : d_->eintraege)
        if (e.taste == taste && e.modifikatoren == mod) return std::nullopt;
    auto griffe = d_->greife(taste, mod);
    if (!griffe) return std::nullopt;
    Handle h = d_->naechster++;
    d_->eintraege[h] = Eintrag{taste, mod, kennung, std::move(*griffe)};
    return h;
}

void XcbTastenDienst::abmelden(Handle handle) {
    auto it = d_->eintraege.find(handle);
    if (it == d_->eintraege.end()) return;
    if (d_->ok()) d_->loese(it->second.griffe);
    // Forgets held keys of this owner, so no release follows once the registration is gone. The
    // entry itself goes last because the loop still reads its kennung.
    for (auto g = d_->gehalten.begin(); g != d_->gehalten.end();)
        g = g->second == it->second.kennung ? d_->gehalten.erase(g) : std::next(g);
    d_->eintraege.erase(it);
}

int XcbTastenDienst::ereignisQuelle() const {
    return d_->ok() ? xcb_get_file_descriptor(d_->c) : -1;
}

void XcbTastenDienst::verarbeiten() {
    if (!d_->ok()) return;
    std::vector<xcb_generic_event_t*> ereignisse;
    // Takes all waiting events first, without blocking, because a release is judged by the event
    // after it.
    while (xcb_generic_event_t* e = xcb_poll_for_event(d_->c))
        ereignisse.push_back(e);

    bool keymapNeu = false;
    std::vector<TastenEreignis> meldungen;
    for (std::size_t i = 0; i < ereignisse.size(); ++i) {
        xcb_generic_event_t* e = ereignisse[i];
        // The top bit only marks events sent by another client.
        const auto art = e->response_type & 0x7f;
        if (art == XCB_KEY_PRESS) {
            auto* k = reinterpret_cast<xcb_key_press_event_t*>(e);
            if (d_->gehalten.count(k->detail)) continue; // held key repeating
            if (const Eintrag* eintrag = d_->finde(k->detail, k->state)) {
                d_->gehalten[k->detail] = eintrag->kennung;
                meldungen.push_back({eintrag->kennung, true});
            }
        } else if (art == XCB_KEY_RELEASE) {
            auto* k = reinterpret_cast<xcb_key_release_event_t*>(e);
            // Auto-repeat sends a release and a press with the same time;
            // the key is still held then.
            if (i + 1 < ereignisse.size() && (ereignisse[i + 1]->response_type & 0x7f) == XCB_KEY_PRESS) {
                auto* n = reinterpret_cast<xcb_key_press_event_t*>(ereignisse[i + 1]);
                // The release is skipped and gehalten keeps the key, so the press that follows is
                // skipped as a repeat: neither reaches the receiver.
                if (n->detail == k->detail && n->time == k->time) continue;
            }
            auto g = d_->gehalten.find(k->detail);
            if (g != d_->gehalten.end()) {
                meldungen.push_back({g->second, false});
                d_->gehalten.erase(g);
            }
        } else if (art == XCB_MAPPING_NOTIFY) {
            auto* m = reinterpret_cast<xcb_mapping_notify_event_t*>(e);
            // Pointer mappings concern mouse buttons and leave the key codes alone.
            if (m->request != XCB_MAPPING_POINTER) keymapNeu = true;
        }
    }
    for (auto* e : ereignisse)
        free(e);
    // Runs after the whole batch was matched against the old grabs and before the receivers, whose
    // registrations then use the new keymap.
    if (keymapNeu) d_->neuGreifen();
    // Receivers run last: they may register or remove keys.
    for (const auto& m : meldungen)
        melde(m);
}

std::optional<std::uint32_t> XcbTastenDienst::tasteVonNativ(std::uint32_t nativ) const {
    // Key codes are eight bits wide; without the limit the cast would turn 256 into 0.
    if (!d_->ok() || nativ > 255) return std::nullopt;
    xcb_keysym_t s = xcb_key_symbols_get_keysym(d_->symbole, xcb_keycode_t(nativ), 0);
    if (s == XCB_NO_SYMBOL) return std::nullopt;
    return MacTasten::taste(s);
}

void XcbTastenDienst::alsGemeinsamVormerken() {
    // Only stores the factory; the connection is opened when gemeinsam() first needs a service.
    TastenDienst::setzeErzeuger(
        []() -> std::unique_ptr<TastenDienst> { return std::make_unique<XcbTastenDienst>(); });
}
