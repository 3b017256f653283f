#include "main/einstellungen/SFremd.h"

#include <nlohmann/json.hpp>

#include <algorithm>

using nlohmann::json;

namespace {

std::string text(const json& wert) {
    return wert.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A kept text is JSON this program wrote; should it ever not parse, it is
// left out rather than written as something else.
json wert(const std::string& text) {
    return json::parse(text, nullptr, false);
}

} // namespace

void SFremd::merkeSchluessel(const json& objekt, std::initializer_list<std::string_view> bekannt) {
    if (!objekt.is_object()) return;
    json fremd = json::object();
    for (const auto& [name, w] : objekt.items())
        if (std::find(bekannt.begin(), bekannt.end(), name) == bekannt.end()) fremd[name] = w;
    schluessel = fremd.empty() ? std::string() : text(fremd);
}

void SFremd::merkeEintrag(std::size_t stelle, const json& w) {
    eintraege.push_back({stelle, text(w)});
}

void SFremd::ergaenze(json& objekt) const {
    if (schluessel.empty() || !objekt.is_object()) return;
    const json fremd = wert(schluessel);
    if (!fremd.is_object()) return;
    for (const auto& [name, w] : fremd.items())
        if (!objekt.contains(name)) objekt[name] = w;
}

void SFremd::einfuegen(json& liste) const {
    if (eintraege.empty() || !liste.is_array()) return;
    // In the order of their places, each at its place counted among what is
    // in the list by then: an unchanged list comes back as it was read.
    std::vector<const Eintrag*> geordnet;
    for (const auto& e : eintraege)
        geordnet.push_back(&e);
    std::stable_sort(geordnet.begin(), geordnet.end(),
                     [](const Eintrag* a, const Eintrag* b) { return a->stelle < b->stelle; });
    for (const Eintrag* e : geordnet) {
        json w = wert(e->text);
        if (w.is_discarded()) continue;
        const std::size_t stelle = std::min(e->stelle, liste.size());
        liste.insert(liste.begin() + static_cast<std::ptrdiff_t>(stelle), std::move(w));
    }
}

void SFremd::beschreibe(const std::string& ort, std::string_view liste, std::vector<std::string>& aus) const {
    const auto unter = [&ort](std::string_view name) {
        return ort.empty() ? std::string(name) : ort + "." + std::string(name);
    };
    if (!schluessel.empty())
        if (const json fremd = wert(schluessel); fremd.is_object())
            for (const auto& [name, w] : fremd.items())
                aus.push_back(unter(name));
    for (const auto& e : eintraege) {
        std::string d = unter(liste) + "[" + std::to_string(e.stelle) + "]";
        const json w = wert(e.text);
        // The kind tells most: an effect's or an action's own, a rule's trigger's.
        const json* art = nullptr;
        if (w.is_object()) {
            if (const auto a = w.find("art"); a != w.end())
                art = &*a;
            else if (const auto t = w.find("ausloeser"); t != w.end() && t->is_object())
                if (const auto a = t->find("art"); a != t->end()) art = &*a;
        }
        if (art && art->is_string()) d += " (" + art->get<std::string>() + ")";
        aus.push_back(std::move(d));
    }
}
