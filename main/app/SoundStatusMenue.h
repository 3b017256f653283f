#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QWidget;
class SoundMenueSymbol;

// The tray icon and its menu. A left click on the icon opens the panel as a
// frameless popup next to it (a second click closes it); the context click
// opens the menu of the program's main commands. Without a tray host the
// program runs on without either and calls `ohneInfobereich` once (the shell
// opens the panel as a window and says how to reach it again: "--fenster",
// a hot key or a remote command). Main thread.
class SoundStatusMenue : public QObject {
    Q_OBJECT
public:
    static SoundStatusMenue& gemeinsam();

    // Shows the tray icon with its menu; once, later calls do nothing.
    void installieren();
    // A new menu titled "Kalvero" with the current pause state; owned by the caller.
    QMenu* menue(QWidget* eltern = nullptr);

    // Starts a new instance once this one has ended, then quits.
    static void neustarten();
    // The restart script: it waits (at most 30 s) until the process "$1" has
    // gone, then runs the program "$0".
    static const char* neustartSkript();

    // The menu's keys (Ctrl+Q, Ctrl+D, Ctrl+,) on a window of the program
    // that shows the panel, while that window is active.
    void kuerzelAnbringen(QWidget* w);

    // The items' actions.
    void fenster();
    void djPlayer();
    void einstellungen();
    void handbuch();
    void ueber();
    void pause();
    void neustart();
    void beenden();

    // Called once, a moment after installieren(), when there is still no tray
    // host on a real display (a tray that starts with the session gets that
    // moment to appear).
    void setzeOhneInfobereich(std::function<void()> f) { ohneInfobereich_ = std::move(f); }
    static constexpr int infobereichWarteMs = 2000;

    // Builds the panel shown in the popup; set by the shell.
    using Bau = std::function<QWidget*()>;
    void setzePanelBau(Bau bau) { panelBau_ = std::move(bau); }
    // Opens the popup when it is closed, closes it when it is open.
    void panelUmschalten();
    QWidget* panel() const { return panel_.data(); }
    QSystemTrayIcon* symbol() const { return tray_; }
    SoundMenueSymbol* bild() const { return bild_; }

    // Where a popup of `groesse` goes next to the icon at `anker` on a screen
    // whose free area is `frei`: centred under the icon when it sits in the
    // upper half, above it otherwise, kept inside the free area.
    static QRect lage(QSize groesse, QRect anker, QRect frei);

private:
    SoundStatusMenue() = default;
    void menueFuellen(QMenu& m);

    QSystemTrayIcon* tray_ = nullptr;
    SoundMenueSymbol* bild_ = nullptr;
    QMenu* trayMenue_ = nullptr;
    QPointer<QWidget> panel_;
    Bau panelBau_;
    std::function<void()> ohneInfobereich_;
    QElapsedTimer zuletztGeschlossen_;
};
