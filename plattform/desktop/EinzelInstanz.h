#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

// One running program per session: the first start owns a name on the
// session bus and receives the "kalvero://" URLs that later starts forward
// to it. Main thread.
class EinzelInstanz : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kalvero.Kalvero")
public:
    static constexpr const char* dienstName = "org.kalvero.Kalvero";
    static constexpr const char* objektPfad = "/org/kalvero/Kalvero";
    static constexpr const char* schnittstelle = "org.kalvero.Kalvero";

    enum class Rolle {
        instanz,      // this process is the running program
        andereLaeuft, // another process owns the name: forward and end
        ohneBus,      // no session bus: run alone, nothing can be forwarded
    };

    explicit EinzelInstanz(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* eltern = nullptr);
    ~EinzelInstanz() override;

    // Takes the name when it is free (never queues for it).
    Rolle beanspruchen();

    // Hands the URLs to the running program, in order: none when it could
    // not be reached or did not answer within a few seconds, else the URLs
    // it did not take as commands.
    std::optional<QStringList> weiterleiten(const QStringList& adressen);

    // Whether a received URL is a command; the answer goes back to the start
    // that forwarded it. Without a check every URL counts as one.
    void setzePruefung(std::function<bool(const QString&)> pruefung);

    // The arguments that are "kalvero:" URLs (scheme in any letter case).
    static QStringList adressenAus(const QStringList& argumente);

public slots:
    // Called over the bus by a later start; false when the URL is no
    // command (it is handed on all the same, so the window says so too).
    Q_SCRIPTABLE bool Oeffne(const QString& adresse);
    // Called over the bus by the installer before it replaces the program.
    Q_SCRIPTABLE void Beenden();

signals:
    void adresseEmpfangen(const QString& adresse);
    void beendenGewuenscht();

private:
    QDBusConnection bus_;
    bool besitzt_ = false;
    std::function<bool(const QString&)> pruefung_;
};
