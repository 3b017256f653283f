#pragma once

#include <functional>
#include <string>
#include <string_view>

class QWidget;

// The registry of the program's ordinary windows, one per kind. The first
// zeigen() of a kind creates its window centred on the screen under the
// pointer; later calls bring the same window forward where it is. Closing
// only hides a window. A kind whose view this program does not have is
// ignored. Main thread.
class SoundFenster {
public:
    enum class Art { haupt, ueber, einstellungen, update, mischpult, kaffee };

    static void zeigen(Art art);
    // Opens a kind's window minimised (a taskbar entry that covers no window
    // and takes no focus); a window that is open already stays as it is.
    // zeigen() brings it back.
    static void verkleinertOeffnen(Art art);
    // Opens the settings window on its manual page.
    static void handbuchOeffnen();
    // Opens the settings window on a page by its raw name ("tasten"); a name
    // that is no page leaves the window on the page it shows.
    static void seiteOeffnen(const std::string& seite);
    // Applies the "always on top" option to the main window, if it exists.
    static void obenAnwenden();

    // Builds a kind's hosted view (the shell sets the panel for `haupt`);
    // the about view is built in. Null removes the builder.
    using Bau = std::function<QWidget*()>;
    static void setzeBau(Art art, Bau bau);

    // The window of a kind, or null when it was never created.
    static QWidget* fenster(Art art);
    static std::string_view schluessel(Art art);
    // German title (not yet translated); the main window's stays untranslated.
    static std::string_view titel(Art art);
    // The about window has no minimise button.
    static bool verkleinerbar(Art art) { return art != Art::ueber; }
    // Closes and forgets every window (tests).
    static void allesVergessen();

private:
    // A kind's new window, not yet shown.
    static QWidget* bauen(Art art);
};
