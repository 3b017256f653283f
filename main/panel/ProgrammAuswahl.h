#pragma once

#include "main/panel/SAnimation.h"
#include "main/panel/SZeichnung.h"
#include "main/panel/SoundProgrammListe.h"

#include <QWidget>
#include <functional>
#include <vector>

class QLineEdit;
class QVBoxLayout;
class QScrollArea;
class VozurOrude;

// The picker of installed applications: scans the desktop entries in the
// background, filters them as the user types, marks the ones already added
// and hands each clicked one to its host. It adds nothing itself. Main thread.
class ProgrammAuswahl : public QWidget {
public:
    using Gewaehlt = std::function<void(const SInstalliertesProgramm&)>;
    // `suche` runs off the main thread; tests pass their own.
    ProgrammAuswahl(VozurOrude& regie, Gewaehlt hinzugefuegt, std::function<void()> schliessen,
                    std::function<std::vector<SInstalliertesProgramm>()> suche = &SProgrammSuche::alle,
                    QWidget* eltern = nullptr);

    bool laedt() const { return laedt_; }
    QLineEdit* suchfeld() const { return suchfeld_; }
    // The entries shown now, and whether each carries the "added" mark.
    std::vector<SInstalliertesProgramm> gefiltert() const;
    bool markiert(const std::string& id) const;
    // A click on the row of the entry.
    void waehle(const SInstalliertesProgramm& p);
    // Hands over the chosen files as the file dialog does.
    void dateienGewaehlt(const QStringList& pfade);
    // The scan's result arrived (on the main thread).
    void geladen(std::vector<SInstalliertesProgramm> liste);

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void zeigeListe();
    void dateiWaehlen();
    VozurOrude& regie_;
    Gewaehlt hinzugefuegt_;
    std::function<void()> schliessen_;
    std::vector<SInstalliertesProgramm> liste_;
    bool laedt_ = true;
    QLineEdit* suchfeld_ = nullptr;
    QScrollArea* rolle_ = nullptr;
    QWidget* warten_ = nullptr;
    QVBoxLayout* zeilen_ = nullptr;
};

// The capsule button "Programm hinzufügen" the sound stage shows; its action
// is the host's.
class ProgrammPlusKnopf : public QWidget {
public:
    explicit ProgrammPlusKnopf(std::function<void()> aktion, QWidget* eltern = nullptr);
    bool darueber() const { return darueber_; }
    double skala() const { return hover_.wert(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    std::function<void()> aktion_;
    bool darueber_ = false;
    SAnimiert hover_{0};
    STakt takt_;
};
