#pragma once

#include <QDBusConnection>
#include <QObject>

// Sleep and wake of the machine, from logind's PrepareForSleep signal on the
// system bus. Without a system bus or logind nothing is ever reported.
// Main thread.
class SchlafWaechter : public QObject {
    Q_OBJECT
public:
    explicit SchlafWaechter(QDBusConnection bus = QDBusConnection::systemBus(), QObject* eltern = nullptr);

    // Whether the signal could be subscribed to.
    bool verbunden() const { return verbunden_; }

signals:
    void einschlafen();
    void aufgewacht();

private slots:
    void vorbereiten(bool schlafen);

private:
    bool verbunden_ = false;
};
