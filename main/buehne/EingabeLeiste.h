#pragma once

#include <QWidget>
#include <string>
#include <vector>

class AutomatikZeile;
class GeraeteKnopf;
class QHBoxLayout;
class SGeraeteKachel;
class SPanelKarte;
struct SPanelUmgebung;

// The card of the audio inputs: one tile per input device, the default one
// lit, a tap makes a device the default input; beside them the volume knob
// of the current input, and in the header the switch for newly connected
// headphones. Collapsible; the state is kept under "eingabeEingeklappt".
// Main thread.
class EingabeLeiste : public QWidget {
public:
    explicit EingabeLeiste(const SPanelUmgebung& u, QWidget* eltern = nullptr);

    bool zu() const;
    const std::vector<SGeraeteKachel*>& kacheln() const { return kacheln_; }
    // The device UID behind each tile, in order.
    const std::vector<std::string>& uids() const { return uids_; }
    GeraeteKnopf* knopf() const { return knopf_; }
    AutomatikZeile* automatik() const { return automatik_; }
    SPanelKarte* karte() const { return karte_; }

private:
    void baueKacheln();
    void folgen();
    const SPanelUmgebung& u_;
    SPanelKarte* karte_ = nullptr;
    AutomatikZeile* automatik_ = nullptr;
    GeraeteKnopf* knopf_ = nullptr;
    QHBoxLayout* reihe_ = nullptr;
    std::vector<SGeraeteKachel*> kacheln_;
    std::vector<std::string> uids_;
};
