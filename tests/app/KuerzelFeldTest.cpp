// The hot-key recorder row, driven with key events in an offscreen window.
#include "main/app/KuerzelFeld.h"
#include "plattform/tasten/FakeTastenDienst.h"
#include "plattform/tasten/MacTasten.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cstdlib>
#include <filesystem>

namespace {

using Aktion = SoundTasten::Aktion;

// Puts two recorder rows for different actions and a text field in one window. Both rows share
// `tasten`, so a test can check that a key reaches the recording row only, and the text field
// shows whether a key got past the recorder.
class KuerzelFeldTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove(pfad);
        auto* spalte = new QVBoxLayout(&fenster);
        feld = new KuerzelFeld(Aktion::fenster, tasten, &fenster);
        anderes = new KuerzelFeld(Aktion::lauter, tasten, &fenster);
        eingabe = new QLineEdit(&fenster);
        spalte->addWidget(feld);
        spalte->addWidget(anderes);
        spalte->addWidget(eingabe);
        // isVisible() is true only if the ancestors are shown too, so the tests of the clear
        // button depend on this call.
        fenster.show();
        eingabe->setFocus();
        tasten.starten();
    }
    // A key as the window system delivers it: to the focused widget.
    void taste(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
        // Sent to the text field, not to the row: a recording row has to catch the key on its way
        // there. sendEvent delivers before it returns, so a test can check the outcome straight
        // away.
        QKeyEvent druck(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(eingabe, &druck);
        QKeyEvent los(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(eingabe, &los);
    }
    void klick(QAbstractButton* b) { b->click(); }

    std::filesystem::path pfad = std::filesystem::path(std::getenv("TMPDIR")) / "kuerzelfeld.json";
    VorgabenSpeicher vorgaben{pfad};
    FakeTastenDienst dienst;
    // Declared after the store and the service it is given, and so destroyed before them.
    SoundTasten tasten{vorgaben, dienst};
    // Declared after `tasten`, so the window and the rows in it are gone before the object they
    // were given.
    QWidget fenster;
    // Owned by `fenster` as their Qt parent; the fixture must not delete them.
    KuerzelFeld* feld = nullptr;
    KuerzelFeld* anderes = nullptr;
    QLineEdit* eingabe = nullptr;
};

} // namespace

TEST_F(KuerzelFeldTest, StartsUnboundAndIdle) {
    EXPECT_FALSE(feld->nimmtAuf());
    EXPECT_EQ(feld->knopfText(), QStringLiteral("nicht belegt"));
    EXPECT_FALSE(feld->loeschKnopf()->isVisible());
}

TEST_F(KuerzelFeldTest, AKeyWithoutModifierKeepsRecording) {
    klick(feld->tastenKnopf());
    EXPECT_TRUE(feld->nimmtAuf());
    EXPECT_EQ(feld->knopfText(), QStringLiteral("Tasten drücken …"));
    taste(Qt::Key_K, Qt::NoModifier, QStringLiteral("k"));
    EXPECT_TRUE(feld->nimmtAuf());
    EXPECT_EQ(feld->knopfText(), QStringLiteral("Tasten drücken …"));
    EXPECT_FALSE(tasten.kuerzel(Aktion::fenster));
    EXPECT_TRUE(eingabe->text().isEmpty()) << "the key was taken by the recorder";
}

TEST_F(KuerzelFeldTest, ShiftKBecomesTheBinding) {
    klick(feld->tastenKnopf());
    // The press and release of Shift must leave the recording running, or no combination could
    // ever be entered.
    taste(Qt::Key_Shift, Qt::ShiftModifier); // holding the modifier alone takes nothing yet
    EXPECT_TRUE(feld->nimmtAuf());
    taste(Qt::Key_K, Qt::ShiftModifier, QStringLiteral("K"));
    EXPECT_FALSE(feld->nimmtAuf());
    // ASSERT ends the test here if there is no binding; the next line dereferences the optional.
    ASSERT_TRUE(tasten.kuerzel(Aktion::fenster));
    EXPECT_EQ(*tasten.kuerzel(Aktion::fenster), (SoundTasten::Kuerzel{40, MacTasten::umschalt, "K"}));
    EXPECT_EQ(feld->knopfText(), QStringLiteral("⇧K"));
    EXPECT_TRUE(feld->loeschKnopf()->isVisible());
    // The second row belongs to another action and must not pick up the key.
    EXPECT_EQ(anderes->knopfText(), QStringLiteral("nicht belegt"));
}

