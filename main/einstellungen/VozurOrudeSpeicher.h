#pragma once

#include "main/einstellungen/SEinstellung.h"
#include "main/einstellungen/SGruppe.h"
#include "main/einstellungen/SRegel.h"
#include "main/einstellungen/SUUID.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The persisted state of the controller: the content of "einstellungen.json".
// Declared here, below the controller, so that loading, saving, backups and
// migration need nothing above them; the controller takes these two as its
// nested Speicher and Profil (using Speicher = VozurOrudeSpeicher).

// A named copy of all per-program settings.
struct VozurOrudeProfil {
    SUUID id;
    std::string name;
    std::map<std::string, SEinstellung> programme;

    bool operator==(const VozurOrudeProfil&) const = default;
};

struct VozurOrudeSpeicher {
    // Current schema number of the file's content.
    static constexpr std::int64_t aktuellesSchema = 1;

    std::map<std::string, SEinstellung> programme;
    std::vector<std::string> favoriten;
    std::map<std::string, std::string> pfade;
    std::vector<VozurOrudeProfil> profile;
    bool alleZeigen = false;
    bool autoUmschalten = true;
    bool autoMikrofon = false;
    std::map<std::string, bool> autoGeraete;
    std::vector<SGruppe> gruppen;
    std::int64_t schema = aktuellesSchema;
    bool gesamtAnpassen = true;
    bool gesamtAn = false;
    SEinstellung gesamt;
    std::vector<SRegel> regeln;
    std::int64_t lautStufe = 0; // 0…2
    double lautSeit = 0.0;      // seconds since 1970; 0 at level 0
    std::map<std::string, std::string> regelMerker;

    // Every number into its range, non-finite ones to their default, in every
    // setting, profile and rule. The controller calls it when it stores an
    // edit; the writer applies it to what it writes.
    void bereinige();

    // All 17 keys, sanitised; never fails.
    nlohmann::json alsJson() const;
    // Every key optional (missing or null: the value of an absent key, which
    // for "schema" is 0); a present value of the wrong form, or a failing
    // profile, group or rule, fails the whole record. Settings inside are
    // repaired as they are read.
    static std::optional<VozurOrudeSpeicher> ausJson(const nlohmann::json& wert);
};
