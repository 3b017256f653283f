/*
 * Copies the settings file and the options into a dated folder and writes them back on request.
 * anlegen() creates the folder, fills it, writes info.json last and then prunes old backups.
 * liste() turns the readable info.json files into entries, and wiederherstellen() takes such an
 * entry, first backs up the present state and then writes back, passing each option key through
 * wiederherstellbar(). Options travel as JSON in memory and as a property list on disk, with
 * alsPlist() and alsJson() converting between them. Keys announced through erlaubeSchluessel() sit
 * in a static set behind a mutex and must be there before a restore that should include them.
 */
#include "main/einstellungen/SoundSicherung.h"

#include "main/einstellungen/SEinstellungsDatei.h"
#include "main/einstellungen/SPfade.h"
#include "main/einstellungen/SoundSprache.h"
#include "plattform/vorgaben/AtomareDatei.h"
#include "plattform/vorgaben/DateiLesen.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <nlohmann/json.hpp>
#include <plist/plist.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <set>

#ifndef KALVERO_VERSION
// Stands in when the build defines no value. It is only written to info.json, and neither liste()
// nor wiederherstellen() reads it back.
#define KALVERO_VERSION "?"
#endif
#ifndef KALVERO_BUILD
#define KALVERO_BUILD "?"
#endif

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string fehlerText(std::string_view deutsch, const std::string& detail) {
    // T() gets the fixed text with "%@" still in it, and the detail is added afterwards, so the
    // text passed to T() does not vary with paths or system messages.
    return mitWert(T(deutsch), detail);
}

// ---------------------------------------------------------------- plist

plist_t alsPlist(const json& wert) {
    // Builds the tree recursively. A child belongs to its container once it is set or appended, so
    // freeing the root in plistSchreiben() frees everything. A null value yields no node, and its
    // key or array element is left out.
    switch (wert.type()) {
    case json::value_t::object: {
        plist_t d = plist_new_dict();
        for (const auto& [k, v] : wert.items())
            if (plist_t kind = alsPlist(v)) plist_dict_set_item(d, k.c_str(), kind);
        return d;
    }
    case json::value_t::array: {
        plist_t a = plist_new_array();
        for (const auto& v : wert)
            if (plist_t kind = alsPlist(v)) plist_array_append_item(a, kind);
        return a;
    }
    case json::value_t::string:
        return plist_new_string(wert.get_ref<const std::string&>().c_str());
    case json::value_t::boolean:
        return plist_new_bool(wert.get<bool>() ? 1 : 0);
    case json::value_t::number_integer:
        // A negative number goes through as its 64-bit pattern: -1 becomes 2^64 - 1, and the cast
        // back to a signed number in alsJson() turns that into -1 again.
        return plist_new_uint(static_cast<std::uint64_t>(wert.get<std::int64_t>()));
    case json::value_t::number_unsigned:
        return plist_new_uint(wert.get<std::uint64_t>());
    case json::value_t::number_float:
        return plist_new_real(wert.get<double>());
    default:
        return nullptr; // a property list has no null
    }
}

