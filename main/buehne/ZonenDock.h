#pragma once

#include "main/buehne/ZoneDaten.h"
#include "main/steuerung/SZeitgeber.h"

#include <QTimer>
#include <QWidget>

class QStackedLayout;
class SSchieber;
class SText;
class VozurOrude;

// The strip at the bottom of a zone card: a live level bar for the zone's
// programs and, when the zone's device has a readable output volume, a
// slider with that volume in percent; otherwise a note that the device
// controls its own volume. Reads the device volume when shown and once a
// second; the level bar reads while levels move. Main thread.
class ZonenDock : public QWidget {
public:
    ZonenDock(VozurOrude& regie, ZoneDaten zone, QWidget* eltern = nullptr);
    ~ZonenDock() override;

    void setzeZone(const ZoneDaten& zone);
    // Re-reads the device volume (on show and every tick).
    void lesen();
    double wert() const { return wert_; }
    bool hat() const { return hat_; }
    // The largest live level among the zone's programs.
    float pegel() const;
    SSchieber* schieber() const { return schieber_; }
    QString zahlText() const;

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    class Balken;
    void folgen();
    VozurOrude& regie_;
    ZoneDaten zone_;
    double wert_ = 0;
    double gezeigterWert_ = -1;
    bool hat_ = false;
    Balken* balken_ = nullptr;
    QWidget* reihe_ = nullptr;
    SSchieber* schieber_ = nullptr;
    SText* zahl_ = nullptr;
    SText* notiz_ = nullptr;
    SZeitgeber::Griff takt_;
};
