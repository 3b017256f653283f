#include "main/steuerung/LogindSchlaf.h"

#include <QDBusConnection>

LogindSchlaf::LogindSchlaf(QObject* eltern) : QObject(eltern) {}

void LogindSchlaf::beobachte(std::function<void()> schlaeftEin, std::function<void()> wachtAuf) {
    ein_ = std::move(schlaeftEin);
    auf_ = std::move(wachtAuf);
    if (verbunden_) return;
    auto bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return;
    verbunden_ =
        bus.connect("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                    "PrepareForSleep", this, SLOT(vorSchlaf(bool)));
}

void LogindSchlaf::vorSchlaf(bool beginnt) {
    if (beginnt) {
        if (ein_) ein_();
    } else if (auf_) {
        auf_();
    }
}
