#pragma once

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
    bool eingeklappt() const;

private:
    void bauePresets();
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
};
