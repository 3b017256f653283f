#pragma once

#include <QWidget>
#include <functional>
#include <set>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class VozurOrude;

// The sheet that makes a device group: a name and at least two output
// devices (virtual ones are not offered). It holds only what the user types
// and ticks; the controller creates the group. `zu` closes the sheet, after
// "Abbrechen" and after a group was made; when the controller refuses (a
// ticked device went away meanwhile) the sheet stays open with a hint.
// Main thread.
class GruppeErstellen : public QWidget {
public:
    GruppeErstellen(VozurOrude& regie, std::function<void()> zu, QWidget* eltern = nullptr);

    QLineEdit* namensFeld() const { return name_; }
    QPushButton* anlegenKnopf() const { return anlegen_; }
    QPushButton* abbrechenKnopf() const { return abbrechen_; }
    // The refusal hint; hidden until the controller refuses.
    QWidget* hinweis() const { return hinweis_; }
    // The UIDs of the devices offered, in list order.
    std::vector<std::string> angeboten() const;
    // Ticks or unticks a device as its toggle does.
    void setzeGewaehlt(const std::string& uid, bool an);
    const std::set<std::string>& gewaehlt() const { return gewaehlt_; }
    // "Gruppe anlegen" as a click does.
    void anlegen();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void baueListe();
    void folgen();
    VozurOrude& regie_;
    std::function<void()> zu_;
    std::set<std::string> gewaehlt_;
    QLineEdit* name_ = nullptr;
    QVBoxLayout* liste_ = nullptr;
    std::vector<std::pair<std::string, QCheckBox*>> haken_;
    QPushButton* anlegen_ = nullptr;
    QPushButton* abbrechen_ = nullptr;
    QWidget* hinweis_ = nullptr;
};
