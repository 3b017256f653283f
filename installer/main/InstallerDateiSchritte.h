#pragma once

#include "installer/main/InstallerAblauf.h"
#include "installer/main/InstallerKopie.h"

#include <QObject>

#include <memory>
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
    // The running copies: this user's processes of the installed `programm`
    // and the owner of the name the running program holds on the session
    // bus, which is asked to quit over the bus.
    static InstallerKopie::Prozesse echteProzesse(const std::filesystem::path& programm);

    void laufendesBeenden(std::function<void()> fertig) override;
    void kopieren(std::function<void(double)> fortschritt,
                  std::function<void(std::optional<std::string>)> fertig) override;
    void echtheitPruefen(std::function<void(std::optional<std::string>)> fertig) override;
    void kiWunschSchreiben(bool gewuenscht) override;
    // Starts the installed program detached, without a shell.
    void starten() override;

private:
    void imHintergrund(std::function<void()> arbeit);

    std::function<InstallerKopie::Orte()> orte_;
    InstallerKopie::Prozesse prozesse_;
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
