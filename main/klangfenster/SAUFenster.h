#pragma once

#include "main/einstellungen/SEinstellung.h"
#include "main/einstellungen/SUUID.h"
#include "main/klang/SAUVerwaltung.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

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

    // The binding to the controller (VozurOrude, which lives above this
    // layer, hence a template): a saved state goes through the controller's
    // edit of the first program whose setting holds the entry, else of the
    // master setting, and only when the bytes are new; hints go to its
    // hints; window titles name its running programs.
    template <class Steuerung> static Anbindung anbindungFuer(Steuerung& s) {
        Anbindung a;
        a.zustandZurueck = [&s](const SUUID& id, const std::vector<std::uint8_t>& z) {
            // 0: no entry, 1: entry with other bytes, 2: entry already holds them
            auto stand = [&](const SEinstellung& e) {
                for (const auto& fx : e.effekte)
                    if (fx.id == id) return fx.auZustand == z ? 2 : 1;
                return 0;
            };
            auto eintragen = [&](SEinstellung& e) { SAUVerwaltung::zustandEintragen(e, id, z); };
            for (const auto& [programm, e] : s.speicher().programme) {
                if (const int st = stand(e)) {
                    if (st == 1) s.aendere(programm, eintragen);
                    return;
                }
            }
            if (stand(s.speicher().gesamt) == 1) s.aendereGesamt(eintragen);
        };
        a.meldeHinweis = [&s](const std::string& text) { s.meldeHinweis(text); };
        a.programmName = [&s](const std::string& programm) -> std::optional<std::string> {
            for (const auto& p : s.programme())
                if (p.id == programm) return p.name;
            return std::nullopt;
        };
        return a;
    }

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
