#pragma once

#include "main/einstellungen/SUUID.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;
class SAUVerwaltung;
struct SEffektEinstellung;

// The user-facing and wiring side of plug-in hosting. Main thread only.
struct SAUFenster {
    // What the hosting needs of the controller, which lives above it.
    struct Anbindung {
        // Writes a plug-in's saved state into the setting that holds the
        // entry, saves the settings and reconciles the routes
        // (SAUVerwaltung::zustandEintragen finds and changes the entry).
        std::function<void(const SUUID& eintrag, const std::vector<std::uint8_t>& zustand)> zustandZurueck;
        // Shows a transient hint to the user.
        std::function<void(const std::string& text)> meldeHinweis;
        // The name of a running program by its id; none when it is not running.
        std::function<std::optional<std::string>(const std::string& programm)> programmName;
    };

    // Once at start-up: the LV2 host and its registry, the effect factory's
    // hook for plug-in entries, the state write-back, and saving every
    // plug-in's state when the program quits.
    static void einrichten(Anbindung anbindung);
    // The same on a given registry (tests, other hosts).
    static void einrichten(SAUVerwaltung& verwaltung, Anbindung anbindung);

    // Opens the editor of a plug-in entry of program `programm`, or brings its
    // open editor to the front.
    static void zeigen(const std::string& programm, const SEffektEinstellung& fx);
    // The entry is being removed: closes its editor (saving the state) and
    // releases all its plug-in instances.
    static void schliessen(const SUUID& eintrag);

    // The open editor window of an entry, if any.
    static QWidget* fenster(const SUUID& eintrag);
    // Delay between the last control move and the state write-back, in ms.
    static inline int sicherungsVerzoegerungMs = 1000;

    static constexpr const char* hinweisFehlt =
        "Das Zusatzmodul ist auf diesem Rechner nicht mehr vorhanden.";
};
