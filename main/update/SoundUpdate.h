#pragma once

#include "main/update/SUpdateInfo.h"
#include "plattform/netz/NetzAbruf.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QMessageBox;
class QNetworkAccessManager;
class QWidget;
class QTimer;

// The self-updater: asks the web service for a newer signed release, and
// installs it by handing a checked program folder to the update helper,
// which swaps it in after the program has quit. Everything runs on the main
// thread; the published state changes are announced by `geaendert`.
class SoundUpdate : public QObject {
    Q_OBJECT
public:
    enum class Art { ruhig, sucht, sichert, laedt, prueft, ersetzt, fehler };
    struct Phase {
        Art art = Art::ruhig;
        double anteil = 0; // laedt
        QString meldung{}; // fehler
        bool operator==(const Phase&) const = default;
        static Phase fehlerMit(QString m) { return {Art::fehler, 0, std::move(m)}; }
    };

    // What the updater works with; the shell's instance takes the program's
    // own, tests give theirs.
    struct Umgebung {
        std::function<std::string()> dienst; // base address
        std::string schluessel;              // base64 verification key
        std::int64_t meineBuild = 0;
        std::string meineVersion; // "?" when unknown
        // The running system's version for an offer's lowest one; on Linux
        // the C library's (a release names the glibc it was built against).
        SUpdateManifest::Version system{14, 0, 0};
        std::filesystem::path programmOrdner;    // the folder the program runs from
        std::filesystem::path programmSicherung; // kept versions
        std::filesystem::path updateMarker;
        // Where the private work folder and the archive go; empty: the
        // temporary folder.
        std::filesystem::path arbeitsOrdner;
        std::function<bool()> mikroInBenutzung;      // a call or recording runs
        std::function<void(const QString&)> hinweis; // transient note in the panel
        // Settings backup with a reason; a German error text on failure.
        std::function<std::optional<std::string>(const std::string& grund)> sichern;
        // Starts a program detached; false when it could not be started.
        std::function<bool(const QString& programm, const QStringList& argumente)> starten;
        std::function<void()> beenden; // the normal termination path
        // Asks the user a yes/no question; none: the answer is no.
        std::function<bool(const QString& frage)> bestaetigen;
        // Runs a program to its end (a few seconds at most); its exit status.
        std::function<int(const QString& programm, const QStringList& argumente)> ausfuehren;
        std::function<QDateTime()> jetzt;
        int beendenNachMs = 800;
        bool demo = false;
    };
    static Umgebung standardUmgebung();

    explicit SoundUpdate(Umgebung u, QObject* eltern = nullptr);
    ~SoundUpdate() override;

    // The program's updater, created on first use with the schedule (no
    // schedule in showcase mode).
    static SoundUpdate& gemeinsam();

    static constexpr double abfrageSekunden = 60;
    // The version check's reply: at most 1 MiB, within 30 s in all.
    static constexpr NetzAbruf::Grenzen versionsGrenzen{.hoechstBytes = 1 << 20, .gesamtMs = 30000};
    static constexpr std::string_view bundleKennung = "de.dorlek.kalvero";

    // --- Published state.
    const std::optional<SUpdateInfo>& info() const { return info_; }
    const Phase& phase() const { return phase_; }
    const std::optional<QDateTime>& geprueftAm() const { return geprueftAm_; }
    bool aktuell() const { return aktuell_; }
    // Why the last check failed (translated, short); none when it succeeded
    // or no check has ended yet.
    const std::optional<QString>& suchFehler() const { return suchFehler_; }
    // The check's state as one line, the same in the update window and the
    // about page: checking, failed with its reason, up to date, or not
    // checked yet.
    QString standText() const;

    // The phase as text: its case name; "laedt(0.5)"; "fehler(\"…\")".
    QString phaseText() const { return text(phase_); }
    static QString text(const Phase& p);

    std::int64_t meineBuild() const { return u_.meineBuild; }
    const std::string& meineVersion() const { return u_.meineVersion; }
    bool vorigeVersionDa() const;

    // An install runs (from the backup until the program quits).
    bool installiertGerade() const;

    // --- Operations. `fertig` runs when the operation has ended. A second
    // install or a roll-back while an install runs is refused.
    void suchen(std::function<void()> fertig = {});
    void suchenWennNoetig(std::function<void()> fertig = {});
    void installieren(bool zugestimmt, std::function<void()> fertig = {});
    // The refusal's text when it refused (also shown as `fehler`), for the
    // place the user asked from; none when it went ahead or did nothing.
    std::optional<QString> zurueckZurVorigenVersion();
    void nachUpdateHinweis();
    // Finishes what an update helper killed on its way left behind: called
    // at start, before the note.
    void tauschNachholen();

    // The schedule: a check after 4 s, then every 60 s, on each activation of
    // the program when the last success is older than 10 s, and 4 s after
    // the computer wakes.
    void planen();
    void aufgewacht();

    // The refusals and the installation's own messages.
    static QString anrufText();
    static QString zustimmungText();
    static QString ortText();
    static QString fehlerText(int code);
    static QString rueckkehrFrage();
    // The question before a roll-back: "Zurückkehren" (accept) or
    // "Abbrechen" (the default).
    static QMessageBox* rueckkehrBox(const QString& frage, QWidget* eltern = nullptr);
    static QString rueckkehrPruefungText();
    static QString zuGrossText();
    // Bytes an archive may have at most: the size the signed offer names,
    // never more than 2 GiB.
    static std::int64_t hoechstBytes(const SUpdateInfo& info);

signals:
    void geaendert();

private:
    void setzePhase(Phase p);
    void scheitern(const QString& meldung, std::function<void()>& fertig);
    QStringList helferArgumente(const std::filesystem::path& neu, const QString& name, std::int64_t build,
                                const std::filesystem::path& arbeit = {}) const;
    // The helper and its swap step are in the running program, and every
    // path handed to it can be written into its note.
    bool helferDa() const;
    bool uebergebbar(const std::filesystem::path& arbeit = {}) const;

    Umgebung u_;
    std::unique_ptr<QNetworkAccessManager> netz_;
    std::optional<SUpdateInfo> info_;
    Phase phase_;
    std::optional<QDateTime> geprueftAm_;
    bool aktuell_ = false;
    std::optional<QString> suchFehler_;
    std::string letzterGrund_; // the last check's failure, German; empty after a success
    QTimer* takt_ = nullptr;
};
