/*
 * Turns the audio system's process list into the list of programs shown to the user, and tells
 * whether another process is recording a call. programme gives each process a key, taken from the
 * workplace, its own id or a running parent program, and collects processes with the same key
 * under one entry. Services are removed and the rest sorted only after this grouping.
 */
#include "main/steuerung/SoundProzesse.h"

#include "main/steuerung/SArbeitsplatz.h"
#include "main/steuerung/SSchutz.h"
#include "plattform/audio/AudioSystem.h"

#include <algorithm>
#include <cctype>
#include <map>

std::vector<SProzess> SoundProzesse::alleProzesse(const AudioSystem& audio) {
    std::vector<SProzess> liste;
    for (auto& a : audio.prozesse())
        liste.push_back({a.objekt, a.pid, a.programmId, a.spielt, a.nimmtAuf, a.ausgabeGeraete, a.eigenesZiel,
                         a.anrufRolle});
    return liste;
}

namespace {

std::string klein(const std::string& s) {
    std::string k = s;
    std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return k;
}

bool istDienst(const std::string& id) {
    // These ids must match exactly; the prefix test below covers a whole family.
    static const std::vector<std::string> genau{"com.apple.coreaudiod",
                                                "com.rogueamoeba.arkaudiod",
                                                "pipewire",
                                                "pipewire-pulse",
                                                "wireplumber",
                                                "pulseaudio"};
    return id.starts_with("com.apple.audio.") || std::find(genau.begin(), genau.end(), id) != genau.end();
}

} // namespace

std::vector<SProgramm> SoundProzesse::programme(const std::vector<SProzess>& prozesse,
                                                const SArbeitsplatz& platz, std::int32_t eigenePid) {
    std::vector<SArbeitsplatz::Laufend> kandidaten;
    for (auto& l : platz.laufende())
        if (!l.id.empty()) kandidaten.push_back(l);

    struct Eintrag {
        std::string name;
        std::vector<SProzess> prozesse;
    };
    std::map<std::string, Eintrag> eintraege;
    std::vector<std::string> reihenfolge;

    for (const auto& p : prozesse) {
        if (p.pid == eigenePid) continue;
        std::string schluessel, name;
        const auto a = p.pid != 0 ? platz.fuerPid(p.pid) : std::nullopt;
        // A workplace entry marked verboten is used only if the process has an id of its own;
        // otherwise the process falls through to the naming by pid below.
        if (a && !a->id.empty() && (a->art != SArbeitsplatz::Art::verboten || !p.bundle.empty())) {
            schluessel = a->id;
            name = a->name.empty() ? a->id : a->name;
        } else {
            schluessel = p.bundle;
        }
        // The parent program: the running program whose id is the process's id
        // or a dotted beginning of it; the longest such id wins.
        const SArbeitsplatz::Laufend* eltern = nullptr;
        if (!p.bundle.empty()) {
            for (const auto& k : kandidaten) {
                // The added dot keeps the match on whole parts: "com.foo" is parent of
                // "com.foo.helper" but not of "com.foobar".
                const bool passt = p.bundle == k.id || p.bundle.starts_with(k.id + ".");
                if (passt && (!eltern || k.id.size() > eltern->id.size())) eltern = &k;
            }
        }
        // A parent found by id overrules the answer for the pid, so helpers are listed under their
        // main program.
        if (eltern) {
            schluessel = eltern->id;
            name = eltern->name.empty() ? schluessel : eltern->name;
        }
        if (schluessel.empty()) {
            // The pid in the key keeps unidentified processes apart instead of merging them under
            // one empty key.
            schluessel = "pid." + std::to_string(p.pid);
            name = a && !a->name.empty() ? a->name : "Prozess " + std::to_string(p.pid);
        }
        if (name.empty()) {
            name = schluessel;
            std::size_t ende = schluessel.size();
            // Takes the last non-empty part of the id, searching from the end: "org.foo.Player."
            // first yields an empty part after the final dot, then "Player". An id made only of
            // dots keeps the full key as its name.
            while (ende > 0) {
                const std::size_t punkt = schluessel.rfind('.', ende - 1);
                const std::size_t anfang = punkt == std::string::npos ? 0 : punkt + 1;
                if (ende > anfang) {
                    name = schluessel.substr(anfang, ende - anfang);
                    break;
                }
                if (punkt == std::string::npos) break;
                ende = punkt;
            }
        }
        auto it = eintraege.find(schluessel);
        if (it == eintraege.end()) {
            // The first process of a program fixes the entry's name; later ones only join it.
            // reihenfolge remembers the order of arrival, which the map, sorted by key, would
            // lose.
            it = eintraege.emplace(schluessel, Eintrag{name, {}}).first;
            reihenfolge.push_back(schluessel);
        }
        it->second.prozesse.push_back(p);
    }

    std::vector<SProgramm> liste;
    for (const auto& id : reihenfolge) {
        // Tests the group's key rather than each process id, so helpers gathered under a service
        // disappear with it.
        if (istDienst(id)) continue;
        auto& e = eintraege[id];
        liste.push_back({id, e.name, std::move(e.prozesse), std::nullopt, std::nullopt});
    }
    // Playing programs come first, then names without regard to ASCII case. The stable sort leaves
    // equal names in order of arrival.
    std::stable_sort(liste.begin(), liste.end(), [](const SProgramm& a, const SProgramm& b) {
        const bool sa = a.spielt(), sb = b.spielt();
        if (sa != sb) return sa;
        return klein(a.name) < klein(b.name);
    });
    return liste;
}

bool SoundProzesse::anrufAufnahme(const std::vector<SProzess>& prozesse, std::int32_t eigenePid) {
    return std::any_of(prozesse.begin(), prozesse.end(), [&](const SProzess& p) {
        // The program's own recording is excluded by pid, so it cannot be taken for a call.
        return p.nimmtAuf && p.pid != eigenePid && SSchutz::zaehltAlsAnruf(p.bundle, p.anrufRolle);
    });
}
