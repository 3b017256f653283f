#pragma once

#include <cstdint>
#include <optional>

// The stored layout of key bindings: macOS virtual key codes (positions of
// the US keyboard) and the Carbon modifier bits. Bindings keep this layout on
// every platform so stored files stay interchangeable; the X11 side maps it
// to key symbols and modifiers here.
namespace MacTasten {

inline constexpr std::uint32_t befehl = 0x100;   // ⌘, Ctrl on Linux
inline constexpr std::uint32_t umschalt = 0x200; // ⇧, Shift
inline constexpr std::uint32_t wahl = 0x800;     // ⌥, Alt
inline constexpr std::uint32_t control = 0x1000; // ⌃, Super
inline constexpr std::uint32_t alle = befehl | umschalt | wahl | control;

inline constexpr std::uint32_t escape = 53;

// The X11 key symbol of a stored key code; none for codes without one
// (modifier keys themselves, unknown codes).
std::optional<std::uint32_t> keysym(std::uint32_t taste);

// The stored key code of an X11 key symbol; letters in either case. None
// for symbols that no stored code stands for.
std::optional<std::uint32_t> taste(std::uint32_t keysym);

} // namespace MacTasten
