#pragma once

#include "main/steuerung/SRegelMaschine.h"

class VozurOrude;

// Carries out the rules once a second at the end of the controller's clock:
// builds the situation, asks the rule machine, remembers and restores values,
// switches devices, sets program volume and mute, and holds volume caps.
// Main thread only; one per controller.
class SoundRegeln {
public:
    void pruefen(VozurOrude& s);
    const SRegelZustand& zustand() const { return zustand_; }

private:
    void ausfuehren(VozurOrude& s, const SRegelAktion& a);
    void zurueck(VozurOrude& s, const std::string& schluessel);
    void obergrenzen(VozurOrude& s, const std::vector<SRegel>& regeln);

    SRegelZustand zustand_;
    bool geladen_ = false;
};
