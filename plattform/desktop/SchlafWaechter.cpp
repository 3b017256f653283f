/*
 * Turns logind's single PrepareForSleep signal into two Qt signals, einschlafen when its flag is
 * true and aufgewacht when it is false; on an unconnected bus the constructor subscribes to
 * nothing.
 */
#include "plattform/desktop/SchlafWaechter.h"

SchlafWaechter::SchlafWaechter(QDBusConnection bus, QObject* eltern) : QObject(eltern) {
    if (!bus.isConnected()) return;
    verbunden_ =
        bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                    QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                    SLOT(vorbereiten(bool)));
}

void SchlafWaechter::vorbereiten(bool schlafen) {
    if (schlafen)
        emit einschlafen();
    else
        emit aufgewacht();
}
