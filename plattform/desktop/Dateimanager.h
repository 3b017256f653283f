#pragma once

#include <QDBusConnection>
#include <QUrl>

#include <functional>

class QObject;

// Shows a file selected in the user's file manager
// (org.freedesktop.FileManager1); when no file manager answers on the
// session bus, the folder that holds it is opened instead. Does not wait.
// Main thread.
namespace Dateimanager {

using Oeffner = std::function<void(const QUrl& ordner)>;

// The fallback opens the folder with the desktop's default handler.
void zeigen(const QString& pfad, QDBusConnection bus = QDBusConnection::sessionBus(), Oeffner ersatz = {});

} // namespace Dateimanager
