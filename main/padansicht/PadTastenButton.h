#pragma once

#include "plattform/tasten/TastenKuerzel.h"

#include <Qt>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QKeyEvent;
class QMenu;
class QWidget;
class SoundSampler;

// A pad's own global key, in the pad's context menu: "Taste belegen …" while
// the pad has none, else "Taste ändern (<key>)" and "Taste entfernen".
// Recording shows a modal box that takes the next key press (Escape
// cancels). Main thread.
struct PadTastenButton {
    // Records one key; none when cancelled.
    using Aufnahme = std::function<std::optional<TastenKuerzel>(QWidget*)>;

    // Adds the entries for `pad` of the current bank; `aufnehmen` empty
    // means the modal box below.
    static void eintraege(QMenu& m, int pad, SoundSampler& s, Aufnahme aufnehmen = {});

    // The modal box: waits for one key; none on Escape or "Abbrechen".
    static std::optional<TastenKuerzel> aufnehmen(QWidget* eltern);

    // What a key press means while recording.
    struct Taste {
        bool abbrechen = false;               // Escape, with or without modifiers
        std::optional<TastenKuerzel> kuerzel; // none: not a key a binding can hold
    };
    static Taste auswerten(const QKeyEvent& e);

    // The label of a key: its character upper-cased when it is a printable
    // one, else "Taste " and the stored key code.
    static std::string zeichen(std::uint32_t keysym, std::uint32_t taste);
};
