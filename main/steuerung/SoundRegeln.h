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
    // At the program's end: the default devices that restoring rules took over
    // go back to what was in force before them. The session manager keeps the
    // default as the user's choice, and once the program is gone nothing would
    // undo it. What was before stays remembered: the next start takes the
    // devices over again while the rule holds, and restores them once it no
    // longer does, should the session have ended before the session manager
    // wrote the restored default down.
    void abgeben(VozurOrude& s);
    const SRegelZustand& zustand() const { return zustand_; }

private:
    void laden(VozurOrude& s);
    void ausfuehren(VozurOrude& s, const SRegelAktion& a);
    void zurueck(VozurOrude& s, const std::string& schluessel);
    void obergrenzen(VozurOrude& s, const std::vector<SRegel>& regeln);

    SRegelZustand zustand_;
    bool geladen_ = false;
};
