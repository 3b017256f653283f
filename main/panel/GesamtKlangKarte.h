#pragma once

#include "main/panel/SAnimation.h"
#include "main/panel/SZeichnung.h"

#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

class SKapsel;
class SEQKurve;
class SPanelKarte;
class SText;
class QVBoxLayout;
class SFluss;
struct SPanelUmgebung;
struct SProfiKlang;

// The master-sound card: presets by group, a description that previews the
// preset under the pointer, the curve over the spectrum of everything that
// plays, the device adaptation, bass, treble and turbo, reset and the master
// switch. Writes through the controller only. Main thread.
class GesamtKlangKarte : public QWidget {
public:
    explicit GesamtKlangKarte(const SPanelUmgebung& u, QWidget* eltern = nullptr);

    void aktualisieren();
    // The group whose chips are shown, the preset under the pointer.
    const std::string& gruppe() const { return gruppe_; }
    void waehleGruppe(const std::string& g);
    void vorschau(const SProfiKlang* p);
    // A tap on the preset chip of that name, as drawn now.
    void tippePreset(const std::string& name);
    void zuruecksetzen();
    QString beschreibung() const;
    QString erkennung() const;
    // The name chip of the header; empty while it is not shown.
    QString namensChip() const;
    double unterDeckkraft() const;
    SEQKurve* kurve() const { return kurve_; }
    const std::vector<SKapsel*>& presetChips() const { return presets_; }
    const std::vector<SKapsel*>& gruppenChips() const { return gruppen_; }
    bool eingeklappt() const;
    // The move from the look before a preset tap to the look after it, 0…1.
    const SAnimiert& tippFeder() const { return tipp_; }

private:
    void bauePresets();
    // Draws the chips' highlight and the dimming as far as the tap's move has come.
    void zeigeUebergang();
    const SPanelUmgebung& u_;
    std::string gruppe_;
    const SProfiKlang* vorschau_ = nullptr;
    SPanelKarte* karte_ = nullptr;
    SKapsel* name_ = nullptr;
    std::vector<SKapsel*> gruppen_;
    std::vector<SKapsel*> presets_;
    QWidget* presetFlaeche_ = nullptr;
    SFluss* presetFluss_ = nullptr;
    SText* beschreibung_ = nullptr;
    SText* erkennung_ = nullptr;
    SEQKurve* kurve_ = nullptr;
    // Where each chip's highlight (0…1) and the lower part's opacity move
    // from and to; a tap springs between them, anything else jumps.
    SAnimiert tipp_{1.0};
    STakt takt_;
    bool federn_ = false;
    std::vector<double> hellVon_, hellZu_;
    double dunkelVon_ = 1, dunkelZu_ = 1;
};
