/*
 * Checks how a key press on the recording button becomes a stored shortcut and how a key gets its
 * printable name. The first test feeds synthetic key events to auswerten and compares both the
 * cancel flag and the shortcut; the second calls zeichen directly with key symbols.
 */
#include "main/padansicht/PadTastenButton.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

namespace {

struct Fall {
    const char* name;
    int qt;
    Qt::KeyboardModifiers mod;
    quint32 keysym; // 0: the event carries none (offscreen)
    bool abbrechen;
    std::optional<TastenKuerzel> kuerzel;
};

TEST(PadTastenButton, TastenWerdenZuKuerzeln) {
    // The modifier bits add up: Ctrl gives 0x100 and Shift 0x200, hence 0x300; Alt gives 0x800 and
    // Meta 0x1000. Keys without a character are named after their code, while the space bar keeps
    // its blank. Escape cancels with or without a modifier.
    const Fall faelle[] = {
        {"Strg+Umschalt+K", Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier, 0, false,
         TastenKuerzel{40, 0x300, "K"}},
        {"a klein", Qt::Key_A, Qt::NoModifier, 0x61, false, TastenKuerzel{0, 0, "A"}},
        {"F1", Qt::Key_F1, Qt::NoModifier, 0, false, TastenKuerzel{122, 0, "Taste 122"}},
        {"Pfeil links", Qt::Key_Left, Qt::AltModifier, 0, false, TastenKuerzel{123, 0x800, "Taste 123"}},
        {"Return", Qt::Key_Return, Qt::NoModifier, 0, false, TastenKuerzel{36, 0, "Taste 36"}},
        {"Tab", Qt::Key_Tab, Qt::MetaModifier, 0, false, TastenKuerzel{48, 0x1000, "Taste 48"}},
        {"Leertaste", Qt::Key_Space, Qt::NoModifier, 0, false, TastenKuerzel{49, 0, " "}},
        {"Ziffer", Qt::Key_7, Qt::ControlModifier, 0x37, false, TastenKuerzel{26, 0x100, "7"}},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, 0, true, std::nullopt},
        {"Strg+Escape", Qt::Key_Escape, Qt::ControlModifier, 0xff1b, true, std::nullopt},
    };
    for (const Fall& f : faelle) {
        QKeyEvent e(QEvent::KeyPress, f.qt, f.mod, 0, f.keysym, 0);
        const auto t = PadTastenButton::auswerten(e);
        EXPECT_EQ(t.abbrechen, f.abbrechen) << f.name;
        EXPECT_EQ(t.kuerzel, f.kuerzel) << f.name;
    }
    EXPECT_EQ((TastenKuerzel{40, 0x300, "K"}).text(), "⇧⌘K");
}

TEST(PadTastenButton, Zeichen) {
    // The second argument is the key code and shows up in the result only when the symbol has no
    // printable character, as with 51 below.
    EXPECT_EQ(PadTastenButton::zeichen(0xe4, 39), "Ä");          // ä
    EXPECT_EQ(PadTastenButton::zeichen(0x010003b1, 0), "Α");     // Greek alpha as a Unicode symbol
    EXPECT_EQ(PadTastenButton::zeichen(0xffb5, 87), "5");        // keypad 5
    EXPECT_EQ(PadTastenButton::zeichen(0xff08, 51), "Taste 51"); // backspace
}

} // namespace
