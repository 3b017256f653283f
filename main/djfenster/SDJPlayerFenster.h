#pragma once

#include <QRect>

#include <functional>

class QWidget;

// The one window of the two-deck DJ player, made on first request and kept
// while it is open. Closing it ends headphone pre-listening and forgets the
// explicitly chosen audience output; decks, automatic DJ and clock go on.
// Main thread.
struct SDJPlayerFenster {
    static void zeigen();
    static void geschlossen();
    static void verkleinern();
    // Keep-on-top: stored under "djPlayerOben" and applied to an open window.
    static void immerOben(bool an);
    static QWidget* fenster();
    // A window frame moved (and, when larger, shrunk) into a screen's free
    // area: no part lies off the screen, no coordinate left of its edge.
    static QRect aufBildschirm(QRect r, const QRect& frei);

    // How the window meets the shell's card detaching (set by the program):
    // the window counts as the detached DJ-player card while it is open.
    struct Anbindung {
        std::function<void(QWidget*)> angemeldet;
        std::function<void()> abgemeldet;
    };
    static void setzeAnbindung(Anbindung a);
};
