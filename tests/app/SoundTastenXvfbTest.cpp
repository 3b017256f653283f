// The program's keys end to end on the fixture's X server: a real grab, a
// key pressed through XTEST, the action run from the event loop; and the
// recorder row learning a real key from its native code.
#include "main/app/KuerzelFeld.h"
#include "main/app/SoundTasten.h"
#include "plattform/tasten/MacTasten.h"
#include "plattform/tasten/XcbTastenDienst.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"
#include "tests/app/AppWarten.h"
#include "tests/app/FakeSteuerung.h"
#include "tests/plattform/tasten/XTastatur.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

using apptest::warteBis;

// Deleting the old file matters here because a binding left by an earlier run would be registered
// as a real grab.
std::filesystem::path datei(const char* name) {
    auto p = std::filesystem::path(std::getenv("TMPDIR")) / name;
    std::filesystem::remove(p);
    return p;
}

} // namespace

TEST(SoundTastenXvfb, APressedKeyRunsItsActionThroughTheEventLoop) {
    // On another Qt platform the window would not live on the X server that the simulated keyboard
    // types into.
    ASSERT_EQ(QApplication::platformName(), QStringLiteral("xcb"));
    VorgabenSpeicher vorgaben(datei("xvfb-tasten.json"));
    XcbTastenDienst dienst;
    ASSERT_TRUE(dienst.verbunden());
    SoundTasten tasten(vorgaben, dienst);
    FakeSteuerung steuerung;
    tasten.setzeSteuerung(&steuerung);
    // Bound before starten, so this also covers registering a binding that was already there at
    // the start.
    tasten.setze(SoundTasten::Aktion::fenster,
                 SoundTasten::Kuerzel{40, MacTasten::befehl | MacTasten::wahl, "K"});
    tasten.starten();
    // Stops here if the server refused the grab; otherwise the test would only fail later, when
    // the wait runs out.
    ASSERT_TRUE(tasten.aktiv(SoundTasten::Aktion::fenster));

    Tastatur tastatur;
    // The stored modifiers befehl and wahl answer to Control and Alt on this keyboard, and key 40
    // to K.
    tastatur.tippe({Control_L, Alt_L}, K);
    ASSERT_TRUE(warteBis([&] { return steuerung.fensterGezeigt > 0; }));
    EXPECT_EQ(steuerung.fensterGezeigt, 1) << "the release runs nothing";

    // The first action must give up the combination before the second takes it, as both ask for
    // the same grab.
    tasten.setze(SoundTasten::Aktion::fenster, std::nullopt);
    tasten.setze(SoundTasten::Aktion::alleStumm,
                 SoundTasten::Kuerzel{40, MacTasten::befehl | MacTasten::wahl, "K"});
    tastatur.tippe({Control_L, Alt_L}, K);
    ASSERT_TRUE(warteBis([&] { return steuerung.stummGeschaltet > 0; }));
    // Still 1 after the second press: the old action no longer listens to the key it has lost.
    EXPECT_EQ(steuerung.fensterGezeigt, 1);
}

TEST(SoundTastenXvfb, TheRecorderLearnsAShiftedKeyByItsPosition) {
    VorgabenSpeicher vorgaben(datei("xvfb-feld.json"));
    XcbTastenDienst dienst;
    SoundTasten tasten(vorgaben, dienst);
    QWidget fenster;
    auto* spalte = new QVBoxLayout(&fenster);
    auto* feld = new KuerzelFeld(SoundTasten::Aktion::lauter, tasten, &fenster);
    spalte->addWidget(feld);
    fenster.show();
    fenster.activateWindow();
    // A typed key goes to the window with the focus, and activation arrives asynchronously. Typing
    // earlier could lose the key.
    ASSERT_TRUE(warteBis([&] { return QApplication::focusWindow() == fenster.windowHandle(); }));

    feld->tastenKnopf()->click();
    ASSERT_TRUE(feld->nimmtAuf());
    Tastatur tastatur;
    tastatur.tippe({Shift_L}, Drei); // "#" on this keyboard; stored as the key 3
    // Recording ends by itself once a key has been accepted, so this serves as the signal that the
    // binding is stored.
    ASSERT_TRUE(warteBis([&] { return !feld->nimmtAuf(); }));
    ASSERT_TRUE(tasten.kuerzel(SoundTasten::Aktion::lauter));
    // Shift is kept as a modifier and the sign is that of the unshifted key. Had the typed
    // character been stored, "#" would stand here.
    EXPECT_EQ(*tasten.kuerzel(SoundTasten::Aktion::lauter),
              (SoundTasten::Kuerzel{20, MacTasten::umschalt, "3"}));
    EXPECT_EQ(feld->knopfText(), QStringLiteral("⇧3"));
}