// The reverse of alsPlist(), with the node still owned by the caller. An empty result means a type
// that is not handled here, and the enclosing dictionary or array then skips that entry.
std::optional<json> alsJson(plist_t knoten) {
    switch (plist_get_node_type(knoten)) {
    case PLIST_DICT: {
        json o = json::object();
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(knoten, &it);
        for (;;) {
            char* schluessel = nullptr;
            plist_t wert = nullptr;
            plist_dict_next_item(knoten, it, &schluessel, &wert);
            // The library signals the end of the dictionary by leaving the key null.
            if (!schluessel) break;
            if (auto j = alsJson(wert)) o[schluessel] = std::move(*j);
            // The key is a fresh allocation for each entry and the iterator one for the whole
            // loop, so both are freed here. The value node still belongs to the dictionary and
            // must not be freed.
            std::free(schluessel);
        }
        std::free(it);
        return o;
    }
    case PLIST_ARRAY: {
        json a = json::array();
        for (uint32_t i = 0; i < plist_array_get_size(knoten); ++i)
            if (auto j = alsJson(plist_array_get_item(knoten, i))) a.push_back(std::move(*j));
        return a;
    }
    case PLIST_STRING: {
        char* s = nullptr;
        plist_get_string_val(knoten, &s);
        json j = s ? std::string(s) : std::string();
        // The library hands out its own allocation, and the JSON value already holds a copy of the
        // text.
        std::free(s);
        return j;
    }
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(knoten, &b);
        return json(b != 0);
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(knoten, &u);
        return json(static_cast<std::int64_t>(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(knoten, &d);
        return json(d);
    }
    // Dates and raw data, for example, end here and are dropped rather than failing the whole
    // conversion.
    default:
        return std::nullopt;
    }
}

bool plistSchreiben(const fs::path& ziel, const json& objekt) {
    plist_t p = alsPlist(objekt);
    char* xml = nullptr;
    uint32_t laenge = 0;
    plist_to_xml(p, &xml, &laenge);
    plist_free(p);
    if (!xml) return false;
    std::ofstream aus(ziel, std::ios::binary | std::ios::trunc);
    aus.write(xml, laenge);
    plist_to_xml_free(xml);
    // Closing before the check flushes the buffer, so a disk that fills up at the last moment
    // still makes the result false.
    aus.close();
    return static_cast<bool>(aus);
}

// Only a regular file of bounded size: anything else in a backup's folder
// (a FIFO, a link to a device) counts as missing.
std::optional<std::string> dateiLesen(const fs::path& pfad, std::uint64_t hoechstBytes) {
    auto inhalt = DateiLesen::lesen(pfad, hoechstBytes);
    if (!inhalt.gelesen()) return std::nullopt;
    return std::move(inhalt.bytes);
}

// The options as a property list take some times the room of their JSON.
constexpr std::uint64_t plistHoechstBytes = 4 * VorgabenSpeicher::hoechstBytes;
// A larger info.json counts as missing, so liste() leaves that backup out.
constexpr std::uint64_t infoHoechstBytes = 64 * 1024;

std::optional<json> plistLesen(const fs::path& pfad) {
    const auto bytes = dateiLesen(pfad, plistHoechstBytes);
    // The parser takes a 32-bit length, so a larger size must be refused before the cast below
    // could shorten it.
    if (!bytes || bytes->empty() || bytes->size() > UINT32_MAX) return std::nullopt;
    plist_t p = nullptr;
    plist_from_memory(bytes->data(), static_cast<uint32_t>(bytes->size()), &p);
    if (!p) return std::nullopt;
    std::optional<json> j;
    // Only a dictionary at the top is accepted, because wiederherstellen() walks the result as key
    // and value pairs.
    if (plist_get_node_type(p) == PLIST_DICT) j = alsJson(p);
    plist_free(p);
    return j;
}

// ---------------------------------------------------------------- time

std::string isoZeit(std::chrono::system_clock::time_point zeit) {
    // Written in UTC, unlike the folder name, which ordnerName() builds from local time.
    const std::time_t t = std::chrono::system_clock::to_time_t(zeit);
    std::tm u{};
    gmtime_r(&t, &u);
    char puffer[64];
    std::snprintf(puffer, sizeof puffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", u.tm_year + 1900, u.tm_mon + 1,
                  u.tm_mday, u.tm_hour, u.tm_min, u.tm_sec);
    return puffer;
}

std::optional<std::chrono::system_clock::time_point> ausIsoZeit(const std::string& text) {
    std::tm u{};
    char z = 0;
    int n = 0;
    // The form "2024-05-01T12:00:00Z" has exactly 20 characters. A full match makes seven
    // conversions, six numbers and the final letter, since %n is not counted. It reports the
    // characters consumed instead, so 20 means nothing was left over.
    if (text.size() != 20 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%n", &u.tm_year, &u.tm_mon, &u.tm_mday,
                    &u.tm_hour, &u.tm_min, &u.tm_sec, &z, &n) != 7 ||
        z != 'Z' || n != 20)
        return std::nullopt;
    // Second 60 is let through for leap seconds.
    if (u.tm_mon < 1 || u.tm_mon > 12 || u.tm_mday < 1 || u.tm_mday > 31 || u.tm_hour > 23 || u.tm_min > 59 ||
        u.tm_sec > 60)
        return std::nullopt;
    // std::tm counts years from 1900 and months from 0, so 2024-05 becomes 124 and 4.
    u.tm_year -= 1900;
    u.tm_mon -= 1;
    return std::chrono::system_clock::from_time_t(timegm(&u));
}

