#pragma once

// Shared by the visualiser's view tests: one application object (offscreen),
// an options store in a temporary folder, and pictures kept under the build
// folder to look at.

#include "main/panel/SAnimation.h"
#include "main/panel/SPanelTeile.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"
#include "tests/hilfe/BildHilfe.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <memory>

inline QApplication& testApp() {
    static int argc = 1;
    static char name[] = "KlangBildTest";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        SAnimiert::sofort = true;
        return a;
    }();
    return *app;
}

// <build>/klangbild-bilder/<name>.png
inline void bewahre(const QImage& bild, const QString& name) {
    testhilfe::behalte(bild, "klangbild-bilder", name);
}

// Options of one test, in a folder of its own.
struct TestVorgaben {
    QTemporaryDir ordner;
    std::unique_ptr<VorgabenSpeicher> speicher =
        std::make_unique<VorgabenSpeicher>(ordner.filePath("optionen.json").toStdString());
    std::unique_ptr<SPanelVorgaben> vorgaben = std::make_unique<SPanelVorgaben>(*speicher);
};
