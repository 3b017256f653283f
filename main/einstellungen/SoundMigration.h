#pragma once

#include "main/einstellungen/VozurOrudeSpeicher.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Brings the parsed content of an older settings file up to the current
// schema before it is read as a record.
struct SoundMigration {
    static constexpr std::int64_t schema = VozurOrudeSpeicher::aktuellesSchema;

    struct Schritt {
        std::int64_t nach = 0; // schema number the step leads to
        std::string titel;     // shown to the user when it changes their values
        bool aendertNutzerwerte = false;
        std::function<void(nlohmann::json&)> anwenden; // rewrites the settings object in place
    };

    // The program's steps; none yet, so older files are only stamped.
    static const std::vector<Schritt>& schritte();

    struct Ergebnis {
        nlohmann::json neu;
        std::vector<std::string> geaendert; // titles of applied steps that change user values
    };

    // Runs the steps with von < nach ≤ ziel in ascending order of nach (stable)
    // and sets "schema" to ziel. Never fails.
    static Ergebnis migriere(nlohmann::json objekt, std::int64_t von, const std::vector<Schritt>& schritte,
                             std::int64_t ziel);
    static Ergebnis migriere(nlohmann::json objekt, std::int64_t von) {
        return migriere(std::move(objekt), von, schritte(), schema);
    }

    // The schema number a file's object carries: "schema" when it is an
    // integer, else 0.
    static std::int64_t schemaVon(const nlohmann::json& objekt);
};
