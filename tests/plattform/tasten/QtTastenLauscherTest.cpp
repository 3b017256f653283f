// The application-wide key listener of the fields that record a key.
#include "plattform/tasten/QtTastenLauscher.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace {

// The application is built on the first call and handed back on every later one, so both tests
// share it. argc, name and argv are static because QCoreApplication keeps referring to them for as
// long as it lives.
QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "QtTastenLauscherTest";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* a = new QCoreApplication(argc, argv);
    return *a;
}

// Stands for the widget with focus: counts the key events that reach it.
class Ziel : public QObject {
public:
    int erreicht = 0;
    // A key release falls through to QObject::event and is not counted, so erreicht speaks only
    // about presses and shortcut checks.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) {
            ++erreicht;
            return true;
        }
        return QObject::event(e);
    }
};

TEST(QtTastenLauscher, TakesKeysAndShortcutChecksOnlyWhileListening) {
    app();
    struct Fall {
        const char* name;
        bool hoeren;
        QEvent::Type art;
        int gesehen;  // handed to the listener
        int erreicht; // reached the focused object
    };
    const Fall faelle[] = {
        {"key while listening", true, QEvent::KeyPress, 1, 0},
        {"shortcut check while listening", true, QEvent::ShortcutOverride, 0, 0},
        {"key release while listening", true, QEvent::KeyRelease, 0, 0},
        {"key while stopped", false, QEvent::KeyPress, 0, 1},
        {"shortcut check while stopped", false, QEvent::ShortcutOverride, 0, 1},
    };
    for (const auto& f : faelle) {
        int gesehen = 0;
        int letzteTaste = 0;
        // Each row gets a listener of its own that ends with the loop pass, so no row starts with
        // one that still listens.
        QtTastenLauscher l([&](const QKeyEvent& e) {
            ++gesehen;
            letzteTaste = e.key();
        });
        if (f.hoeren) l.starten();
        EXPECT_EQ(l.laeuft(), f.hoeren) << f.name;
        Ziel ziel;
        QKeyEvent e(f.art, Qt::Key_K, Qt::ControlModifier);
        // Cleared before sending, so that the acceptance checked below can only come from the
        // handling of this event.
        e.setAccepted(false);
        // sendEvent delivers at once, and filters on the application run before the target's
        // event(). Both counters are therefore final on the next line.
        QCoreApplication::sendEvent(&ziel, &e);
        EXPECT_EQ(gesehen, f.gesehen) << f.name;
        EXPECT_EQ(ziel.erreicht, f.erreicht) << f.name;
        if (f.gesehen) {
            EXPECT_EQ(letzteTaste, Qt::Key_K) << f.name;
        }
        // An accepted ShortcutOverride tells Qt that the key is wanted as a plain press, so no
        // shortcut fires on it while a key is being recorded.
        if (f.hoeren && f.art == QEvent::ShortcutOverride) {
            EXPECT_TRUE(e.isAccepted()) << f.name;
        }
    }
}

TEST(QtTastenLauscher, StoppingOrEndingReleasesTheApplication) {
    app();
    int gesehen = 0;
    // Declared outside the block below, so one count covers the time before and after the
    // listener's end.
    Ziel ziel;
    const auto druecke = [&] {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        QCoreApplication::sendEvent(&ziel, &e);
    };
    {
        QtTastenLauscher l([&](const QKeyEvent&) { ++gesehen; });
        l.starten();
        l.starten(); // a second start installs nothing twice
        druecke();
        EXPECT_EQ(gesehen, 1);
        l.stoppen();
        druecke();
        EXPECT_EQ(gesehen, 1);
        EXPECT_EQ(ziel.erreicht, 1);
        l.starten();
    } // ends while listening
    // Of the three presses the first went to the listener and the second, after stoppen(), to
    // ziel. This third one must also arrive there, which takes erreicht from 1 to 2 while gesehen
    // stays 1.
    druecke();
    EXPECT_EQ(gesehen, 1);
    EXPECT_EQ(ziel.erreicht, 2);
}

} // namespace
