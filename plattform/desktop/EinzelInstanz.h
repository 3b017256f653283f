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
    // A command that was read but could not be carried out (a profile that
    // does not exist, say); the error's text says why.
    static constexpr const char* fehlerMisslungen = "org.kalvero.Kalvero.Error.Misslungen";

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

    // What the running program answered to forwarded URLs.
    struct Antwort {
        // The URLs it did not take as commands. A URL longer than
        // hoechstLaenge is not sent and counts as not taken.
        QStringList abgelehnt;
        // Why commands it took could not be carried out, in its words.
        QStringList misslungen;
    };
    // Hands the URLs to the running program, in order: none when it could
    // not be reached or did not answer within a few seconds.
    std::optional<Antwort> weiterleiten(const QStringList& adressen);

    // Asks the running program to show these windows (its names for them)
    // and bring them forward: the names it cannot show, none when it could
    // not be reached or did not answer within a few seconds.
    std::optional<QStringList> zeigenLassen(const QStringList& fenster);

    // Whether a received URL is a command; the answer goes back to the start
    // that forwarded it. Without a check every URL counts as one.
    void setzePruefung(std::function<bool(const QString&)> pruefung);
    // Carries out a received URL: why it failed, none when it did or was
    // no command. Without it the URL only goes out as adresseEmpfangen.
    void setzeAusfuehrung(std::function<std::optional<QString>(const QString&)> ausfuehrung);
    // Shows windows a later start names: the names it cannot show. Without
    // it every name counts as shown.
    void setzeZeigen(std::function<QStringList(const QStringList&)> zeigen);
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
    // and goes no further; a command that fails answers fehlerMisslungen.
    Q_SCRIPTABLE bool Oeffne(const QString& adresse);
    // Called over the bus by a later start: the windows it would have
    // opened, shown and brought forward here. The answer names those this
    // program cannot show.
    Q_SCRIPTABLE QStringList Zeige(const QStringList& fenster);
    // The titles of the visible windows, for scripts and tests that look at
    // the running program from outside.
    Q_SCRIPTABLE QStringList SichtbareFenster();
    // Called over the bus by the installer before it replaces the program.
    Q_SCRIPTABLE void Beenden();

signals:
    void adresseEmpfangen(const QString& adresse);
    void beendenGewuenscht();

private slots:
    void verbindungVerloren();

private:
    void begrenzen();

    std::function<QDBusConnection()> verbinden_;
    QDBusConnection bus_;
    bool besitzt_ = false;
    std::function<bool(const QString&)> pruefung_;
    std::function<std::optional<QString>(const QString&)> ausfuehrung_;
    std::function<QStringList(const QStringList&)> zeigen_;
    std::function<QString(qsizetype)> zuLangMeldung_;
    std::function<QStringList()> fensterAbfrage_;
};
