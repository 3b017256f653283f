#pragma once

#include "main/einstellfenster/SEinstellTeile.h"

struct SEinstellUmgebung;
struct SGeraet;

// The page "Geräte": automatic headphone switching, the output chosen at
// start, and one card per device (own name, shown or hidden, automatic
// switching allowed).
class GeraeteSeite : public SEinstellSeitenAnsicht {
public:
    explicit GeraeteSeite(SEinstellUmgebung& u, QWidget* eltern = nullptr);

    // "Ein- und Ausgabe", "Ausgabe" or "Eingabe" (German).
    static const char* richtung(const SGeraet& g);
    // Whether a device's card carries the "Auto" switch.
    bool hatAuto(const SGeraet& g) const;

    // A device's own name as the user typed it; every edit is stored whole
    // and the device list read again.
    void nameGeaendert(const std::string& uid, const std::string& text);
    void zeigen(const std::string& uid, bool an);
};
