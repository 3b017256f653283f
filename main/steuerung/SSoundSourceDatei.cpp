/*
 * Reads a property list with libplist and copies its favourite program entries into plain values.
 * The small readers turn a missing node or a wrong type into an empty optional, so lookups can be
 * nested without checks in between. lies first validates the overall structure and gives up on the
 * whole content if it is wrong; after that it only skips single entries. It stores the raw
 * overdrive number, and verstaerkung is the separate step that makes a boost factor of it.
 */
#include "main/steuerung/SSoundSourceDatei.h"

#include <nlohmann/json.hpp>
#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace {

plist_t glied(plist_t d, const char* schluessel) {
    // The returned node still belongs to its parent dictionary and must not be freed. Null or a
    // non-dictionary gives null, which lets calls be chained.
    return d && plist_get_node_type(d) == PLIST_DICT ? plist_dict_get_item(d, schluessel) : nullptr;
}

std::optional<std::string> text(plist_t k) {
    if (!k || plist_get_node_type(k) != PLIST_STRING) return std::nullopt;
    uint64_t n = 0;
    const char* t = plist_get_string_ptr(k, &n);
    // Copies by length, so the string stays valid after the tree is freed.
    return t ? std::optional<std::string>(std::string(t, n)) : std::nullopt;
}

std::optional<bool> wahrheit(plist_t k) {
    if (!k || plist_get_node_type(k) != PLIST_BOOLEAN) return std::nullopt;
    uint8_t b = 0;
    plist_get_bool_val(k, &b);
    return b != 0;
}

std::optional<double> zahl(plist_t k) {
    if (!k) return std::nullopt;
    if (plist_get_node_type(k) == PLIST_REAL) {
        double d = 0;
        plist_get_real_val(k, &d);
        return d;
    }
    if (plist_get_node_type(k) == PLIST_UINT) {
        uint64_t u = 0;
        plist_get_uint_val(k, &u);
        // The getter delivers unsigned 64 bits; going through int64_t restores negative numbers,
        // so 2^64-1 becomes -1.
        return static_cast<double>(static_cast<int64_t>(u));
    }
    return std::nullopt;
}

std::optional<std::string> geraet(plist_t eintrag) {
    plist_t verlauf = glied(eintrag, "deviceHistory");
    if (!verlauf || plist_get_node_type(verlauf) != PLIST_ARRAY || plist_array_get_size(verlauf) == 0)
        return std::nullopt;
    plist_t erstes = plist_array_get_item(verlauf, 0);
    plist_t d = glied(erstes, "device");
    // "device" may hold the data directly or a dictionary with the data under a second "device";
    // one such level is unwrapped.
    if (d && plist_get_node_type(d) == PLIST_DICT) d = plist_dict_get_item(d, "device");
    if (!d || plist_get_node_type(d) != PLIST_DATA) return std::nullopt;
    uint64_t n = 0;
    const char* daten = plist_get_data_ptr(d, &n);
    if (!daten) return std::nullopt;
    const std::string inhalt(daten, n);
    const auto klammer = inhalt.find('{');
    if (klammer == std::string::npos) return std::nullopt;
    // Whatever precedes the first brace is cut off, as the parser would reject it. With exceptions
    // turned off, broken JSON gives a discarded value, which fails the is_object test below.
    const auto j = nlohmann::json::parse(inhalt.substr(klammer), nullptr, false);
    if (!j.is_object() || !j.contains("md") || !j["md"].is_string()) return std::nullopt;
    const std::string md = j["md"].get<std::string>();
    // Without a colon, find gives npos and substr keeps the whole text.
    return md.substr(0, md.find(':'));
}

} // namespace

std::optional<std::int64_t> SSoundSourceDatei::verstaerkung(double o) {
    // Written as a negated comparison so that NaN is refused too.
    if (!(o >= 1.0)) return std::nullopt;
    // Clamping comes before the cast, which keeps huge values and infinity within integer range:
    // 2.5 gives 3, 9.0 gives 4.
    return static_cast<std::int64_t>(std::clamp(std::round(o), 1.0, 4.0));
}

std::optional<std::vector<SSoundSourceDatei::Eintrag>> SSoundSourceDatei::lies(const std::string& inhalt) {
    // plist_from_memory takes a 32-bit length, so larger content is refused rather than cut short
    // by the cast.
    if (inhalt.empty() || inhalt.size() > UINT32_MAX) return std::nullopt;
    plist_t wurzel = nullptr;
    plist_from_memory(inhalt.data(), static_cast<uint32_t>(inhalt.size()), &wurzel);
    if (!wurzel) return std::nullopt;
    // Frees the whole tree on every later return. The nodes fetched below are borrowed from it and
    // must not outlive this holder.
    std::unique_ptr<void, void (*)(plist_t)> halter(wurzel, plist_free);
    if (plist_get_node_type(wurzel) != PLIST_DICT || plist_dict_get_size(wurzel) == 0) return std::nullopt;
    plist_t liste = plist_dict_get_item(wurzel, "modelItems");
    if (!liste || plist_get_node_type(liste) != PLIST_ARRAY) return std::nullopt;
    const uint32_t anzahl = plist_array_get_size(liste);
    for (uint32_t i = 0; i < anzahl; ++i)
        if (plist_get_node_type(plist_array_get_item(liste, i)) != PLIST_DICT) return std::nullopt;

    std::vector<Eintrag> eintraege;
    for (uint32_t i = 0; i < anzahl; ++i) {
        plist_t e = plist_array_get_item(liste, i);
        if (text(glied(e, "nsClass")) != std::optional<std::string>("SoundSource.TCAppSourceModel")) continue;
        // A missing or non-boolean "favourite" counts as not being one.
        if (wahrheit(glied(e, "favourite")) != std::optional<bool>(true)) continue;
        const auto pfad = text(glied(glied(glied(e, "applicationRef"), "fileref"), "path"));
        // The path is the one required value; volume, mute, overdrive and device simply stay empty
        // when absent.
        if (!pfad) continue;
        Eintrag x;
        x.pfad = *pfad;
        plist_t v = glied(e, "volumeProperties");
        x.lautstaerke = zahl(glied(v, "volume"));
        x.stumm = wahrheit(glied(v, "mute"));
        x.verstaerkung = zahl(glied(v, "overdrive"));
        x.geraet = geraet(e);
        eintraege.push_back(std::move(x));
    }
    return eintraege;
}
