#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The step on screen; the value is the step's position.
enum class ISchritt { willkommen = 0, installieren = 1, fertig = 2 };

// The file steps as the install sequence sees them. Every completion is
// called on the main thread, later (never inside the call that started it).
class InstallerSchritte {
public:
    virtual ~InstallerSchritte() = default;
    virtual void laufendesBeenden(std::function<void()> fertig) = 0;
    // `fortschritt` gets the copied share 0…1; `fertig` the German message
    // of a failure, none on success.
    virtual void kopieren(std::function<void(double)> fortschritt,
                          std::function<void(std::optional<std::string>)> fertig) = 0;
    virtual void echtheitPruefen(std::function<void(std::optional<std::string>)> fertig) = 0;
    virtual void kiWunschSchreiben(bool gewuenscht) = 0;
    virtual void starten() = 0;
};

// The sequence's pauses; the program uses timers, tests step the time.
class InstallerUhr {
public:
    virtual ~InstallerUhr() = default;
    virtual void nach(int ms, std::function<void()> aufgabe) = 0;
};

// The installer's one state object. Main thread only.
class InstallerAblauf : public QObject {
    Q_OBJECT
public:
    struct Phase {
        QString text;
        bool erledigt = false;
        bool operator==(const Phase&) const = default;
    };
    static const QString bereit, gestoppt, fertigText;
    static const QStringList phasenTexte;

    // Reads "--schritt" from `argumente` (the program path first).
    InstallerAblauf(const QStringList& argumente, InstallerSchritte& schritte, InstallerUhr& uhr,
                    QObject* eltern = nullptr);

    ISchritt schritt() const { return schritt_; }
    double anteil() const { return anteil_; }
    const QString& phase() const { return phase_; }
    const std::vector<Phase>& phasen() const { return phasen_; }
    const std::optional<QString>& fehler() const { return fehler_; }
    bool kiMitladen() const { return kiMitladen_; }
    void setzeKiMitladen(bool an);
    // A run is under way (from its reset to its end).
    bool laeuft() const { return laeuft_; }

    // Moves to a step, animated.
    void weiter(ISchritt s);
    // Runs the install sequence; a call while a run is under way does
    // nothing, so two runs never overlap.
    void installieren();
    // Opens the installed program.
    void starten();

signals:
    // `animiert`: the views move to the new step with their transitions.
    void schrittGeaendert(ISchritt s, bool animiert);
    // `dauerMs` > 0: the ring eases to the new value over that time.
    void anteilGeaendert(double anteil, int dauerMs);
    void zustandGeaendert(); // phase, phasen, fehler or kiMitladen
    // A run has ended, successfully or not.
    void laufBeendet();

private:
    void setzePhase(const QString& p);
    void setzeAnteil(double a, int dauerMs);
    void erledigt(int index);
    void scheitern(const std::string& meldung);

    InstallerSchritte& schritte_;
    InstallerUhr& uhr_;
    ISchritt schritt_ = ISchritt::willkommen;
    double anteil_ = 0;
    QString phase_;
    std::vector<Phase> phasen_;
    std::optional<QString> fehler_;
    bool kiMitladen_ = true;
    bool laeuft_ = false;
    int lauf_ = 0; // number of the current run; late reports of older runs are dropped
};
