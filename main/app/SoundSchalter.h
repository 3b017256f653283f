#pragma once

#include <filesystem>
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
        std::string_view wert;     // the value's placeholder, empty when none; shown through T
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

    // What a later start does while a copy of the program runs.
    struct Uebergabe {
        enum class Art {
            // The running copy shows `fenster` (none: the start brings only
            // URLs or nothing at all).
            zeigen,
            // A tool of its own (the audio-path self-test) that runs as a
            // process of its own, beside the running copy.
            eigenerLauf,
            // `schalter` acts only in a start that becomes the running copy
            // (probes, the pad and DJ self-tests, audition files): the later
            // start says so and ends.
            nurBeimStart,
        };
        Art art = Art::zeigen;
        // The running copy's names for what to show, in the order a first
        // start opens them (the last one ends in front): "klangbild",
        // "haupt", "panel:<switch>" (the main window, then that panel
        // section's switch), "auslagern:<card>", "ueber",
        // "einstellungen[:<page>]", "kaffee", "update", "djplayer",
        // "mischpultdateien", "mischpult".
        std::vector<std::string> fenster;
        std::string schalter;
        bool operator==(const Uebergabe&) const = default;
    };
    static Uebergabe fuerLaufende(const std::vector<std::string>& argumente);
    // The switch a name of `fenster` comes from ("auslagern:player" →
    // "--auslagern=player").
    static std::string schalterFuer(std::string_view fenster);
    // Whether the running copy shows a name only in showcase mode.
    static bool nurVorfuehrung(std::string_view fenster);

    // The report file a self-test or probe writes, none for other switches.
    static std::optional<std::filesystem::path> bericht(std::string_view schalter);

    // One line per switch, in the interface language, with the report a
    // switch writes.
    static std::string hilfe();
    // The line that says what is wrong with the arguments.
    static std::string fehler(const Pruefung& p);
};
