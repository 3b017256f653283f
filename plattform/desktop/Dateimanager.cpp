/*
 * Asks the file manager over D-Bus to select the file, and opens its folder instead, at once
 * without a bus connection or later when the call ends in an error.
 */
#include "plattform/desktop/Dateimanager.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

void Dateimanager::zeigen(const QString& pfad, QDBusConnection bus, Oeffner ersatz) {
    const QFileInfo info(pfad);
    const QUrl datei = QUrl::fromLocalFile(info.absoluteFilePath());
    const QUrl ordner = QUrl::fromLocalFile(info.absolutePath());
    if (!ersatz) ersatz = [](const QUrl& u) { QDesktopServices::openUrl(u); };
    if (!bus.isConnected()) {
        ersatz(ordner);
        return;
    }
    auto anruf = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // The interface takes URIs, so a space in the path travels as %20.
    anruf << QStringList{datei.toString(QUrl::FullyEncoded)} << QString();
    auto* waechter = new QDBusPendingCallWatcher(bus.asyncCall(anruf, 5000));
    // The answer arrives after zeigen has returned, so the lambda holds copies and the parentless
    // watcher deletes itself.
    QObject::connect(waechter, &QDBusPendingCallWatcher::finished, waechter,
                     [ersatz, ordner](QDBusPendingCallWatcher* w) {
                         if (w->isError()) ersatz(ordner);
                         w->deleteLater();
                     });
}
