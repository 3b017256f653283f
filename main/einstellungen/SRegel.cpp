/*
 * Turns automation rules into JSON and back, with their trigger and actions. Reading goes from the
 * outside in: the rule's own members, then the trigger, then each action. A fault in the first two
 * refuses the rule, while an unreadable action is only set aside in the rule's fremd. Writing
 * reverses this and merges the kept keys and entries back in at each level.
 */
#include "main/einstellungen/SRegel.h"

#include "main/einstellungen/SJson.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The position in each of these two arrays is the enum value, in both directions, so names and
// enumerators must keep the same order and number.
constexpr std::array<std::string_view, 4> ausloeserNamen{"programmLaeuft", "programmSpielt", "geraetDa",
                                                         "uhrzeit"};
constexpr std::array<std::string_view, 5> aktionsNamen{"ausgang", "eingang", "programmLautstaerke",
                                                       "programmStumm", "obergrenze"};

template <typename Art, std::size_t N>
std::optional<Art> suche(const std::array<std::string_view, N>& namen, std::string_view text) {
    for (std::size_t i = 0; i < N; ++i)
        if (namen[i] == text) return static_cast<Art>(i);
    return std::nullopt;
}

// A member holding null is still returned here, unlike in SJson::mitglied; the callers' type
// checks refuse it.
const nlohmann::json* pflicht(const nlohmann::json& objekt, const char* schluessel) {
    auto it = objekt.find(schluessel);
    return it == objekt.end() ? nullptr : &*it;
}

std::optional<std::string> pflichtText(const nlohmann::json& objekt, const char* schluessel) {
    const auto* w = pflicht(objekt, schluessel);
    if (!w || !w->is_string()) return std::nullopt;
    return w->get<std::string>();
}

std::optional<bool> pflichtFlag(const nlohmann::json& objekt, const char* schluessel) {
    const auto* w = pflicht(objekt, schluessel);
    if (!w || !w->is_boolean()) return std::nullopt;
    return w->get<bool>();
}

// The value is not limited to 0…1 on reading; that happens when the rule is written.
std::optional<SRegelAktion> aktionAusJson(const nlohmann::json& a) {
    if (!a.is_object()) return std::nullopt;
    const auto aArt = pflichtText(a, "art");
    const auto aZiel = pflichtText(a, "ziel");
    const auto* aWert = pflicht(a, "wert");
    if (!aArt || !aZiel || !aWert) return std::nullopt;
    const auto k = SRegelAktion::ausRawValue(*aArt);
    const auto w = SJson::gleitzahl(*aWert);
    if (!k || !w) return std::nullopt;
    SRegelAktion aktion{*k, *aZiel, *w};
    aktion.fremd.merkeSchluessel(a, {"art", "ziel", "wert"});
    return aktion;
}

} // namespace

std::string_view SAusloeser::rawValue(Art art) {
    return ausloeserNamen[static_cast<std::size_t>(art)];
}

std::optional<SAusloeser::Art> SAusloeser::ausRawValue(std::string_view text) {
    return suche<Art>(ausloeserNamen, text);
}

std::string_view SRegelAktion::rawValue(Art art) {
    return aktionsNamen[static_cast<std::size_t>(art)];
}

std::optional<SRegelAktion::Art> SRegelAktion::ausRawValue(std::string_view text) {
    return suche<Art>(aktionsNamen, text);
}

// Two actions on different programs get different keys, such as "programmStumm:a" and
// "programmStumm:b", while two output actions both give "ausgang:" whatever their targets.
std::string SRegelAktion::schluessel() const {
    std::string s(rawValue(art));
    s += ':';
    if (art == Art::programmLautstaerke || art == Art::programmStumm) s += ziel;
    return s;
}

nlohmann::json SRegel::alsJson() const {
    nlohmann::json liste = nlohmann::json::array();
    for (const auto& a : aktionen) {
        // Finiteness is tested first because clamp would pass NaN through. 1.5 is written as 1,
        // -0.2 as 0, and NaN or either infinity as 0.
        const float w = std::isfinite(a.wert) ? std::clamp(a.wert, 0.0f, 1.0f) : 0.0f;
        nlohmann::json aktion{
            {"art", SRegelAktion::rawValue(a.art)}, {"ziel", a.ziel}, {"wert", SJson::zahl(w)}};
        a.fremd.ergaenze(aktion);
        liste.push_back(std::move(aktion));
    }
    // The readable actions must all be in the list by now, since the kept places count both sorts.
    // From [A, X, B] with X unreadable, [A, B] remains and X has place 1, so inserting it restores
    // [A, X, B].
    fremd.einfuegen(liste);
    nlohmann::json ausloeserJson{{"art", SAusloeser::rawValue(ausloeser.art)}, {"ziel", ausloeser.ziel}};
    ausloeser.fremd.ergaenze(ausloeserJson);
    nlohmann::json j{
        {"id", id.text()},
        {"name", name},
        {"an", an},
        {"ausloeser", std::move(ausloeserJson)},
        {"aktionen", std::move(liste)},
        {"zurueck", zurueck},
    };
    fremd.ergaenze(j);
    return j;
}

std::optional<SRegel> SRegel::ausJson(const nlohmann::json& wert) {
    if (!wert.is_object()) return std::nullopt;
    const auto idText = pflichtText(wert, "id");
    const auto name = pflichtText(wert, "name");
    const auto an = pflichtFlag(wert, "an");
    const auto zurueck = pflichtFlag(wert, "zurueck");
    const auto* ausloeser = pflicht(wert, "ausloeser");
    const auto* aktionen = pflicht(wert, "aktionen");
    if (!idText || !name || !an || !zurueck || !ausloeser || !ausloeser->is_object() || !aktionen ||
        !aktionen->is_array())
        return std::nullopt;
    const auto id = SUUID::ausText(*idText);
    const auto ausArt = pflichtText(*ausloeser, "art");
    const auto ausZiel = pflichtText(*ausloeser, "ziel");
    if (!id || !ausArt || !ausZiel) return std::nullopt;
    const auto art = SAusloeser::ausRawValue(*ausArt);
    if (!art) return std::nullopt;

    SRegel r;
    r.id = *id;
    r.name = *name;
    r.an = *an;
    r.zurueck = *zurueck;
    // This assignment replaces the whole trigger including its fremd, so the unknown keys have to
    // be gathered afterwards.
    r.ausloeser = {*art, *ausZiel};
    r.ausloeser.fremd.merkeSchluessel(*ausloeser, {"art", "ziel"});
    // The index counts unreadable entries as well, which is what einfuegen expects of a place.
    for (std::size_t i = 0; i < aktionen->size(); ++i) {
        if (auto aktion = aktionAusJson((*aktionen)[i]))
            r.aktionen.push_back(std::move(*aktion));
        else
            r.fremd.merkeEintrag(i, (*aktionen)[i]); // a newer version's action, kept unused
    }
    // Only the key text is replaced here; the entries kept in the loop stay.
    r.fremd.merkeSchluessel(wert, {"id", "name", "an", "ausloeser", "aktionen", "zurueck"});
    return r;
}
