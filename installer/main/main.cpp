// The installer: copies the program it carries into the user's home, checks
// it and opens it.
#include "installer/main/InstallerAblauf.h"
#include "installer/main/InstallerDateiSchritte.h"
#include "installer/main/KalveroInstallerApp.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kalvero-installer"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kalvero"));
    Q_INIT_RESOURCE(installer);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/installer/kalvero.svg")));

    InstallerDateiSchritte schritte(&InstallerDateiSchritte::echteOrte,
                                    InstallerDateiSchritte::echteProzesse(InstallerKopie::orte().programm()));
    InstallerTimerUhr uhr(&schritte);
    InstallerAblauf ablauf(app.arguments(), schritte, uhr);
    KalveroInstallerApp fenster(ablauf);
    fenster.zeigen();
    return app.exec();
}
