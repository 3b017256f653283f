/*
 * Converts sound settings and their effect entries to JSON and back, and brings their values into
 * range. The two readers differ in strictness: an effect entry with a missing or mistyped required
 * member is refused whole, while a setting keeps the default for that member. Refused entries and
 * unknown keys are handed to fremd, which takes part again when the setting is written. Limits
 * apply at both ends, on reading through bereinige() and on writing through bereinigt().
 */
#include "main/einstellungen/SEinstellung.h"

#include "main/einstellungen/SBase64.h"
#include "main/einstellungen/SJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace {

float begrenze(float wert, float unten, float oben, float ersatz) {
    if (!std::isfinite(wert)) return ersatz;
    return std::clamp(wert, unten, oben);
}

} // namespace

// ---------------------------------------------------------------- entry

SEffektEinstellung::SEffektEinstellung(SEffektArt art)
    : id(SUUID::neu()), art(art), an(!SEffektArten::startetAus(art)) {
    const auto standard = SEffektArten::standard(art);
    p.assign(standard.begin(), standard.end());
}

bool SEffektEinstellung::istDJPad() const {
    // An entry without auName is not a DJ pad; otherwise only the prefix djMarke counts.
    return auName && auName->starts_with(djMarke);
}

void SEffektEinstellung::bereinige() {
    for (float& wert : p)
        wert = begrenze(wert, 0.0f, 1.0f, 0.0f);
}

nlohmann::json SEffektEinstellung::alsJson() const {
    nlohmann::json parameter = nlohmann::json::array();
    // Limited here as well, because an entry can be written without bereinige() having run, and
    // JSON has no number for NaN.
    for (float wert : p)
        parameter.push_back(SJson::zahl(begrenze(wert, 0.0f, 1.0f, 0.0f)));
    nlohmann::json j{
        {"id", id.text()},
        {"art", SEffektArten::rawValue(art)},
        {"an", an},
        {"p", std::move(parameter)},
    };
    // Unset optional members are left out rather than written as null.
    if (auKennung) j["auKennung"] = *auKennung;
    if (auName) j["auName"] = *auName;
    if (auZustand) j["auZustand"] = SBase64::kodiere(*auZustand);
    fremd.ergaenze(j);
    return j;
}

std::optional<SEffektEinstellung> SEffektEinstellung::ausJson(const nlohmann::json& wert) {
    if (!wert.is_object()) return std::nullopt;
    const auto* id = SJson::mitglied(wert, "id");
    const auto* art = SJson::mitglied(wert, "art");
    const auto* an = SJson::mitglied(wert, "an");
    const auto* p = SJson::mitglied(wert, "p");
    if (!id || !art || !an || !p) return std::nullopt;
    if (!id->is_string() || !art->is_string() || !an->is_boolean() || !p->is_array()) return std::nullopt;

    const auto uuid = SUUID::ausText(id->get<std::string>());
    const auto kind = SEffektArten::ausRawValue(art->get<std::string>());
    if (!uuid || !kind) return std::nullopt;

    SEffektEinstellung e(*kind);
    e.id = *uuid;
    e.an = an->get<bool>();
    // Drops the defaults set by the constructor. The stored list decides the length, so [0.2, 0.7]
    // leaves two parameters and p cannot be assumed to hold four.
    e.p.clear();
    for (const auto& zahl : *p) {
        const auto f = SJson::gleitzahl(zahl);
        if (!f) return std::nullopt;
        e.p.push_back(*f);
    }
    // These texts may be missing, but one of the wrong type refuses the entry.
    for (auto [schluessel, ziel] : {std::pair{"auKennung", &e.auKennung}, std::pair{"auName", &e.auName}}) {
        if (const auto* t = SJson::mitglied(wert, schluessel)) {
            if (!t->is_string()) return std::nullopt;
            *ziel = t->get<std::string>();
        }
    }
    if (const auto* z = SJson::mitglied(wert, "auZustand")) {
        if (!z->is_string()) return std::nullopt;
        e.auZustand = SBase64::dekodiere(z->get<std::string>());
        // Without this check, undecodable text would pass as an entry without state, and the next
        // save would lose it.
        if (!e.auZustand) return std::nullopt;
    }
    e.fremd.merkeSchluessel(wert, {"id", "art", "an", "p", "auKennung", "auName", "auZustand"});
    // The parameters are still unlimited at this point; SEinstellung::ausJson limits them at its
    // end.
    return e;
}

// ---------------------------------------------------------------- setting

bool SEinstellung::istStandard() const {
    // The comparisons are exact, so a volume of 0.999 is not standard. Band values do not count
    // while eqAn is false.
    if (!(lautstaerke == 1.0f) || verstaerkung != 1 || stumm || ausgabeUID || eqAn) return false;
    if (!(bass == 0.0f) || !(hoehen == 0.0f) || !(balance == 0.0f)) return false;
    // A switched-off echo leaves the setting standard; a switched-off schleife or DJ pad entry
    // does not.
    return std::none_of(effekte.begin(), effekte.end(), [](const SEffektEinstellung& e) {
        return e.an || SEffektArten::startetAus(e.art) || e.istDJPad();
    });
}

bool SEinstellung::nurGeraetGewaehlt() const {
    SEinstellung ohneZiel = *this;
    // Clearing the device on a copy leaves the other members to decide, so the answer is also true
    // when no device was chosen.
    ohneZiel.ausgabeUID.reset();
    return ohneZiel.istStandard();
}

