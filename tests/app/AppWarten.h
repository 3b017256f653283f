#pragma once

// Waiting in the app's tests, whose main makes the application object
// (AppTestMain.cpp); QtTestHilfe.h's warteBis makes one of its own.

#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace apptest {

// Lets the event loop run, timers included, until `bedingung` holds, at most
// `sekunden`. The bound only keeps a broken run from hanging; no result
// depends on it.
inline bool warteBis(const std::function<bool()>& bedingung, int sekunden = 60) {
    for (int i = 0; i < sekunden * 40 && !bedingung(); ++i) {
        QEventLoop schleife;
        QTimer::singleShot(25, &schleife, &QEventLoop::quit);
        schleife.exec();
    }
    return bedingung();
}

} // namespace apptest