// ---------------------------------------------------------------- keys

std::mutex& schluesselSchloss() {
    // Created on first use, so a key can be announced even while other static objects are still
    // being initialised.
    static std::mutex m;
    return m;
}

std::set<std::string, std::less<>>& erlaubte() {
    // The reference may only be used while schluesselSchloss() is held. The transparent comparison
    // lets find() take a string_view without building a string.
    static std::set<std::string, std::less<>> s;
    return s;
}

bool ausgenommen(std::string_view schluessel) {
    return schluessel == SoundSicherung::dienstAdresseSchluessel ||
           schluessel == SoundSicherung::zugangsSchluessel;
}

// Complete backups (pattern and info.json), sorted newest first by name.
std::vector<fs::path> vollstaendige(const fs::path& ordner) {
    std::vector<fs::path> liste;
    std::error_code fehler;
    // A folder that cannot be opened gives an empty list, and an error while stepping ends the
    // loop with what was found so far.
    for (fs::directory_iterator it(ordner, fehler), ende; !fehler && it != ende; it.increment(fehler)) {
        const auto name = it->path().filename().string();
        std::error_code f2;
        if (SoundSicherung::istSicherungsName(name) && it->is_directory(f2) &&
            fs::is_regular_file(it->path() / "info.json", f2))
            liste.push_back(it->path());
    }
    std::sort(liste.begin(), liste.end(), [](const fs::path& a, const fs::path& b) {
        // Names begin with year, month, day and time in fixed width, so descending text order puts
        // the later clock time first. Of two names from one second, the one with "-2" added sorts
        // ahead of the plain one.
        return a.filename().string() > b.filename().string();
    });
    return liste;
}

} // namespace

SoundSicherung::Orte SoundSicherung::standard() {
    // The store pointer is borrowed, not owned. As a default argument this is evaluated anew for
    // each call that names no places.
    return {SPfade::sicherungen(), SEinstellungsDatei::einstellungsDatei(), &VorgabenSpeicher::standard()};
}

void SoundSicherung::erlaubeSchluessel(std::string schluessel) {
    std::lock_guard lock(schluesselSchloss());
    erlaubte().insert(std::move(schluessel));
}

bool SoundSicherung::wiederherstellbar(std::string_view schluessel) {
    // Checked first, so announcing one of the two excluded keys through erlaubeSchluessel() has no
    // effect.
    if (ausgenommen(schluessel)) return false;
    // The bare prefix "o." names no option and goes on to the lookup, while "o.dock" passes here.
    if (schluessel.starts_with("o.") && schluessel.size() > 2) return true;
    std::lock_guard lock(schluesselSchloss());
    return erlaubte().find(schluessel) != erlaubte().end();
}

