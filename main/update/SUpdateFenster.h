#pragma once

#include <functional>

// The shell's windows that the update and tip views open. The shell fills
// these at start-up; empty hooks do nothing. Main thread.
struct SUpdateFenster {
    static std::function<void()>& update(); // the update window
    static std::function<void()>& kaffee(); // the tip window
    static void zeigeUpdate();
    static void zeigeKaffee();
    // The update symbols in the shared symbol store.
    static void symboleLaden();
};
