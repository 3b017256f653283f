#pragma once

#include "main/einstellungen/SRegel.h"
#include "main/einstellungen/SUUID.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The situation one evaluation of the rules looks at.
struct SLage {
    std::set<std::string> laufend; // ids of every running program
    std::set<std::string> spielt;  // ids of the programs that play
    std::set<std::string> geraete; // UIDs of every present device
    int minute = 0;                // local time of day, 0…1439

    bool operator==(const SLage&) const = default;
};

// What the rules engine carries from one evaluation to the next.
struct SRegelZustand {
    struct UUIDKleiner {
        bool operator()(const SUUID& a, const SUUID& b) const { return a.bytes < b.bytes; }
    };
    std::set<SUUID, UUIDKleiner> aktiv;
    std::map<std::string, std::string> gemerkt;
    std::map<std::string, SRegelAktion> angewendet;

    bool operator==(const SRegelZustand&) const = default;
};

// What one evaluation asks to be done.
struct SRegelPlan {
    std::vector<std::string> merken;
    std::vector<SRegelAktion> setzen;
    std::vector<std::string> zurueckstellen;

    bool leer() const { return merken.empty() && setzen.empty() && zurueckstellen.empty(); }
    bool operator==(const SRegelPlan&) const = default;
};

// The pure state machine of the rules. Touches nothing but the state passed in.
struct SRegelMaschine {
    // "hh:mm-hh:mm" as minutes of the day (from, to); none when unreadable or empty.
    static std::optional<std::pair<int, int>> zeitraum(const std::string& text);
    // Whether the minute lies in the window (which may span midnight).
    static bool imZeitraum(const std::string& text, int minute);

    static bool trifft(const SRegel& regel, const SLage& lage);
    static SRegelPlan schritt(const std::vector<SRegel>& regeln, const SLage& lage, SRegelZustand& zustand);
    static void gemerkt(const std::string& schluessel, const std::string& wert, SRegelZustand& zustand);
    static void zurueckgestellt(const std::string& schluessel, SRegelZustand& zustand);

    // One German line that describes the rule; `name` turns a program id or
    // device UID into what the user sees.
    static std::string beschreibung(const SRegel& regel,
                                    const std::function<std::string(const std::string&)>& name);
    // value·100 rounded half away from zero, as a decimal integer (saturated
    // for values out of range, 0 for one that is not a number).
    static std::string prozent(float wert);
};

// Ready-made rules for the rules page.
struct SRegelRezepte {
    struct Besprechung {
        std::string id;
        std::string name;
    };
    static const std::vector<Besprechung>& besprechung();
    static const std::vector<std::string>& musik();

    static std::vector<SRegel> vorschlaege(const std::set<std::string>& installiert);
    static bool schonDa(const SRegel& regel, const std::vector<SRegel>& regeln);
};
