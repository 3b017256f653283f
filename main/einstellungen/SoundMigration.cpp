/*
 * Selects the migration steps a settings object still needs, applies them in order and stamps the
 * new schema number.
 */
#include "main/einstellungen/SoundMigration.h"

#include "main/einstellungen/SJson.h"

#include <algorithm>

const std::vector<SoundMigration::Schritt>& SoundMigration::schritte() {
    static const std::vector<Schritt> liste;
    return liste;
}

SoundMigration::Ergebnis SoundMigration::migriere(nlohmann::json objekt, std::int64_t von,
                                                  const std::vector<Schritt>& schritte, std::int64_t ziel) {
    std::vector<const Schritt*> faellig;
    // With von 2 and ziel 5, steps leading to 5, 2, 3 and 6 are reduced to 3 and then 5.
    for (const auto& s : schritte)
        if (von < s.nach && s.nach <= ziel) faellig.push_back(&s);
    std::stable_sort(faellig.begin(), faellig.end(),
                     [](const Schritt* a, const Schritt* b) { return a->nach < b->nach; });
    Ergebnis e;
    for (const Schritt* s : faellig) {
        if (s->anwenden) s->anwenden(objekt);
        if (s->aendertNutzerwerte) e.geaendert.push_back(s->titel);
    }
    // Stamped last, so no step can leave another number behind; content that is not an object goes
    // back unstamped.
    if (objekt.is_object()) objekt["schema"] = ziel;
    e.neu = std::move(objekt);
    return e;
}

std::int64_t SoundMigration::schemaVon(const nlohmann::json& objekt) {
    if (!objekt.is_object()) return 0;
    auto it = objekt.find("schema");
    if (it == objekt.end()) return 0;
    // 3.0 counts as 3, while 2.5 or a text counts as 0.
    return SJson::ganzzahl(*it).value_or(0);
}
