#pragma once

#include "main/panel/SBindung.h"
#include "main/steuerung/SProgramm.h"

#include <QImage>
#include <QWidget>
#include <functional>

class ProgrammDetails;
class SSchieber;
class SText;
struct SPanelUmgebung;

// The "Klang-Labor" of one program on the stage: icon, name, volume in
// percent with a slider, and the program's sound and effects tabs as the
// panel shows them. Reads the stored setting on every change and writes
// through the controller. Main thread.
class Labor : public QWidget {
public:
    Labor(const SPanelUmgebung& u, SProgramm programm, SBindung<int> reiter, std::function<void()> schliessen,
          QWidget* eltern = nullptr);

    const SProgramm& programm() const { return programm_; }
    void aktualisieren();
    QString prozentText() const;
    SSchieber* schieber() const { return schieber_; }
    ProgrammDetails* details() const { return details_; }
    bool hatSymbol() const { return !bild_.isNull(); }
    // The close button, as a click does.
    void schliessen();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const SPanelUmgebung& u_;
    SProgramm programm_;
    std::function<void()> schliessen_;
    QImage bild_;
    SText* prozent_ = nullptr;
    SSchieber* schieber_ = nullptr;
    ProgrammDetails* details_ = nullptr;
};
