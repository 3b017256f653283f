/*
 * Turns the settings record into JSON text and back, repairs its numbers and lists the content it
 * keeps for newer versions. Reading is all or nothing: the helpers throw Lesefehler and ausJson()
 * turns that into nullopt, except that an unreadable rule is set aside instead. Writing goes
 * through alsJson(), with the profiles either built in or spliced in as ready text. The profiles
 * live in a shared list that aendern() makes private before a change.
 */
#include "main/einstellungen/VozurOrudeSpeicher.h"

#include "main/einstellungen/SJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>

using nlohmann::json;
using SJson::Lesefehler;

namespace {

json einstellungenAlsJson(const std::map<std::string, SEinstellung>& programme) {
    json o = json::object();
    for (const auto& [id, s] : programme)
        o[id] = s.alsJson();
    return o;
}

// One unreadable entry throws and so fails the whole record, instead of silently losing that
// program's settings at the next save. The message names the id concerned.
std::map<std::string, SEinstellung> liesEinstellungen(const json& wert) {
    if (!wert.is_object()) throw Lesefehler("programme");
    std::map<std::string, SEinstellung> m;
    for (const auto& [id, s] : wert.items()) {
        auto gelesen = SEinstellung::ausJson(s);
        if (!gelesen) throw Lesefehler("Einstellung von " + id);
        m.emplace(id, std::move(*gelesen));
    }
    return m;
}

std::vector<std::string> liesTextListe(const json& wert) {
    if (!wert.is_array()) throw Lesefehler("Liste");
    std::vector<std::string> l;
    for (const auto& e : wert)
        l.push_back(SJson::text(e, "Listeneintrag"));
    return l;
}

std::map<std::string, std::string> liesTextTabelle(const json& wert) {
    if (!wert.is_object()) throw Lesefehler("Tabelle");
    std::map<std::string, std::string> m;
    for (const auto& [k, v] : wert.items())
        m.emplace(k, SJson::text(v, "Tabellenwert"));
    return m;
}

bool liesFlag(const json& wert) {
    if (!wert.is_boolean()) throw Lesefehler("Schalter");
    return wert.get<bool>();
}

std::int64_t liesGanzzahl(const json& wert) {
    const auto n = SJson::ganzzahl(wert);
    if (!n) throw Lesefehler("Ganzzahl");
    return *n;
}

// Unlike the top-level keys, all three keys are required here, and the id must parse as a UUID.
// One bad profile therefore fails the whole record.
VozurOrudeProfil liesProfil(const json& wert) {
    if (!wert.is_object()) throw Lesefehler("Profil");
    auto id = wert.find("id");
    auto name = wert.find("name");
    auto programme = wert.find("programme");
    if (id == wert.end() || name == wert.end() || programme == wert.end()) throw Lesefehler("Profil");
    VozurOrudeProfil p;
    const auto uuid = SUUID::ausText(SJson::text(*id, "Profil-id"));
    if (!uuid) throw Lesefehler("Profil-id");
    p.id = *uuid;
    p.name = SJson::text(*name, "Profilname");
    p.programme = liesEinstellungen(*programme);
    // This list must name each key read above; whatever is not in it counts as foreign and is
    // written back by profileAlsJson().
    p.fremd.merkeSchluessel(wert, {"id", "name", "programme"});
    return p;
}

json profileAlsJson(const std::vector<VozurOrudeProfil>& profile) {
    json liste = json::array();
    for (const auto& p : profile) {
        json profil{{"id", p.id.text()}, {"name", p.name}, {"programme", einstellungenAlsJson(p.programme)}};
        p.fremd.ergaenze(profil);
        liste.push_back(std::move(profil));
    }
    return liste;
}

// Builds dotted paths for the log, such as "gesamt.effekte." followed by the effect's id, so an
// entry can be found in the file.
void einstellungBeschreiben(const std::string& ort, const SEinstellung& s, std::vector<std::string>& aus) {
    s.fremd.beschreibe(ort, "effekte", aus);
    for (const auto& e : s.effekte)
        e.fremd.beschreibe(ort + ".effekte." + e.id.text(), "", aus);
}

void einstellungenBeschreiben(const std::string& ort, const std::map<std::string, SEinstellung>& programme,
                              std::vector<std::string>& aus) {
    for (const auto& [id, s] : programme)
        einstellungBeschreiben(ort + "." + id, s, aus);
}

// Without the replace handler dump() throws on invalid UTF-8, which would make saving fail over
// one odd name. The indent of -1 keeps everything on one line.
std::string text(const json& wert) {
    return wert.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace

std::string VozurOrudeSpeicher::alsText() const {
    return text(alsJson());
}

std::string VozurOrudeSpeicher::profileAlsText(const VozurOrudeProfile& profile) {
    return text(profileAlsJson(profile.liste()));
}

// The given text goes in unchecked, so it must be complete JSON made by profileAlsText() from the
// same profiles. With "[]" the output contains "profile":[] at that key's place.
std::string VozurOrudeSpeicher::alsText(std::string_view profileText) const {
    // The top-level object written key by key in the order dump() uses, the
    // profiles' value spliced in as it is.
    const json o = alsJson(false);
    std::string t = "{";
    for (const auto& [schluessel, wert] : o.items()) {
        // The text starts as a lone brace, so a size above 1 means that a key has already been
        // written and a comma is due.
        if (t.size() > 1) t += ',';
        t += text(json(schluessel));
        t += ':';
        if (schluessel == "profile")
            t += profileText;
        else
            t += text(wert);
    }
    t += '}';
    return t;
}

// An empty list is stored as no pointer at all, so two records without profiles count as sharing
// and need no allocation.
VozurOrudeProfile::VozurOrudeProfile(Liste liste)
    : liste_(liste.empty() ? nullptr : std::make_shared<Liste>(std::move(liste))) {}

const VozurOrudeProfile::Liste& VozurOrudeProfile::liste() const {
    // A single static list stands in for the missing one. begin() and end() each call liste(), and
    // their iterators only form a range because both calls return the same object.
    static const Liste leer;
    return liste_ ? *liste_ : leer;
}

// The returned reference may be used only until this object is copied next. After that the list is
// shared again, and a write through an old reference would change the copy too.
VozurOrudeProfile::Liste& VozurOrudeProfile::aendern() {
    // Another copy holding the list (the writer's, perhaps on its thread)
    // only ever lets go of it meanwhile, so a count of one stays one.
    if (!liste_)
        liste_ = std::make_shared<Liste>();
    else if (liste_.use_count() > 1)
        liste_ = std::make_shared<Liste>(*liste_);
    else
        std::atomic_thread_fence(std::memory_order_acquire); // after the other copy's last read
    return *liste_;
}

void VozurOrudeSpeicher::bereinige() {
    for (auto& [id, s] : programme)
        s.bereinige();
    // Repairs inside the profiles only where one is needed, so a shared list
    // stays shared.
    const auto repariert = [](const VozurOrudeProfil& p) {
        return std::any_of(p.programme.begin(), p.programme.end(), [](const auto& eintrag) {
            return !(eintrag.second.bereinigt() == eintrag.second);
        });
    };
    // The test reads through the const iterators and so leaves sharing alone. aendern() is
    // evaluated once, before the loop, so at most one copy of the list is made.
    if (std::any_of(profile.begin(), profile.end(), repariert))
        for (auto& p : profile.aendern())
            for (auto& [id, s] : p.programme)
                s.bereinige();
    gesamt.bereinige();
    // Finiteness is tested before clamping because a NaN passes through clamp unchanged. So 1.7
    // becomes 1.0, while infinity becomes 0.0 and not 1.0.
    for (auto& r : regeln)
        for (auto& a : r.aktionen)
            a.wert = std::isfinite(a.wert) ? std::clamp(a.wert, 0.0f, 1.0f) : 0.0f;
    lautStufe = std::clamp<std::int64_t>(lautStufe, 0, 2);
    if (!std::isfinite(lautSeit)) lautSeit = 0.0;
}

json VozurOrudeSpeicher::alsJson() const {
    return alsJson(true);
}

// Passing false saves building the profiles but leaves the key in the object with null, so
// alsText() still meets it in its proper place.
json VozurOrudeSpeicher::alsJson(bool mitProfilen) const {
    json profilListe = mitProfilen ? profileAlsJson(profile.liste()) : json(nullptr);
    json gruppenListe = json::array();
    for (const auto& g : gruppen)
        gruppenListe.push_back(g.alsJson());
    json regelListe = json::array();
    for (const auto& r : regeln)
        regelListe.push_back(r.alsJson());

    json j = json::object();
    j["programme"] = einstellungenAlsJson(programme);
    j["favoriten"] = favoriten;
    j["pfade"] = pfade;
    j["profile"] = std::move(profilListe);
    j["alleZeigen"] = alleZeigen;
    j["autoUmschalten"] = autoUmschalten;
    j["autoMikrofon"] = autoMikrofon;
    j["autoGeraete"] = autoGeraete;
    j["gruppen"] = std::move(gruppenListe);
    j["schema"] = schema;
    j["gesamtAnpassen"] = gesamtAnpassen;
    j["gesamtAn"] = gesamtAn;
    j["gesamt"] = gesamt.alsJson();
    j["regeln"] = std::move(regelListe);
    // Range and finiteness are enforced again because this method is const and may run on a record
    // that has not been through bereinige(). A NaN time would otherwise be written as null.
    j["lautStufe"] = std::clamp<std::int64_t>(lautStufe, 0, 2);
    j["lautSeit"] = std::isfinite(lautSeit) ? lautSeit : 0.0;
    j["regelMerker"] = regelMerker;
    // Rules set aside by ausJson() rejoin the array here, which must come after the readable rules
    // have been moved into it.
    fremd.einfuegen(j["regeln"]);
    fremd.ergaenze(j);
    return j;
}

// Indices count entries in memory. If the second of three rules in the file was unreadable, the
// third one is reported as regeln[1].
std::vector<std::string> VozurOrudeSpeicher::fremdes() const {
    std::vector<std::string> aus;
    fremd.beschreibe("", "regeln", aus);
    einstellungenBeschreiben("programme", programme, aus);
    for (std::size_t i = 0; i < profile.size(); ++i) {
        const std::string ort = "profile[" + std::to_string(i) + "]";
        profile[i].fremd.beschreibe(ort, "", aus);
        einstellungenBeschreiben(ort + ".programme", profile[i].programme, aus);
    }
    for (std::size_t i = 0; i < gruppen.size(); ++i)
        gruppen[i].fremd.beschreibe("gruppen[" + std::to_string(i) + "]", "", aus);
    einstellungBeschreiben("gesamt", gesamt, aus);
    for (std::size_t i = 0; i < regeln.size(); ++i) {
        const std::string ort = "regeln[" + std::to_string(i) + "]";
        regeln[i].fremd.beschreibe(ort, "aktionen", aus);
        regeln[i].ausloeser.fremd.beschreibe(ort + ".ausloeser", "", aus);
        for (std::size_t k = 0; k < regeln[i].aktionen.size(); ++k)
            regeln[i].aktionen[k].fremd.beschreibe(ort + ".aktionen[" + std::to_string(k) + "]", "", aus);
    }
    return aus;
}

// Only Lesefehler becomes nullopt; other exceptions, such as a failed allocation, pass through to
// the caller.
std::optional<VozurOrudeSpeicher> VozurOrudeSpeicher::ausJson(const json& wert) {
    if (!wert.is_object()) return std::nullopt;
    try {
        VozurOrudeSpeicher s;
        s.schema = 0; // a file without "schema" predates it
        // Calls the reader only when the key has a value. Otherwise the field keeps its default,
        // so autoUmschalten stays true when absent.
        auto mit = [&wert](const char* schluessel, auto lesen) {
            if (const auto* v = SJson::mitglied(wert, schluessel)) lesen(*v);
        };
        mit("programme", [&](const json& v) { s.programme = liesEinstellungen(v); });
        mit("favoriten", [&](const json& v) { s.favoriten = liesTextListe(v); });
        mit("pfade", [&](const json& v) { s.pfade = liesTextTabelle(v); });
        mit("profile", [&](const json& v) {
            if (!v.is_array()) throw Lesefehler("profile");
            for (const auto& p : v)
                s.profile.push_back(liesProfil(p));
        });
        mit("alleZeigen", [&](const json& v) { s.alleZeigen = liesFlag(v); });
        mit("autoUmschalten", [&](const json& v) { s.autoUmschalten = liesFlag(v); });
        mit("autoMikrofon", [&](const json& v) { s.autoMikrofon = liesFlag(v); });
        mit("autoGeraete", [&](const json& v) {
            if (!v.is_object()) throw Lesefehler("autoGeraete");
            for (const auto& [k, b] : v.items())
                s.autoGeraete.emplace(k, liesFlag(b));
        });
        mit("gruppen", [&](const json& v) {
            if (!v.is_array()) throw Lesefehler("gruppen");
            for (const auto& g : v) {
                auto gruppe = SGruppe::ausJson(g);
                if (!gruppe) throw Lesefehler("Gruppe");
                s.gruppen.push_back(std::move(*gruppe));
            }
        });
        mit("schema", [&](const json& v) { s.schema = liesGanzzahl(v); });
        mit("gesamtAnpassen", [&](const json& v) { s.gesamtAnpassen = liesFlag(v); });
        mit("gesamtAn", [&](const json& v) { s.gesamtAn = liesFlag(v); });
        mit("gesamt", [&](const json& v) {
            auto g = SEinstellung::ausJson(v);
            if (!g) throw Lesefehler("gesamt");
            s.gesamt = std::move(*g);
        });
        mit("regeln", [&](const json& v) {
            if (!v.is_array()) throw Lesefehler("regeln");
            // A rule this version cannot read (a newer one's trigger, perhaps)
            // stays in the file and does nothing here.
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (auto regel = SRegel::ausJson(v[i]))
                    s.regeln.push_back(std::move(*regel));
                else
                    s.fremd.merkeEintrag(i, v[i]);
            }
        });
        // A number out of range is pulled in, 9 becoming 2, whereas a value that is no integer
        // fails the record.
        mit("lautStufe",
            [&](const json& v) { s.lautStufe = std::clamp<std::int64_t>(liesGanzzahl(v), 0, 2); });
        mit("lautSeit", [&](const json& v) {
            const auto d = SJson::doppelzahl(v);
            if (!d) throw Lesefehler("lautSeit");
            s.lautSeit = *d;
        });
        mit("regelMerker", [&](const json& v) { s.regelMerker = liesTextTabelle(v); });
        // This list must match the keys alsJson() writes. A field added there but not here would
        // also be treated as foreign when read.
        s.fremd.merkeSchluessel(wert,
                                {"programme", "favoriten", "pfade", "profile", "alleZeigen", "autoUmschalten",
                                 "autoMikrofon", "autoGeraete", "gruppen", "schema", "gesamtAnpassen",
                                 "gesamtAn", "gesamt", "regeln", "lautStufe", "lautSeit", "regelMerker"});
        // Runs after all fields are filled, so a caller receives a record whose numbers are
        // already in range.
        s.bereinige();
        return s;
    } catch (const Lesefehler&) {
        return std::nullopt;
    }
}