TEST_F(KuerzelFeldTest, AllFourModifiersAndADigitRegisterAtOnce) {
    klick(feld->tastenKnopf());
    taste(Qt::Key_1, Qt::MetaModifier | Qt::AltModifier | Qt::ControlModifier, QStringLiteral("1"));
    EXPECT_EQ(feld->knopfText(), QStringLiteral("⌃⌥⌘1"));
    EXPECT_TRUE(tasten.aktiv(Aktion::fenster));
    // ASSERT again, because the lines below index the first entry. 0x1900 has three bits set,
    // 0x1000, 0x0800 and 0x0100, as many as the modifiers sent.
    ASSERT_EQ(dienst.registrierungen().size(), 1u);
    EXPECT_EQ(dienst.registrierungen()[0].taste, 18u);
    EXPECT_EQ(dienst.registrierungen()[0].modifikatoren, 0x1900u);
}

TEST_F(KuerzelFeldTest, EscapeCancelsAndKeepsThePreviousBinding) {
    tasten.setze(Aktion::fenster, SoundTasten::Kuerzel{40, MacTasten::befehl, "K"});
    klick(feld->tastenKnopf());
    // Escape comes without a modifier, yet ends the recording, unlike the plain K in
    // AKeyWithoutModifierKeepsRecording.
    taste(Qt::Key_Escape);
    EXPECT_FALSE(feld->nimmtAuf());
    EXPECT_EQ(feld->knopfText(), QStringLiteral("⌘K"));
    klick(feld->tastenKnopf());
    klick(feld->tastenKnopf()); // the key button again also stops
    EXPECT_FALSE(feld->nimmtAuf());
}

TEST_F(KuerzelFeldTest, ClearButtonRemovesTheBinding) {
    // Set through `tasten` and not recorded, so the row also has to follow changes made elsewhere.
    tasten.setze(Aktion::fenster, SoundTasten::Kuerzel{40, MacTasten::befehl, "K"});
    EXPECT_TRUE(feld->loeschKnopf()->isVisible());
    klick(feld->loeschKnopf());
    EXPECT_FALSE(tasten.kuerzel(Aktion::fenster));
    EXPECT_FALSE(feld->loeschKnopf()->isVisible());
    EXPECT_EQ(feld->knopfText(), QStringLiteral("nicht belegt"));
    // The combination must be released at the service too, not just vanish from the row.
    EXPECT_TRUE(dienst.registrierungen().empty());
}

TEST_F(KuerzelFeldTest, HidingTheRowOrClosingItsWindowStopsRecording) {
    klick(feld->tastenKnopf());
    feld->hide();
    EXPECT_FALSE(feld->nimmtAuf());
    // With Control this would be a valid combination, so a missing binding shows that recording
    // really stopped; a plain K would prove nothing.
    taste(Qt::Key_K, Qt::ControlModifier, QStringLiteral("k"));
    EXPECT_FALSE(tasten.kuerzel(Aktion::fenster)) << "a hidden row binds nothing";
    taste(Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    EXPECT_EQ(eingabe->text(), QStringLiteral("a")) << "keys reach the window again";

    // The other row is used now because the first one is hidden. Closing the window hides it
    // without destroying it, so keys can still be sent to the text field afterwards.
    klick(anderes->tastenKnopf());
    fenster.close();
    EXPECT_FALSE(anderes->nimmtAuf());
    taste(Qt::Key_K, Qt::ControlModifier, QStringLiteral("k"));
    EXPECT_FALSE(tasten.kuerzel(Aktion::lauter));
}
