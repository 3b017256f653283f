#pragma once

#include <Qt>

#include <cstdint>
#include <optional>

#include <QString>

class QKeyEvent;
class TastenDienst;
struct TastenKuerzel;

// Qt key events in the stored layout of key bindings (MacTasten): one place
// for every field that records a key. Main thread.
namespace QtTasten {

// The X11 key symbol of a Qt key, for keys whose event carries no native
// symbol: letters, Latin-1 characters, F1…F35, the editing and cursor keys,
// Escape and the volume keys.
std::optional<std::uint32_t> keysym(int qtTaste);

// True for keys that only modify others (Shift, Ctrl, Alt, AltGr, Meta,
// Super, Hyper, Caps Lock, Num Lock): a combination is still being held.
bool istModifikator(int qtTaste);

// The stored modifier mask: Ctrl ⌘ 0x100, Shift ⇧ 0x200, Alt ⌥ 0x800,
// Super ⌃ 0x1000; the keypad flag is no modifier of its own.
std::uint32_t modifikatoren(Qt::KeyboardModifiers m);

// The stored key code of a pressed key: from the native scan code when the
// hot-key service knows it, else from Qt's key.
std::optional<std::uint32_t> taste(const QKeyEvent& e, const TastenDienst* dienst);

// What a stored binding shows: its modifier glyphs and its label, where the
// label is the stored "Taste <code>" of a key without a character (a
// function, cursor or editing key) the key's name on this desktop ("F8"),
// as Qt names it. A code this table does not know keeps its label.
QString anzeige(const TastenKuerzel& k);

} // namespace QtTasten