std::string SoundSicherung::ordnerName(std::chrono::system_clock::time_point zeit, std::string_view grund) {
    const std::time_t t = std::chrono::system_clock::to_time_t(zeit);
    std::tm l{};
    localtime_r(&t, &l);
    char puffer[64];
    std::snprintf(puffer, sizeof puffer, "%04d-%02d-%02d_%02d-%02d-%02d_", l.tm_year + 1900, l.tm_mon + 1,
                  l.tm_mday, l.tm_hour, l.tm_min, l.tm_sec);
    std::string name = puffer;
    std::size_t zeichen = 0;
    for (char c : grund) {
        // Counts characters of the result, not input bytes, and the time prefix is not included.
        // An 81st character is dropped.
        if (zeichen == 80) break;
        const bool sicher = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                            c == '.' || c == '_' || c == '-';
        // A multi-byte character's continuation bytes fold into its one "-".
        if (!sicher && (static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;
        // "Größe" becomes "Gr--e": the first byte of "ö" and of "ß" each give one "-", and their
        // second bytes were skipped above. The result therefore always passes istSicherungsName(),
        // even with an empty reason.
        name += sicher ? c : '-';
        ++zeichen;
    }
    return name;
}

bool SoundSicherung::istSicherungsName(std::string_view name) {
    // yyyy-MM-dd_HH-mm-ss_ then safe characters only
    static constexpr std::string_view form = "0000-00-00_00-00-00_";
    if (name.size() < form.size()) return false;
    for (std::size_t i = 0; i < form.size(); ++i) {
        // A "0" in the form stands for any digit, and every other character must match exactly.
        // Only the shape is tested, so a month of 99 would pass.
        if (form[i] == '0' ? !(name[i] >= '0' && name[i] <= '9') : name[i] != form[i]) return false;
    }
    for (char c : name.substr(form.size())) {
        const bool sicher = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                            c == '.' || c == '_' || c == '-';
        if (!sicher) return false;
    }
    return true;
}

SoundSicherung::Ergebnis SoundSicherung::anlegen(std::string_view grund, const Orte& orte) {
    SEinstellungsDatei::ausstehendAbschliessen();
    const auto jetzt = std::chrono::system_clock::now();
    const std::string name = ordnerName(jetzt, grund);
    Ergebnis e;
    std::error_code fehler;
    fs::create_directories(orte.sicherungen, fehler);
    if (fehler) {
        e.fehler = fehlerText("Die Sicherung konnte nicht angelegt werden: %@", fehler.message());
        return e;
    }
    // Two backups within one second must not share a folder.
    e.ordner = orte.sicherungen / name;
    // An error while checking counts as taken. The plain name is tried first, then "-2" up to
    // "-99", after which the loop gives up. The added characters keep the name valid for
    // istSicherungsName(), so such folders are pruned as well.
    for (int n = 2; fs::exists(e.ordner, fehler) || fehler; ++n) {
        if (n > 99) {
            e.fehler = fehlerText("Die Sicherung konnte nicht angelegt werden: %@", name);
            return e;
        }
        e.ordner = orte.sicherungen / (name + "-" + std::to_string(n));
    }
    // A false result without an error means the folder appeared after the check above. It is then
    // not ours to fill, so this also ends the attempt.
    if (!fs::create_directory(e.ordner, fehler) || fehler) {
        e.fehler = fehlerText("Die Sicherung konnte nicht angelegt werden: %@", fehler.message());
        return e;
    }

    auto abbrechen = [&](std::string meldung) {
        // A half backup would later pass for a whole one; remove it.
        std::error_code egal;
        fs::remove_all(e.ordner, egal);
        e.fehler = fehlerText("Die Sicherung konnte nicht angelegt werden: %@", meldung);
        return e;
    };

    // A settings file that does not exist yet is no failure; the backup is simply made without it.
    if (fs::exists(orte.einstellungsDatei, fehler)) {
        fs::copy_file(orte.einstellungsDatei, e.ordner / "einstellungen.json", fehler);
        if (fehler) return abbrechen(fehler.message());
    }
    if (orte.vorgaben && orte.vorgaben->vorhanden()) {
        // Works on its own copy, so taking out the two excluded keys leaves the store itself
        // unchanged.
        json optionen = orte.vorgaben->alle();
        for (auto s : {dienstAdresseSchluessel, zugangsSchluessel})
            optionen.erase(std::string(s));
        if (!plistSchreiben(e.ordner / "optionen.plist", optionen)) return abbrechen("optionen.plist");
    }
    // The reason is kept here in its original wording, while the folder name has only the reduced
    // form. liste() returns this one.
    const json info{{"zeit", isoZeit(jetzt)},
                    {"grund", std::string(grund)},
                    {"version", KALVERO_VERSION},
                    {"build", KALVERO_BUILD}};
    {
        // Written last because vollstaendige() and liste() both require it: a run that ends
        // earlier leaves a folder that neither counts as a backup.
        std::ofstream aus(e.ordner / "info.json", std::ios::binary | std::ios::trunc);
        // The reason may hold invalid UTF-8, which dump() would answer with an exception by
        // default; the replace handler writes a substitute character instead.
        aus << info.dump(-1, ' ', false, json::error_handler_t::replace);
        aus.close();
        if (!aus) return abbrechen("info.json");
    }

    // Prune: only complete backups count, and only folders of the backup
    // form are ever deleted.
    const auto alle = vollstaendige(orte.sicherungen);
    // The list is newest first and already includes the new backup. With eight complete ones and
    // behalten at 6, indexes 6 and 7, the two oldest by name, are removed. A failed removal does
    // not fail the backup.
    for (std::size_t i = behalten; i < alle.size(); ++i) {
        std::error_code egal;
        fs::remove_all(alle[i], egal);
    }
    return e;
}

std::vector<SoundSicherung::Eintrag> SoundSicherung::liste(const Orte& orte) {
    std::vector<fs::path> ordner;
    std::error_code fehler;
    for (fs::directory_iterator it(orte.sicherungen, fehler), ende; !fehler && it != ende;
         it.increment(fehler))
        ordner.push_back(it->path());
    // The order comes from the folder names, not from the times inside the info.json files.
    std::sort(ordner.begin(), ordner.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() > b.filename().string();
    });
    std::vector<Eintrag> liste;
    for (const auto& o : ordner) {
        const auto bytes = dateiLesen(o / "info.json", infoHoechstBytes);
        if (!bytes) continue;
        // Parsing without exceptions yields a discarded value for broken text, so one damaged
        // backup is skipped and the rest are still listed.
        const json info = json::parse(*bytes, nullptr, false);
        if (info.is_discarded() || !info.is_object()) continue;
        auto zeit = info.find("zeit");
        if (zeit == info.end() || !zeit->is_string()) continue;
        const auto t = ausIsoZeit(zeit->get<std::string>());
        if (!t) continue;
        auto grund = info.find("grund");
        // The time is required, but a missing or non-text reason only becomes an empty string.
        liste.push_back({o, *t, grund != info.end() && grund->is_string() ? grund->get<std::string>() : ""});
    }
    return liste;
}

std::optional<std::string> SoundSicherung::wiederherstellen(const Eintrag& eintrag, const Orte& orte) {
    // Both parts are read into memory before anlegen() runs, because its pruning may delete this
    // very backup: with six present and the oldest chosen, the new one makes seven and the oldest
    // goes.
    const auto einstellungen =
        dateiLesen(eintrag.id / "einstellungen.json", SEinstellungsDatei::hoechstBytes);
    const auto optionen = plistLesen(eintrag.id / "optionen.plist");
    // One part is enough for a restore. The error comes only when neither could be read.
    if (!einstellungen && !optionen) return T("Diese Sicherung enthält keine Einstellungen.");

    const Ergebnis vorher = anlegen("vor-Wiederherstellung", orte);
    // Without a backup of the present state nothing is written back, so a failure up to here
    // leaves settings and options as they were.
    if (!vorher.ok()) return vorher.fehler;

    if (einstellungen) {
        // The running program still holds the old record; its next save
        // must not undo the restore.
        if (!SEinstellungsDatei::zurueckschreiben(orte.einstellungsDatei, *einstellungen))
            return fehlerText("Die Einstellungen konnten nicht zurückgeschrieben werden: %@",
                              orte.einstellungsDatei.string());
    }
    if (optionen && orte.vorgaben)
        for (const auto& [schluessel, wert] : optionen->items())
            if (wiederherstellbar(schluessel)) orte.vorgaben->setze(schluessel, wert);
    // Keys that the backup lacks keep their present value in the store, and keys that may not be
    // restored are passed over silently. An existing SoundOptionen has already read its fields and
    // does not pick up the restored values.
    return std::nullopt;
}
