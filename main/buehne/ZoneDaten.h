#pragma once

#include "main/einstellungen/SGruppe.h"
#include "main/steuerung/SGeraet.h"
#include "main/steuerung/SProgramm.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// One zone of the sound stage: an output device or a device group, with the
// visible programs whose stored output it is. Plain value; main thread.
struct ZoneDaten {
    std::string id; // device UID, or the group's kennung
    std::optional<SGeraet> geraet;
    bool istStandard = false;
    std::vector<SProgramm> programme;
    std::optional<std::string> titel;
    std::optional<std::string> symbol;
    std::optional<std::string> gruppeID;

    bool operator==(const ZoneDaten&) const = default;

    // What the card and the capsule show: own symbol, else the device's,
    // else "speaker.wave.2"; own title, else the device name, else "—".
    std::string symbolName() const;
    std::string name() const;
    // The output a program dropped on this zone gets: none for the default
    // output's zone (it then follows the system default), else the zone id.
    std::optional<std::string> ausgabeFuerAblage() const;
};

// What the zone list is computed from: the controller's visible programs and
// stored groups, and the device list.
struct ZonenEingabe {
    std::vector<SProgramm> sichtbar;
    // A program's stored output (its setting's ausgabeUID).
    std::function<std::optional<std::string>(const std::string& programm)> ausgabe;
    std::vector<SGruppe> gruppen;
    std::string standardAusgang;
    std::vector<SGeraet> ausgaenge;
    // Any device by UID, hidden ones included.
    std::function<std::optional<SGeraet>(const std::string& uid)> geraet;
};

// The zones in display order: the default output first, then the other
// outputs (virtual ones only while a visible program is stored on them),
// then the groups. No side effects.
std::vector<ZoneDaten> zonenListe(const ZonenEingabe& e);

// The zone the stage shows: the picked one, else the default output's, else
// the first; null for an empty list.
const ZoneDaten* aktuelleZone(const std::vector<ZoneDaten>& zonen,
                              const std::optional<std::string>& gewaehlt);
