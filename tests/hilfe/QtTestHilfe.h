#pragma once

#include "tests/hilfe/BildHilfe.h"

// Shared by Qt tests: one application object (offscreen),
// waiting for an operation's completion callback, temp folders, and
// rendering views to PNG files under the build folder.

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <unistd.h>

inline QApplication& testApp() {
    static int argc = 1;
    static char name[] = "QtTest";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Runs the event loop until the operation calls its completion. The guard
// only keeps a broken test from hanging; no result depends on it.
inline bool warte(const std::function<void(std::function<void()>)>& operation) {
    testApp();
    QEventLoop schleife;
    bool fertig = false;
    QTimer wache;
    wache.setSingleShot(true);
    QObject::connect(&wache, &QTimer::timeout, &schleife, &QEventLoop::quit);
    wache.start(30000);
    operation([&] {
        fertig = true;
        schleife.quit();
    });
    if (!fertig) schleife.exec();
    return fertig;
}

// Lets queued events run until `bedingung` holds (same guard, or one of
// `sekunden` for what waits on a limit of its own).
inline bool warteBis(const std::function<bool()>& bedingung, int sekunden = 30) {
    testApp();
    for (int i = 0; i < sekunden * 100 && !bedingung(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ::usleep(5000);
    }
    return bedingung();
}

inline std::filesystem::path testOrdner(const std::string& name) {
    const auto o = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(o);
    std::filesystem::create_directories(o);
    return o;
}

inline QImage rendere(QWidget& w, const QString& name, QColor grund = QColor(20, 20, 31)) {
    return testhilfe::rendere(w, "update-bilder", name, grund);
}
