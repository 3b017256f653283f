// The installer: copies the program it carries into the user's home, checks
// it and opens it.
#include "installer/main/InstallerAblauf.h"
#include "installer/main/InstallerAnsicht.h"
#include "installer/main/InstallerDateiSchritte.h"
#include "installer/main/KalveroInstallerApp.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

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
    // Questions before something not the installer's own is replaced.
    schritte.setzeFrager([&fenster](const InstallerKopie::Frage& f, std::function<void(bool)> antwort) {
        auto* box =
            new QMessageBox(QMessageBox::Question, QStringLiteral("Kalvero"), QString::fromStdString(f.text),
                            QMessageBox::NoButton, &fenster.ansicht());
        auto* ja = box->addButton(QString::fromStdString(f.ja), QMessageBox::AcceptRole);
        box->setDefaultButton(box->addButton(QString::fromStdString(f.nein), QMessageBox::RejectRole));
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Whatever closes the box answers, the close button with no.
        QObject::connect(box, &QMessageBox::finished, box,
                         [box, ja, antwort] { antwort(box->clickedButton() == ja); });
        box->open();
    });
    fenster.zeigen();
    return app.exec();
}
