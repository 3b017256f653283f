#pragma once

#include "plattform/musikapp/MusikSpieler.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <mutex>

// A media player on the session bus, controlled through its MPRIS 2
// interface (org.mpris.MediaPlayer2). Which player: the one named by the
// environment variable KALVERO_MUSIKAPP ("vlc" or the full bus name), else
// the first MPRIS player that runs (by name), else the first one the bus can
// start. The choice is kept for the run, so the player started for a track
// is the one paused and ended later.
class MprisSpieler final : public MusikSpieler {
public:
    static constexpr const char* praefix = "org.mpris.MediaPlayer2.";

    explicit MprisSpieler(QDBusConnection bus = QDBusConnection::sessionBus(),
                          QString name = qEnvironmentVariable("KALVERO_MUSIKAPP"));

    bool laeuft() override;
    MusikAntwort lautstaerke() override;
    MusikAntwort oeffnen(const std::string& pfad, int lautstaerke) override;
    MusikAntwort pause() override;
    MusikAntwort spielen() override;
    MusikAntwort springe(double sekunden) override;
    MusikAntwort setzeLautstaerke(int lautstaerke) override;
    MusikAntwort beenden() override;
    MusikAntwort stand() override;

    // The bus name of the player chosen now; empty when there is none.
    QString dienst();

private:
    // Waits in milliseconds; a call that may start the player waits longer.
    MusikAntwort rufe(const QString& schnittstelle, const QString& methode, const QList<QVariant>& argumente,
                      QDBusMessage* antwort = nullptr, int wartezeit = 1500);
    MusikAntwort eigenschaft(const QString& name, QVariant* wert, int wartezeit = 1500);
    MusikAntwort setzeEigenschaft(const QString& name, const QVariant& wert, int wartezeit = 1500);

    std::mutex m_;
    QDBusConnection bus_;
    QString fest_;     // from the environment; empty: choose
    QString gewaehlt_; // chosen this run
};