void SEinstellung::bereinige() {
    lautstaerke = begrenze(lautstaerke, 0.0f, 1.0f, 1.0f);
    // A factor of 0 becomes 1, and 20 becomes 8.
    verstaerkung = std::clamp<std::int64_t>(verstaerkung, 1, 8);
    for (float& g : eq)
        g = begrenze(g, -24.0f, 24.0f, 0.0f);
    bass = begrenze(bass, -24.0f, 24.0f, 0.0f);
    hoehen = begrenze(hoehen, -24.0f, 24.0f, 0.0f);
    balance = begrenze(balance, -1.0f, 1.0f, 0.0f);
    for (auto& e : effekte)
        e.bereinige();
}

nlohmann::json SEinstellung::alsJson() const {
    const SEinstellung s = bereinigt();
    nlohmann::json baender = nlohmann::json::array();
    for (float g : s.eq)
        baender.push_back(SJson::zahl(g));
    nlohmann::json liste = nlohmann::json::array();
    for (const auto& e : s.effekte)
        liste.push_back(e.alsJson());

    nlohmann::json j = nlohmann::json::object();
    j["lautstaerke"] = SJson::zahl(s.lautstaerke);
    j["verstaerkung"] = s.verstaerkung;
    j["stumm"] = s.stumm;
    if (s.ausgabeUID) j["ausgabeUID"] = *s.ausgabeUID;
    j["eqAn"] = s.eqAn;
    j["eq"] = std::move(baender);
    j["eqName"] = s.eqName;
    j["bass"] = SJson::zahl(s.bass);
    j["hoehen"] = SJson::zahl(s.hoehen);
    j["balance"] = SJson::zahl(s.balance);
    // Has to come before the move in the next line, while liste can still take the set-aside
    // entries.
    s.fremd.einfuegen(liste);
    j["effekte"] = std::move(liste);
    j["begrenzer"] = s.begrenzer;
    s.fremd.ergaenze(j);
    return j;
}

std::optional<SEinstellung> SEinstellung::ausJson(const nlohmann::json& wert) {
    if (!wert.is_object()) return std::nullopt;
    SEinstellung s;
    // A mistyped value counts as absent: the default stays.
    auto mitglied = [&wert](const char* schluessel) { return SJson::mitglied(wert, schluessel); };
    auto flag = [&](const char* schluessel, bool& ziel) {
        if (const auto* v = mitglied(schluessel); v && v->is_boolean()) ziel = v->get<bool>();
    };
    // Non-finite numbers become NAN on purpose, so that bereinige() puts in the member's
    // replacement value. A finite 1e300 is cut to 1e6 and ends as 1 for the volume.
    auto gleit = [&](const char* schluessel, float& ziel) {
        if (const auto* v = mitglied(schluessel))
            if (const auto d = SJson::doppelzahl(*v))
                // Limit in double first: a huge number must not overflow the float.
                ziel = std::isfinite(*d) ? static_cast<float>(std::clamp(*d, -1e6, 1e6)) : NAN;
    };

    gleit("lautstaerke", s.lautstaerke);
    if (const auto* v = mitglied("verstaerkung"))
        if (const auto n = SJson::ganzzahl(*v)) s.verstaerkung = *n;
    flag("stumm", s.stumm);
    if (const auto* v = mitglied("ausgabeUID"); v && v->is_string()) s.ausgabeUID = v->get<std::string>();
    flag("eqAn", s.eqAn);
    if (const auto* v = mitglied("eq"); v && v->is_array()) {
        // Collected separately, so that a non-number late in the array leaves the default curve
        // whole instead of half overwritten.
        std::vector<float> gelesen;
        bool gut = true;
        for (const auto& g : *v) {
            const auto d = SJson::doppelzahl(g);
            if (!d) {
                gut = false;
                break;
            }
            gelesen.push_back(std::isfinite(*d) ? static_cast<float>(std::clamp(*d, -1e6, 1e6)) : NAN);
        }
        // A short list sets only the first bands, [3, 2] the first two; surplus values are
        // ignored.
        if (gut)
            for (std::size_t i = 0; i < s.eq.size() && i < gelesen.size(); ++i)
                s.eq[i] = gelesen[i];
    }
    if (const auto* v = mitglied("eqName"); v && v->is_string()) s.eqName = v->get<std::string>();
    gleit("bass", s.bass);
    gleit("hoehen", s.hoehen);
    gleit("balance", s.balance);
    if (const auto* v = mitglied("effekte"); v && v->is_array()) {
        // An entry this version cannot read (a kind of a newer one, perhaps)
        // is kept as it is; the others are used.
        for (std::size_t i = 0; i < v->size(); ++i) {
            // The index goes along with a refused entry to record its place: if entry 1 of three
            // is unreadable, effekte holds entries 0 and 2.
            if (auto eintrag = SEffektEinstellung::ausJson((*v)[i]))
                s.effekte.push_back(std::move(*eintrag));
            else
                s.fremd.merkeEintrag(i, (*v)[i]);
        }
    }
    flag("begrenzer", s.begrenzer);
    // This list must match the keys read above; one missing here would also be treated as unknown.
    s.fremd.merkeSchluessel(wert, {"lautstaerke", "verstaerkung", "stumm", "ausgabeUID", "eqAn", "eq",
                                   "eqName", "bass", "hoehen", "balance", "effekte", "begrenzer"});

    // Everything that enters the record is brought into range, the effect
    // parameters included.
    s.bereinige();
    return s;
}
