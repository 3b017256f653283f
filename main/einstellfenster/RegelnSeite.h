#pragma once

#include "main/einstellfenster/SEinstellTeile.h"
#include "main/einstellfenster/SRegelFormular.h"

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QMenu;
class QPushButton;
class QVBoxLayout;
struct SEinstellUmgebung;
struct SRegel;

class NeueRegelKarte;

// The page "Regeln": the stored rules (switch, description, delete),
// ready-made rules for the installed programs, and the card in which a new
// rule is put together. The list changes only through the controller's
// regelnAendern, which saves at once.
class RegelnSeite : public SEinstellSeitenAnsicht {
public:
    explicit RegelnSeite(SEinstellUmgebung& u, QWidget* eltern = nullptr);

    // A target's display name: a device's name, else programmName().
    std::string name(const std::string& ziel) const;
    std::string programmName(const std::string& id) const;
    // The ready-made rules not stored yet (worked out afresh on every call).
    std::vector<SRegel> vorschlaege() const;
    SRegelFormular::Wahl programmWahl() const;

    void schalten(const SUUID& id, bool an);
    void loeschen(const SUUID& id);
    void vorschlagAnnehmen(const SRegel& regel);

    SRegelFormular& formular() { return formular_; }
    NeueRegelKarte* neueRegel() const { return neu_; }

private:
    SRegelFormular formular_;
    NeueRegelKarte* neu_ = nullptr;
};

// The card "Neue Regel": trigger kind and target, the actions, the restore
// box and "Regel anlegen". Works on the page's form; stores nothing before
// the button is pressed.
class NeueRegelKarte : public Karte {
public:
    NeueRegelKarte(RegelnSeite& seite, QWidget* eltern = nullptr);

    // Builds the card again from the form (after a change of its structure).
    void neuBauen();
    // Updates percentages and the button from the form.
    void stand();

    QComboBox* artWahl() const { return art_; }
    QComboBox* zielWahl() const { return ziel_; }
    QLineEdit* von() const { return von_; }
    QLineEdit* bis() const { return bis_; }
    QMenu* aktionsMenue() const { return menue_; }
    QCheckBox* zurueck() const { return zurueck_; }
    QPushButton* anlegenKnopf() const { return anlegen_; }
    // The row widget of action i.
    QWidget* aktionsZeile(int i) const;
    // The candidates the target picker and the action pickers offer.
    QString kandidatenSchluessel() const;

    void anlegen();

private:
    QWidget* baueAktion(std::size_t i);
    void spaeterNeuBauen();

    RegelnSeite& seite_;
    QVBoxLayout* rumpf_ = nullptr;
    QComboBox* art_ = nullptr;
    QComboBox* ziel_ = nullptr;
    QLineEdit* von_ = nullptr;
    QLineEdit* bis_ = nullptr;
    QMenu* menue_ = nullptr;
    QCheckBox* zurueck_ = nullptr;
    QPushButton* anlegen_ = nullptr;
    std::vector<QWidget*> aktionen_;
    std::vector<std::pair<SText*, std::size_t>> prozente_;
    QString kandidaten_;
    bool bauVorgemerkt_ = false;
};
