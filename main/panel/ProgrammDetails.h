#pragma once

#include "main/einstellungen/SEinstellung.h"
#include "main/klang/SAUVerwaltung.h"
#include "main/panel/SAnimation.h"
#include "main/panel/SBindung.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SZeichnung.h"

#include <QWidget>
#include <array>
#include <string>
#include <vector>

class QMenu;
class QVBoxLayout;
class SKapsel;
class SDrehregler;
class SEQKurve;
class SText;
struct SPanelUmgebung;
class VozurOrude;

// The value of parameter i of an effect entry. An entry holding fewer than
// four parameters (a hand-edited file) reads the kind's default for the
// missing ones instead of reading past its end.
float sParameter(const SEffektEinstellung& fx, int i);
// Writes parameter i, first filling missing ones with the kind's defaults.
void sSetzeParameter(SEffektEinstellung& fx, int i, float wert);
// Seconds the loop effect repeats for its first parameter.
int sSchleifenSekunden(float p0);

// The card of one effect entry of a program: symbol, title, switch (or the
// loop button), remove button, and a knob per parameter. Every change goes
// through the controller. Main thread.
class EffektKarte : public QWidget {
public:
    EffektKarte(const SPanelUmgebung& u, std::string programmID, SEffektEinstellung fx,
                QWidget* eltern = nullptr);
    // The entry as now stored; rebuilds only what changed shape.
    void setzeFx(const SEffektEinstellung& fx);
    const SEffektEinstellung& fx() const { return fx_; }

    // For tests: what the card shows.
    QString titel() const;
    int anzahlRegler() const;
    QString schleifenZeile() const;
    void schalte();      // the switch or loop button
    void entferne();     // the remove button
    void oeffnePlugin(); // the "Einstellungen" button
    // A plug-in entry whose plug-in is not installed (or names none): the
    // card shows it switched off, with the hint why; empty hint otherwise.
    bool pluginFehlt() const;
    QString hinweis() const;

    // Springs the card open (a newly added entry) or shut (a removed one;
    // `fertig` runs once it is shut).
    void erscheine();
    void verschwinde(std::function<void()> fertig);
    // How far the card is open, 0…1.
    const SAnimiert& auftritt() const { return auftritt_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void baue();
    void folge();
    void aendere(const std::function<void(SEffektEinstellung&)>& aenderung);
    const SPanelUmgebung& u_;
    std::string programmID_;
    SEffektEinstellung fx_;
    std::vector<SDrehregler*> regler_;
    SText* zeile_ = nullptr;
    SKapsel* schleifenKnopf_ = nullptr;
    SText* hinweis_ = nullptr;
    SBildCache cache_;
    SAnimiert auftritt_{1.0};
    STakt takt_;
    std::function<void()> fertig_;
};

// The sound tab: equalizer switch and presets, curve, bass, treble, balance,
// turbo and limiter of one program.
class KlangReiter : public QWidget {
public:
    KlangReiter(const SPanelUmgebung& u, std::string id, QWidget* eltern = nullptr);
    // The preset menu as a click opens it.
    void presetMenue(QMenu& m);
    void aktualisieren();
    SEQKurve* kurve() const { return kurve_; }
    const std::array<SKapsel*, 4>& turbo() const { return turbo_; }
    SKapsel* presetKnopf() const { return preset_; }
    // Bass, treble and balance.
    const std::array<SDrehregler*, 3>& regler() const { return regler_; }
    // Springs the curve and knobs from the values of `vorher` to the stored ones.
    void gleiteVon(const SEinstellung& vorher, double antwort, double daempfung);

private:
    SEinstellung s() const;
    const SPanelUmgebung& u_;
    std::string id_;
    SKapsel* preset_ = nullptr;
    SEQKurve* kurve_ = nullptr;
    std::array<SKapsel*, 4> turbo_{};
    std::array<SDrehregler*, 3> regler_{};
};

// The effects tab: one card per entry, the plug-in menu and the palette.
class EffekteReiter : public QWidget {
public:
    EffekteReiter(const SPanelUmgebung& u, std::string id, QWidget* eltern = nullptr);
    void aktualisieren();
    void pluginMenue(QMenu& m);
    const std::vector<EffektKarte*>& karten() const { return karten_; }
    // Appends an entry of the kind, as its palette chip does.
    void fuegeHinzu(SEffektArt art);
    // The palette, in its order.
    static const std::vector<std::pair<const char*, std::vector<SEffektArt>>>& gruppen();
    // Plug-ins grouped by manufacturer, groups in plain text order.
    static std::vector<std::pair<std::string, std::vector<SAUModul>>>
    nachHersteller(std::vector<SAUModul> katalog);

private:
    const SPanelUmgebung& u_;
    std::string id_;
    QVBoxLayout* kartenSpalte_ = nullptr;
    QWidget* pluginZeile_ = nullptr;
    std::vector<EffektKarte*> karten_;
    // Live cards and those still springing shut, in their shown order.
    std::vector<EffektKarte*> reihe_;
    bool aufgebaut_ = false;
};

// The detail view of one program: the tab row ("Klang", "Effekte") with the
// reset button, and the chosen tab. `reiter` belongs to the caller.
class ProgrammDetails : public QWidget {
public:
    ProgrammDetails(const SPanelUmgebung& u, std::string id, SBindung<int> reiter, QWidget* eltern = nullptr);
    void aktualisieren();
    void waehle(int reiter);
    void zuruecksetzen();
    KlangReiter* klang() const { return klang_; }
    EffekteReiter* effekte() const { return effekte_; }
    const std::string& id() const { return id_; }

private:
    class Reiterzeile;
    void zeigeInhalt();
    const SPanelUmgebung& u_;
    std::string id_;
    SBindung<int> reiter_;
    Reiterzeile* zeile_ = nullptr;
    QVBoxLayout* inhalt_ = nullptr;
    KlangReiter* klang_ = nullptr;
    EffekteReiter* effekte_ = nullptr;
};
