#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The program's command-line switches: the usage text and the check that
// every argument is one the program knows. Plain logic, main thread.
class SoundSchalter {
public:
    // What follows a switch on the command line.
    enum class Wert { keiner, einer, rest };
    struct Eintrag {
        std::string_view schalter; // "--auslagern=" matches as a prefix
        std::string_view wert;     // the value's placeholder, empty when none
        Wert art;
        std::string_view text; // German; shown through T
        bool nurVorfuehrung;   // acts only in showcase mode
    };
    static const std::vector<Eintrag>& alle();

    enum class Urteil { starten, hilfe, unbekannt };
    struct Pruefung {
        Urteil urteil = Urteil::starten;
        std::string argument; // the first argument the program does not know
    };
    // `argumente` without the program name, after Qt took its own options.
    // "kalvero:" URLs are always accepted.
    static Pruefung pruefen(const std::vector<std::string>& argumente);
    // Whether the raw arguments ask for the usage, before anything starts.
    static bool hilfeGefragt(const std::vector<std::string>& argumente);

    // What a later start hands to the running copy: the windows its
    // switches open, by the names "haupt", "einstellungen", "ueber",
    // "kaffee", "update" and "klangbild" in order; none when a switch makes
    // it a run of its own (self-tests, probes, showcase content). URLs are
    // passed over.
    static std::optional<std::vector<std::string>>
    fensterFuerLaufende(const std::vector<std::string>& argumente);

    // One line per switch, in the interface language.
    static std::string hilfe();
    // The line that says what is wrong with the arguments.
    static std::string fehler(const Pruefung& p);
};
