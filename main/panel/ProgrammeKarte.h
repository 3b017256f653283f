#pragma once

#include <QPointer>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

class QVBoxLayout;
class SPanelKarte;
struct SPanelUmgebung;
class ProgrammDetails;

// The panel's list of programs while no sound stage is built into it: one
// row per program the controller shows (volume, mute, output device), and
// the chosen program's details under its row. Main thread.
class ProgrammeKarte : public QWidget {
public:
    explicit ProgrammeKarte(const SPanelUmgebung& u, QWidget* eltern = nullptr);
    void aktualisieren();
    // Opens or closes the details of a program.
    void waehle(const std::string& id);
    const std::string& gewaehlt() const { return gewaehlt_; }
    ProgrammDetails* details() const { return details_; }
    std::vector<std::string> ids() const;
    // The output menu's choices for a program: (title, UID; empty = default).
    std::vector<std::pair<QString, std::string>> ausgaben() const;
    // The picker of installed programs, in a dialog of its own.
    void auswahlZeigen();
    QWidget* auswahl() const { return auswahl_; }

    class Reihe;

private:
    const SPanelUmgebung& u_;
    SPanelKarte* karte_ = nullptr;
    QVBoxLayout* liste_ = nullptr;
    std::vector<Reihe*> reihen_;
    std::string gewaehlt_;
    int reiter_ = 0;
    ProgrammDetails* details_ = nullptr;
    QPointer<QWidget> auswahl_;
};
