/*
 * Keeps the options as one JSON object in memory and saves the whole object after each change. The
 * constructor fills `werte_` through DateiLesen or sets an unreadable file aside; typed reads then
 * look up a key with finde, and setze and entferne change the object and call schreibe. `schloss_`
 * guards `werte_` and `vorhanden_`, also during the write to disk, so a slow disk holds up readers
 * as well. The path and the two notes about an unreadable file are set only in the constructor,
 * which is why their getters take no lock.
 */
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include "plattform/vorgaben/AtomareDatei.h"
#include "plattform/vorgaben/DateiLesen.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace fs = std::filesystem;

VorgabenSpeicher::VorgabenSpeicher(fs::path datei) : datei_(std::move(datei)) {
    // Only a regular file of bounded size is read: a FIFO there would block
    // the start, a link to a device would fill the memory.
    const auto inhalt = DateiLesen::lesen(datei_, hoechstBytes);
    // A missing file is the normal first start: `werte_` stays an empty object and `vorhanden_`
    // false.
    if (inhalt.art == DateiLesen::Art::fehlt) return;
    vorhanden_ = true;
    if (inhalt.gelesen()) {
        // The last argument turns exceptions off; bad input gives a discarded value instead. An
        // empty file ends there too, and a valid document such as [1] is refused because the store
        // needs an object at the top.
        auto gelesen = nlohmann::json::parse(inhalt.bytes, nullptr, false);
        if (!gelesen.is_discarded() && gelesen.is_object()) {
            werte_ = std::move(gelesen);
            return;
        }
        unlesbar_ = "kein gültiger Inhalt";
    } else {
        unlesbar_ = DateiLesen::text(inhalt);
    }
    // Unreadable: keep it for the user instead of overwriting it later.
    beiseite_ = beiseiteLegen(datei_);
}

fs::path VorgabenSpeicher::standardDatei() {
    fs::path basis;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute XDG_CONFIG_HOME counts; a relative one is ignored as if unset. With HOME
    // unset or empty as well, the folder is /tmp/.config.
    if (xdg && *xdg == '/')
        basis = xdg;
    else {
        const char* heim = std::getenv("HOME");
        basis = fs::path(heim && *heim ? heim : "/tmp") / ".config";
    }
    return basis / "Kalvero" / "optionen.json";
}

VorgabenSpeicher& VorgabenSpeicher::standard() {
    // Deliberately not deleted: static objects destroyed at exit can still use the store. The
    // initialisation of a local static is thread-safe, so concurrent first calls create one store.
    static VorgabenSpeicher* speicher = new VorgabenSpeicher(standardDatei());
    return *speicher;
}

namespace {
// The pointer leads into `werte_` and holds only while the caller keeps the lock; the readers
// therefore copy the value out before returning.
const nlohmann::json* finde(const nlohmann::json& werte, std::string_view schluessel) {
    auto it = werte.find(schluessel);
    return it == werte.end() ? nullptr : &*it;
}
} // namespace

std::optional<bool> VorgabenSpeicher::wahrheit(std::string_view schluessel) const {
    std::lock_guard lock(schloss_);
    const auto* w = finde(werte_, schluessel);
    if (!w || !w->is_boolean()) return std::nullopt;
    return w->get<bool>();
}

std::optional<std::int64_t> VorgabenSpeicher::ganzzahl(std::string_view schluessel) const {
    std::lock_guard lock(schloss_);
    const auto* w = finde(werte_, schluessel);
    if (!w || !w->is_number_integer()) return std::nullopt;
    // The parser stores non-negative integers as unsigned. 18446744073709551615 would turn into -1
    // in the conversion below, so values above INT64_MAX give none. A number written as 40.0 is a
    // float and gives none as well.
    if (w->is_number_unsigned() && w->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    return w->get<std::int64_t>();
}

// Integers are converted, and beyond 2^53 they can be rounded: 9007199254740993 becomes
// 9007199254740992.
std::optional<double> VorgabenSpeicher::zahl(std::string_view schluessel) const {
    std::lock_guard lock(schloss_);
    const auto* w = finde(werte_, schluessel);
    if (!w || !w->is_number()) return std::nullopt;
    return w->get<double>();
}

std::optional<std::string> VorgabenSpeicher::text(std::string_view schluessel) const {
    std::lock_guard lock(schloss_);
    const auto* w = finde(werte_, schluessel);
    if (!w || !w->is_string()) return std::nullopt;
    return w->get<std::string>();
}

std::optional<std::vector<std::string>> VorgabenSpeicher::textListe(std::string_view schluessel) const {
    std::lock_guard lock(schloss_);
    const auto* w = finde(werte_, schluessel);
    if (!w || !w->is_array()) return std::nullopt;
    std::vector<std::string> liste;
    for (const auto& e : *w) {
        // One entry of another type rejects the whole list, so a caller does not get a shortened
        // one. An empty array gives an empty list, not none.
        if (!e.is_string()) return std::nullopt;
        liste.push_back(e.get<std::string>());
    }
    return liste;
}

std::optional<std::map<std::string, std::string>>
VorgabenSpeicher::textTabelle(std::string_view schluessel) const {
    std::lock_guard lock(schloss_);
    const auto* w = finde(werte_, schluessel);
    if (!w || !w->is_object()) return std::nullopt;
    std::map<std::string, std::string> tabelle;
    for (const auto& [k, v] : w->items()) {
        if (!v.is_string()) return std::nullopt;
        tabelle.emplace(k, v.get<std::string>());
    }
    return tabelle;
}

bool VorgabenSpeicher::enthaelt(std::string_view schluessel) const {
    std::lock_guard lock(schloss_);
    return finde(werte_, schluessel) != nullptr;
}

bool VorgabenSpeicher::setze(std::string_view schluessel, nlohmann::json wert) {
    // JSON has no NaN or infinity; such a value is not stored.
    if (wert.is_number_float() && !std::isfinite(wert.get<double>())) return false;
    std::lock_guard lock(schloss_);
    // Stored before saving and not taken back if that fails; the next successful save writes this
    // value too.
    werte_[std::string(schluessel)] = std::move(wert);
    vorhanden_ = true;
    return schreibe();
}

bool VorgabenSpeicher::entferne(std::string_view schluessel) {
    std::lock_guard lock(schloss_);
    auto it = werte_.find(schluessel);
    // Removing an absent key is a success and does not touch the file.
    if (it == werte_.end()) return true;
    werte_.erase(it);
    return schreibe();
}

nlohmann::json VorgabenSpeicher::alle() const {
    std::lock_guard lock(schloss_);
    return werte_;
}

bool VorgabenSpeicher::vorhanden() const {
    std::lock_guard lock(schloss_);
    // Also true after an unreadable file was found at the start, and it stays true when entferne
    // has taken out the last key.
    return vorhanden_;
}

bool VorgabenSpeicher::schreibe() {
    // Must not lock: the callers hold `schloss_`, and std::mutex is not recursive. The replace
    // handler writes U+FFFD for invalid UTF-8, where dump would otherwise throw; the file can then
    // differ from the text in memory.
    return atomarSchreiben(datei_, werte_.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}
