/*
 * Sets up the installer's window around the view it owns and gives that view a callback that quits
 * the application. The constructor fixes flags, size and background without showing anything;
 * zeigen then centres the window and brings it forward.
 */
#include "installer/main/KalveroInstallerApp.h"

#include "installer/main/IFarbe.h"
#include "installer/main/InstallerAnsicht.h"

#include <QApplication>
#include <QScreen>

KalveroInstallerApp::KalveroInstallerApp(InstallerAblauf& a)
    : ansicht_(std::make_unique<InstallerAnsicht>(a, [] { QCoreApplication::quit(); })) {
    QWidget& f = *ansicht_;
    // No minimise or zoom button; the close button stays.
    f.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    f.setWindowTitle(QString());
    f.setFixedSize(760, 500);
    QPalette p = f.palette();
    p.setColor(QPalette::Window, IFarbe::grund());
    f.setPalette(p);
    f.setAutoFillBackground(true);
}

// Defined here because unique_ptr needs the complete InstallerAnsicht to delete it, and the header
// only declares that class.
KalveroInstallerApp::~KalveroInstallerApp() = default;

void KalveroInstallerApp::zeigen() {
    QWidget& f = *ansicht_;
    if (const QScreen* s = f.screen() ? f.screen() : QGuiApplication::primaryScreen()) {
        // The available area leaves out panels and docks, so the window is centred in the space
        // that is really free.
        const QRect frei = s->availableGeometry();
        f.move(frei.center() - QPoint(f.width() / 2, f.height() / 2));
    }
    f.show();
    f.raise();
    f.activateWindow();
}
