#pragma once

#include "installer/main/InstallerAblauf.h"
#include "installer/main/InstallerKopie.h"

#include <QObject>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The real file steps: each runs InstallerKopie's work on a thread of its
// own and reports back on the main thread. Created and used on the main
// thread; its destructor waits for the threads still at work.
class InstallerDateiSchritte : public QObject, public InstallerSchritte {
    Q_OBJECT
public:
    // `orte` gives the places afresh for every step; `prozesse` finds and ends
    // running copies.
    InstallerDateiSchritte(std::function<InstallerKopie::Orte()> orte, InstallerKopie::Prozesse prozesse,
                           QObject* eltern = nullptr);
    ~InstallerDateiSchritte() override;

    // The places of this user with the program's desktop entry.
    static InstallerKopie::Orte echteOrte();
    // The running copies: this user's processes of the installed `programm`.
    // One that holds the program's name on the session bus is asked to quit
    // over the bus, the others by a signal; a namesake of another executable
    // is neither.
    static InstallerKopie::Prozesse echteProzesse(const std::filesystem::path& programm);

    // Shows a question on the main thread and calls `antwort` once with the
    // user's choice (true: the `ja` button). Without one every answer is no.
    using Frager = std::function<void(const InstallerKopie::Frage&, std::function<void(bool)> antwort)>;
    void setzeFrager(Frager f) { frager_ = std::move(f); }

    void laufendesBeenden(std::function<void()> fertig) override;
    void kopieren(std::function<void(double)> fortschritt,
                  std::function<void(std::optional<std::string>)> fertig) override;
    void echtheitPruefen(std::function<void(std::optional<std::string>)> fertig) override;
    void kiWunschSchreiben(bool gewuenscht) override;
    // Starts the installed program detached, without a shell.
    void starten() override;

private:
    void imHintergrund(std::function<void()> arbeit);
    // Asks on the main thread and waits there for the answer; called on a
    // worker. No once the destructor has begun.
    bool fragen(const InstallerKopie::Frage& frage);

    struct OffeneFrage;
    std::function<InstallerKopie::Orte()> orte_;
    InstallerKopie::Prozesse prozesse_;
    Frager frager_;
    std::mutex offenSperre_;
    std::vector<std::shared_ptr<OffeneFrage>> offen_;
    bool ende_ = false; // under offenSperre_
    std::vector<std::thread> arbeiter_;
};

// Pauses on the main thread's timers.
class InstallerTimerUhr : public InstallerUhr {
public:
    explicit InstallerTimerUhr(QObject* kontext) : kontext_(kontext) {}
    void nach(int ms, std::function<void()> aufgabe) override;

private:
    QObject* kontext_;
};
