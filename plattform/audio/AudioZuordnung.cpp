#include "plattform/audio/AudioZuordnung.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <nlohmann/json.hpp>

namespace AudioZuordnung {
namespace {

std::string wert(const Eigenschaften& e, std::string_view schluessel) {
    auto it = e.find(schluessel);
    return it == e.end() ? std::string() : it->second;
}

std::string klein(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool wahr(const Eigenschaften& e, std::string_view schluessel) {
    auto w = klein(wert(e, schluessel));
    return w == "true" || w == "1";
}

bool enthaelt(const std::string& text, std::string_view teil) {
    return text.find(teil) != std::string::npos;
}

} // namespace

std::string art(const Eigenschaften& knoten, const Eigenschaften& geraet) {
    auto lies = [&](std::string_view k) {
        auto w = wert(geraet, k);
        return klein(w.empty() ? wert(knoten, k) : w);
    };
    const auto api = lies("device.api");
    const auto bus = lies("device.bus");
    const auto form = lies("device.form-factor");
    const auto namen = klein(wert(knoten, "node.name") + " " + wert(knoten, "device.profile.name") + " " +
                             wert(geraet, "device.name"));

    if (bus == "bluetooth" || enthaelt(api, "bluez")) return "Bluetooth";
    if (bus == "usb") return "USB";
    if (bus == "firewire" || bus == "thunderbolt") return "Thunderbolt";
    if (form == "tv" || enthaelt(namen, "hdmi") || enthaelt(namen, "displayport")) return "Bildschirm";
    if (bus == "pci" || bus == "isa" || form == "internal") return "Eingebaut";
    if (api.empty() && (geraet.empty() || wahr(knoten, "node.virtual"))) return "Virtuell";
    return "Sonstige";
}

std::string programmId(const Eigenschaften& knoten, const Eigenschaften& client) {
    for (std::string_view k : {"pipewire.access.portal.app_id", "application.id"}) {
        auto w = wert(knoten, k);
        if (w.empty()) w = wert(client, k);
        if (w.empty()) continue;
        constexpr std::string_view endung = ".desktop";
        if (w.size() > endung.size() && w.ends_with(endung)) w.resize(w.size() - endung.size());
        return w;
    }
    auto w = wert(knoten, "application.process.binary");
    if (w.empty()) w = wert(client, "application.process.binary");
    return w;
}

bool istEigenerWeg(const Eigenschaften& knoten) {
    return !wert(knoten, wegMarke).empty() || wert(knoten, "node.name").starts_with(wegPraefix) ||
           wert(knoten, "node.name").starts_with("Pelinklang");
}

bool istGeraet(const Eigenschaften& knoten) {
    const auto klasse = wert(knoten, "media.class");
    if (klasse != "Audio/Sink" && klasse != "Audio/Source" && klasse != "Audio/Duplex" &&
        klasse != "Audio/Source/Virtual")
        return false;
    if (istEigenerWeg(knoten)) return false;
    if (wahr(knoten, "node.hidden") || klein(wert(knoten, "device.class")) == "monitor") return false;
    if (wert(knoten, "node.name").ends_with(".monitor")) return false;
    return true;
}

bool istWiedergabe(const Eigenschaften& knoten) {
    return wert(knoten, "media.class") == "Stream/Output/Audio" && !istEigenerWeg(knoten);
}

bool istAufnahme(const Eigenschaften& knoten) {
    return wert(knoten, "media.class") == "Stream/Input/Audio" && !istEigenerWeg(knoten) &&
           !wahr(knoten, "stream.capture.sink") && !wahr(knoten, "stream.monitor");
}

float nutzerZuLinear(float w) {
    w = std::clamp(w, 0.0f, 1.0f);
    return w * w * w;
}

float linearZuNutzer(float w) {
    return w <= 0.0f ? 0.0f : std::cbrt(w);
}

std::vector<std::string> zusatzOhneDoppelte(const std::string& ausgabe,
                                            const std::vector<std::string>& zusatz) {
    std::vector<std::string> ergebnis;
    for (const auto& u : zusatz)
        if (!u.empty() && u != ausgabe && std::find(ergebnis.begin(), ergebnis.end(), u) == ergebnis.end())
            ergebnis.push_back(u);
    return ergebnis;
}

std::string nameAusJson(std::string_view json) {
    auto j = nlohmann::json::parse(json, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return {};
    auto it = j.find("name");
    if (it == j.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

std::string jsonMitName(std::string_view name) {
    return nlohmann::json{{"name", std::string(name)}}.dump();
}

} // namespace AudioZuordnung
