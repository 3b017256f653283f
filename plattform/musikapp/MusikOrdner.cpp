/*
 * Asks Qt for the writable music location and turns Qt's empty answer into nullopt.
 */
#include "plattform/musikapp/MusikOrdner.h"

#include <QStandardPaths>

std::optional<std::filesystem::path> musikOrdner() {
    const QString o = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (o.isEmpty()) return std::nullopt;
    return std::filesystem::path(o.toStdString());
}
