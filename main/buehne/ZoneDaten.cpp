/*
 * Works out which zones exist, which programs belong to each and which one to show. zonenListe
 * runs in three passes: it fixes the ids in display order, sorts the programs into buckets by id,
 * then builds one zone per id and attaches its bucket. A bucket is picked up only if its key is
 * among the ids, so the second pass depends on the first.
 */
#include "main/buehne/ZoneDaten.h"

#include <algorithm>
#include <map>

std::string ZoneDaten::symbolName() const {
    if (symbol) return *symbol;
    if (geraet) return geraet->symbol();
    return "speaker.wave.2";
}

std::string ZoneDaten::name() const {
    if (titel) return *titel;
    if (geraet) return geraet->name;
    return "—";
}

std::optional<std::string> ZoneDaten::ausgabeFuerAblage() const {
    if (istStandard) return std::nullopt;
    return id;
}

std::vector<ZoneDaten> zonenListe(const ZonenEingabe& e) {
    const std::string& s = e.standardAusgang;
    auto gespeichert = [&](const SProgramm& p) -> std::optional<std::string> {
        return e.ausgabe ? e.ausgabe(p.id) : std::nullopt;
    };

    std::vector<std::string> ids{s};
    for (const auto& g : e.ausgaenge) {
        // The default output already leads the list, so a second zone for it is avoided here.
        if (g.uid == s) continue;
        if (g.art == "Virtuell") {
            const bool benutzt = std::any_of(e.sichtbar.begin(), e.sichtbar.end(), [&](const SProgramm& p) {
                const auto a = gespeichert(p);
                return a && *a == g.uid;
            });
            if (!benutzt) continue;
        }
        ids.push_back(g.uid);
    }
    for (const auto& g : e.gruppen)
        ids.push_back(g.kennung());

    std::map<std::string, std::vector<SProgramm>> verteilt;
    for (const auto& p : e.sichtbar) {
        std::string schluessel = gespeichert(p).value_or(s);
        // A stored output that has no zone falls back to the default, so the program stays
        // visible: with ids {s, "a"} and a stored "b", the key becomes s.
        if (std::find(ids.begin(), ids.end(), schluessel) == ids.end()) schluessel = s;
        verteilt[schluessel].push_back(p);
    }

    std::vector<ZoneDaten> zonen;
    zonen.reserve(ids.size());
    for (const auto& id : ids) {
        ZoneDaten z;
        z.id = id;
        const auto gruppe = std::find_if(e.gruppen.begin(), e.gruppen.end(),
                                         [&](const SGruppe& g) { return g.kennung() == id; });
        if (gruppe != e.gruppen.end()) {
            z.titel = gruppe->name;
            z.symbol = "rectangle.3.group.fill";
            z.gruppeID = gruppe->id;
        } else {
            if (e.geraet) z.geraet = e.geraet(id);
            z.istStandard = id == s;
        }
        if (auto it = verteilt.find(id); it != verteilt.end()) z.programme = it->second;
        zonen.push_back(std::move(z));
    }
    return zonen;
}

// The result points into zonen and is valid only while that vector lives unchanged.
const ZoneDaten* aktuelleZone(const std::vector<ZoneDaten>& zonen,
                              const std::optional<std::string>& gewaehlt) {
    if (gewaehlt)
        for (const auto& z : zonen)
            if (z.id == *gewaehlt) return &z;
    for (const auto& z : zonen)
        if (z.istStandard) return &z;
    return zonen.empty() ? nullptr : &zonen.front();
}
