// Reading Qt key events into the stored layout of key bindings.
#include "plattform/tasten/QtTasten.h"
#include "plattform/tasten/MacTasten.h"
#include "plattform/tasten/TastenDienst.h"
#include "plattform/tasten/TastenKuerzel.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

TEST(QtTasten, KeysAndModifiersMapToTheStoredLayout) {
    struct Fall {
        int key;
        std::optional<std::uint32_t> taste;
    };
    const Fall faelle[] = {{Qt::Key_K, 40},
                           {Qt::Key_1, 18},
                           {Qt::Key_F9, 101},
                           {Qt::Key_Left, 123},
                           {Qt::Key_Space, 49},
                           {Qt::Key_Minus, 27},
                           {Qt::Key_Escape, MacTasten::escape},
                           {Qt::Key_Backtab, 48},
                           {Qt::Key_Adiaeresis, std::nullopt},
                           {Qt::Key_Shift, std::nullopt}};
    for (const auto& f : faelle) {
        QKeyEvent e(QEvent::KeyPress, f.key, Qt::ControlModifier);
        EXPECT_EQ(QtTasten::taste(e, nullptr), f.taste) << f.key;
    }
    EXPECT_EQ(QtTasten::keysym(Qt::Key_Adiaeresis), 0xc4u) << "Latin-1 keys keep their symbol";
    EXPECT_EQ(QtTasten::keysym(Qt::Key_F35), 0xffbeu + 34);
    EXPECT_EQ(QtTasten::keysym(Qt::Key_VolumeUp), 0x1008ff13u);

    EXPECT_EQ(QtTasten::modifikatoren(Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier), 0x300u);
    EXPECT_EQ(QtTasten::modifikatoren(Qt::MetaModifier | Qt::AltModifier), 0x1800u);
    for (int t : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_AltGr, Qt::Key_Meta, Qt::Key_Super_L,
                  Qt::Key_CapsLock, Qt::Key_NumLock})
        EXPECT_TRUE(QtTasten::istModifikator(t)) << t;
    EXPECT_FALSE(QtTasten::istModifikator(Qt::Key_K));
}

// A keyboard whose native code 38 is the stored key 37 (the layout puts "L"
// where Qt reports "K").
class Tastatur : public TastenDienst {
public:
    std::optional<Handle> registrieren(std::uint32_t, std::uint32_t, TastenKennung) override {
        return std::nullopt;
    }
    void abmelden(Handle) override {}
    int ereignisQuelle() const override { return -1; }
    void verarbeiten() override {}
    std::optional<std::uint32_t> tasteVonNativ(std::uint32_t nativ) const override {
        return nativ == 38 ? std::optional<std::uint32_t>(37) : std::nullopt;
    }
};

TEST(QtTasten, TheHotKeyServiceKnowsTheNativeCodeFirst) {
    Tastatur dienst;
    QKeyEvent bekannt(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier, 38, 0, 0);
    EXPECT_EQ(QtTasten::taste(bekannt, &dienst), 37u);
    QKeyEvent fremd(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier, 99, 0, 0);
    EXPECT_EQ(QtTasten::taste(fremd, &dienst), 40u) << "an unknown native code falls back to Qt's key";
}

// A stored binding shows the key's name on this desktop where its label is
// the stored key code (keys without a character), as the key page of the
// settings window names keys; other labels and unknown codes stay.
TEST(QtTasten, StoredCodesShowTheKeysName) {
    const struct {
        TastenKuerzel kuerzel;
        const char* anzeige;
    } faelle[] = {
        {{100, 0, "Taste 100"}, "F8"},
        {{101, 0, "Taste 101"}, "F9"},
        {{122, MacTasten::befehl, "Taste 122"}, "⌘F1"},
        {{36, 0, "Taste 36"}, "Return"},
        {{48, MacTasten::umschalt, "Taste 48"}, "⇧Tab"},
        {{123, 0, "Taste 123"}, "Left"},
        {{40, MacTasten::umschalt | MacTasten::befehl, "K"}, "⇧⌘K"},
        {{9999, 0, "Taste 9999"}, "Taste 9999"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(QtTasten::anzeige(f.kuerzel).toStdString(), f.anzeige) << f.kuerzel.zeichen;
}
