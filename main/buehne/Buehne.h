#pragma once

#include "main/buehne/ZoneDaten.h"
#include "main/steuerung/SZeitgeber.h"

#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

class FlowLayoutQt;
class Labor;
class ProgrammPlusKnopf;
class QVBoxLayout;
class SKapsel;
class SSchalter;
class SText;
class ZoneAnsicht;
class ZonenKapsel;
struct SPanelUmgebung;

// The sound stage, a section of the panel: every output device and device
// group is a zone with the visible programs that play there. A row of zone
// capsules picks the card shown; a selected bubble opens its lab panel
// below. The section also creates device groups, adds programs that do not
// run, switches "alle zeigen" and shows and resets the loudness level. It
// holds view state only; the model belongs to the controller and its device
// list. Main thread.
class Buehne : public QWidget {
public:
    explicit Buehne(const SPanelUmgebung& u, QWidget* eltern = nullptr);
    ~Buehne() override;

    // --- View state.
    const std::optional<std::string>& auswahl() const { return auswahl_; }
    void setzeAuswahl(std::optional<std::string> id);
    const std::optional<std::string>& gewaehltesGeraet() const { return gewaehltesGeraet_; }
    // A capsule's tap.
    void waehleZone(const std::string& id);
    bool zu() const;
    int reiter() const { return reiter_; }

    // --- What it shows now.
    const std::vector<ZoneDaten>& zonen() const { return zonen_; }
    std::optional<std::string> aktuelleZone() const;
    const std::vector<ZonenKapsel*>& kapseln() const { return kapseln_; }
    ZoneAnsicht* karte() const { return karte_; }
    Labor* labor() const { return labor_; }
    // The loudness badge's text; empty when it is hidden.
    QString lautText() const;
    void lautZuruecksetzen();
    QString zaehlText() const;
    bool inhaltSichtbar() const;
    SSchalter* alleZeigenSchalter() const { return alle_; }

    // --- Sheets.
    void gruppeDialogOeffnen();
    QWidget* gruppeDialog() const { return gruppeDialog_; }
    void programmDialogOeffnen();
    QWidget* programmDialog() const { return programmDialog_; }
    // The picker handed over a program (its desktop entry).
    void programmGewaehlt(const std::string& id, const std::string& url);

    // Recomputes the zones and brings every part up to date.
    void aktualisieren();

protected:
    void showEvent(QShowEvent*) override;

private:
    void folgeZu();
    void laborFolgen();
    void nachAuswahl();
    void laborVersuch();
    const SPanelUmgebung& u_;
    std::optional<std::string> auswahl_;
    std::optional<std::string> gewaehltesGeraet_;
    int reiter_ = 0;
    bool laborSchalter_ = false;

    std::vector<ZoneDaten> zonen_;
    SKapsel* laut_ = nullptr;
    QWidget* unten_ = nullptr;
    QVBoxLayout* spalte_ = nullptr;
    FlowLayoutQt* zonenReihe_ = nullptr;
    std::vector<ZonenKapsel*> kapseln_;
    SKapsel* gruppeKnopf_ = nullptr;
    ZoneAnsicht* karte_ = nullptr;
    Labor* labor_ = nullptr;
    SSchalter* alle_ = nullptr;
    SText* zaehl_ = nullptr;
    QPointer<QWidget> gruppeDialog_;
    QPointer<QWidget> programmDialog_;
    std::vector<SZeitgeber::Griff> geplant_;
};
