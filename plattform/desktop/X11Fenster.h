#pragma once

#include <functional>

class QWindow;

// Window-manager states of our own top-level windows on X11 (EWMH): the
// taskbar entry, and a window shown on every workspace that window cycling
// (Alt+Tab) and pagers leave out. On other platforms (Wayland, offscreen)
// every call does nothing and reports false. Main thread.
struct X11Fenster {
    // Whether the program runs on the X11 platform.
    static bool verfuegbar();

    // Gives the window a taskbar entry (`zeigen`) or takes it away
    // (_NET_WM_STATE_SKIP_TASKBAR). Works before and after the window is shown.
    static bool taskleiste(QWindow& w, bool zeigen);

    // On every workspace (_NET_WM_DESKTOP 0xFFFFFFFF, _NET_WM_STATE_STICKY),
    // without taskbar entry and left out by pagers and window cycling
    // (_NET_WM_STATE_SKIP_TASKBAR, _NET_WM_STATE_SKIP_PAGER).
    static bool ueberallOhneWechsel(QWindow& w);

    // For tests: the window's _NET_WM_STATE atoms that matter here, and
    // whether its _NET_WM_DESKTOP names every workspace.
    struct Stand {
        bool ohneTaskleiste = false;
        bool ohnePager = false;
        bool klebt = false;
        bool alleSchreibtische = false;
    };
    static Stand stand(QWindow& w);

    // Reports through `melden` each time the X server says whether the
    // window is now covered completely by other windows (true) or shows at
    // least in part (false); the first report comes when it is mapped. A
    // window manager that composites reports every window as showing. A
    // later call for the same window replaces `melden`. False when not on
    // X11.
    static bool verdeckungMelden(QWindow& w, std::function<void(bool verdeckt)> melden);
};
