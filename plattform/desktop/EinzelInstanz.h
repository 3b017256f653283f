#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

// One running program per session: the first start owns a name on the
// session bus and receives the "kalvero://" URLs that later starts forward
// to it. Main thread.
class EinzelInstanz : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kalvero.Kalvero")
public:
    static constexpr const char* dienstName = "org.kalvero.Kalvero";
    static constexpr const char* objektPfad = "/org/kalvero/Kalvero";
    static constexpr const char* schnittstelle = "org.kalvero.Kalvero";
    static constexpr const char* fehlerZuLang = "org.kalvero.Kalvero.Error.ZuLang";

    // Longest URL taken, in UTF-8 bytes: a command is a few hundred bytes.
    static constexpr qsizetype hoechstLaenge = 64 * 1024;
    // Largest message the instance's connection reads at all. A larger one
    // ends the connection at its header, before it is read, and the
    // connection is made anew; a message is never held in full beyond this.
    static constexpr long hoechstNachricht = 1024 * 1024;

    enum class Rolle {
        instanz,      // this process is the running program
        andereLaeuft, // another process owns the name: forward and end
        ohneBus,      // no session bus: run alone, nothing can be forwarded
    };

    // A connection of its own to the session bus, made anew when it is lost.
    explicit EinzelInstanz(QObject* eltern = nullptr);
    // Connections from `verbinden`, which is called again when one is lost.
    explicit EinzelInstanz(std::function<QDBusConnection()> verbinden, QObject* eltern = nullptr);
    // One given connection; when it is lost nothing is made anew.
    explicit EinzelInstanz(QDBusConnection bus, QObject* eltern = nullptr);
    ~EinzelInstanz() override;

    // Takes the name when it is free (never queues for it). As the instance
    // it watches its connection: when it is lost, a new one takes the name
    // again.
    Rolle beanspruchen();

    // Hands the URLs to the running program, in order: none when it could
    // not be reached or did not answer within a few seconds, else the URLs
    // it did not take as commands. A URL longer than hoechstLaenge is not
    // sent and counts as not taken.
    std::optional<QStringList> weiterleiten(const QStringList& adressen);

    // Asks the running program to show these windows (its names for them)
    // and bring them forward; false when it could not be reached or did not
    // answer within a few seconds.
    bool zeigenLassen(const QStringList& fenster);

    // Whether a received URL is a command; the answer goes back to the start
    // that forwarded it. Without a check every URL counts as one.
    void setzePruefung(std::function<bool(const QString&)> pruefung);
    // The text a caller gets for a URL longer than hoechstLaenge (its
    // length in UTF-8 bytes is given).
    void setzeZuLangMeldung(std::function<QString(qsizetype bytes)> meldung);

    // The titles of the program's visible windows, for SichtbareFenster.
    void setzeFensterAbfrage(std::function<QStringList()> abfrage);

    // The arguments that are "kalvero:" URLs (scheme in any letter case).
    static QStringList adressenAus(const QStringList& argumente);
    // The length of a text in UTF-8, counted without converting it.
    static qsizetype utf8Laenge(const QString& text);

    // The connection in use (tests look at it).
    QDBusConnection verbindung() const { return bus_; }

public slots:
    // Called over the bus by a later start; false when the URL is no
    // command (it is handed on all the same, so the window says so too).
    // A URL longer than hoechstLaenge is refused with the error fehlerZuLang
    // and goes no further.
    Q_SCRIPTABLE bool Oeffne(const QString& adresse);
    // Called over the bus by a later start that brings no URL: the windows
    // it would have opened, shown and brought forward here.
    Q_SCRIPTABLE void Zeige(const QStringList& fenster);
    // The titles of the visible windows, for scripts and tests that look at
    // the running program from outside.
    Q_SCRIPTABLE QStringList SichtbareFenster();
    // Called over the bus by the installer before it replaces the program.
    Q_SCRIPTABLE void Beenden();

signals:
    void adresseEmpfangen(const QString& adresse);
    void zeigenGewuenscht(const QStringList& fenster);
    void beendenGewuenscht();

private slots:
    void verbindungVerloren();

private:
    void begrenzen();

    std::function<QDBusConnection()> verbinden_;
    QDBusConnection bus_;
    bool besitzt_ = false;
    std::function<bool(const QString&)> pruefung_;
    std::function<QString(qsizetype)> zuLangMeldung_;
    std::function<QStringList()> fensterAbfrage_;
};
