/*
 * Builds the recordings path without creating the folder; the recorder's starte does that.
 */
#include "main/mischpult/SMixOrdner.h"

#include <QDir>
#include <QStandardPaths>

std::string SMixOrdner::aufnahmen() {
    QString basis = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (basis.isEmpty()) basis = QDir::homePath() + "/Music";
    return (basis + "/Kalvero-Mitschnitte").toStdString();
}
