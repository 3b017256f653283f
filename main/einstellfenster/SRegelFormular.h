#pragma once

#include "main/einstellungen/SRegel.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The rule under construction in the rules page's "Neue Regel" card, and the
// lists and names that card shows. Plain C++: the card's controls read and
// write these fields, and nothing is stored before anlegen().
struct SRegelFormular {
    using Namen = std::function<std::string(const std::string&)>;
    // (identifier, name) in display order.
    using Wahl = std::vector<std::pair<std::string, std::string>>;

    SAusloeser::Art art = SAusloeser::Art::programmLaeuft;
    std::string ziel; // program id or device UID; empty: nothing chosen
    std::string zeitVon = "22:00";
    std::string zeitBis = "06:30";
    std::vector<SRegelAktion> aktionen;
    bool zurueck = true;

    // A change of kind clears the chosen target; the time texts stay.
    void setzeArt(SAusloeser::Art neu);
    // Appends an action with the kind's starting target and value.
    void aktionHinzufuegen(SRegelAktion::Art a);
    static SRegelAktion neueAktion(SRegelAktion::Art a);
    // Out-of-range positions change nothing.
    void aktionEntfernen(std::size_t i);
    void setzeAktionsZiel(std::size_t i, std::string ziel);
    // The sliders: a volume cap never goes below 0.1, a program volume is kept
    // as given.
    void setzeWert(std::size_t i, double wert);
    void setzeStumm(std::size_t i, bool stumm);

    // "von-bis" (each trimmed of spaces and tabs) for the time kind, else the target.
    std::string zielText() const;
    bool gueltig() const;
    // The finished rule, named by its description, and the form reset
    // (target, actions, restore box; kind and times stay). None while invalid.
    std::optional<SRegel> anlegen(const Namen& name);

    // "30 %": value·100 rounded half away from zero.
    static std::string prozentText(float wert);

    // The programs the pickers offer: the sounding ones, then those with
    // stored settings, then the favourites, each once, sorted by lower-cased
    // name (equal names keep their order).
    static Wahl programmWahl(const std::vector<std::string>& laufend,
                             const std::vector<std::string>& gespeichert,
                             const std::vector<std::string>& favoriten, const Namen& name);

    // A program's display name: its name while it sounds, else what the
    // desktop calls it (every ".app" removed), else the last dot-separated
    // piece of the identifier (the identifier itself when there is none).
    static std::string programmName(const std::string& id, const std::optional<std::string>& laufenderName,
                                    const std::optional<std::string>& anzeigeName);

    // Lower case for sorting names: ASCII and the Latin-1 letters of UTF-8.
    static std::string klein(const std::string& text);
};
