/*
 * Loads, migrates and atomically saves the settings record, and keeps a file it cannot understand
 * from being overwritten. laden turns the bytes on disk into a record or moves an unreadable file
 * aside; if that fails, it sets a write block that the save paths test. sichern and speichern both
 * end in schreiben, which replaces the file, stores the errno value and reports when saving stops
 * or resumes. A process-wide mutex and set of locked paths tie all objects together, so once
 * zurueckschreiben has put a restored file in place, no save through schreiben replaces it in this
 * run.
 */
#include "main/einstellungen/SEinstellungsDatei.h"

#include "main/einstellungen/SPfade.h"
#include "main/einstellungen/SoundMigration.h"
#include "main/einstellungen/SoundProtokoll.h"
#include "main/einstellungen/SoundSprache.h"
#include "plattform/vorgaben/AtomareDatei.h"
#include "plattform/vorgaben/DateiLesen.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Guards gesperrtePfade and the file replacements made here. It is not recursive: code that
// already holds it must look into the set directly, since calling gesperrt would deadlock.
std::mutex& sperrSchloss() {
    static std::mutex m;
    return m;
}

// Touch this only while holding sperrSchloss. Paths go in as lexically_normal, so "/a/./b.json"
// and "/a/b.json" are one entry; links are not resolved. Nothing is ever removed, which is why a
// lock lasts until the program ends.
std::set<fs::path>& gesperrtePfade() {
    static std::set<fs::path> s;
    return s;
}

// The separator goes before every element but the first: "a" and "b" with ", " give "a, b", and an
// empty list gives an empty string.
std::string verbunden(const std::vector<std::string>& teile, std::string_view trenner) {
    std::string s;
    for (std::size_t i = 0; i < teile.size(); ++i) {
        if (i) s += trenner;
        s += teile[i];
    }
    return s;
}

// Tells a file that was read but holds no record from one whose reading failed; only the latter
// has a reason of its own from DateiLesen.
std::string warum(const DateiLesen::Inhalt& inhalt) {
    return inhalt.gelesen() ? "kein gültiger Inhalt" : DateiLesen::text(inhalt);
}

} // namespace

const fs::path& SEinstellungsDatei::einstellungsDatei() {
    // Never destroyed, so a late reader never gets a freed path.
    static const fs::path* pfad = [] {
        if (const char* v = std::getenv("PELINKLANG_DATEI")) return new fs::path(v);
        return new fs::path(SPfade::xdg("XDG_DATA_HOME", ".local/share") / "Kalvero" / "einstellungen.json");
    }();
    return *pfad;
}

fs::path SEinstellungsDatei::fruehereDatei() {
    return SPfade::xdg("XDG_DATA_HOME", ".local/share") / "Pelinklang" / "einstellungen.json";
}

SEinstellungsDatei::SEinstellungsDatei(bool demo)
    : SEinstellungsDatei(einstellungsDatei(), demo, fruehereDatei(), SoundSicherung::standard()) {}

SEinstellungsDatei::SEinstellungsDatei(fs::path datei, bool demo, fs::path frueher,
                                       SoundSicherung::Orte sicherung)
    : datei_(std::move(datei)), demo_(demo), frueher_(std::move(frueher)), sicherung_(std::move(sicherung)) {
    // Overrides whatever path the caller put into sicherung, so a backup made in laden concerns
    // the same file this object loads.
    sicherung_.einstellungsDatei = datei_;
}

void SEinstellungsDatei::sperreBisNeustart(const fs::path& datei) {
    std::lock_guard lock(sperrSchloss());
    gesperrtePfade().insert(datei.lexically_normal());
}

namespace {
// Has no lock of its own, unlike the path set, so setting and calling it must stay on one thread.
std::function<void()>& ausstehend() {
    static std::function<void()> f;
    return f;
}
} // namespace

void SEinstellungsDatei::setzeAusstehend(std::function<void()> abschliessen) {
    ausstehend() = std::move(abschliessen);
}

void SEinstellungsDatei::ausstehendAbschliessen() {
    // The test is needed because calling an empty std::function throws.
    if (ausstehend()) ausstehend()();
}

bool SEinstellungsDatei::zurueckschreiben(const fs::path& datei, std::string_view bytes) {
    // Held over both the replacement and the insert. A save waiting for the mutex in schreiben
    // therefore finds the path locked once it gets its turn, and cannot put the old state over the
    // restored file.
    std::lock_guard lock(sperrSchloss());
    if (atomarErsetzen(datei, bytes) != 0) return false;
    gesperrtePfade().insert(datei.lexically_normal());
    return true;
}

bool SEinstellungsDatei::gesperrt(const fs::path& datei) {
    std::lock_guard lock(sperrSchloss());
    return gesperrtePfade().count(datei.lexically_normal()) > 0;
}

std::string SEinstellungsDatei::fremdHinweis() {
    return T("Einige Einträge der Einstellungsdatei stammen von einer neueren Kalvero-Version. Sie bleiben "
             "in der Datei erhalten, werden aber nicht verwendet.");
}

SEinstellungsDatei::Geladen SEinstellungsDatei::laden() {
    Geladen g;
    if (demo_) {
        // Showcase mode hands out a default record, whereas a missing file leaves speicher empty
        // so that the caller keeps its own.
        g.speicher = VozurOrudeSpeicher{};
        return g;
    }
    std::error_code fehler;
    // exists also returns false when the check itself fails, for example on a folder without
    // access. Testing fehler keeps such a failure from passing for a missing file and starting the
    // copy.
    if (!fs::exists(datei_, fehler) && !fehler && fs::exists(frueher_, fehler)) {
        fs::create_directories(datei_.parent_path(), fehler);
        fs::copy_file(frueher_, datei_, fehler);
    }
    // Only a regular file of bounded size is read: a FIFO there would block
    // the start for good, a link to a device would fill the memory.
    const auto inhalt = DateiLesen::lesen(datei_, hoechstBytes);
    if (inhalt.art == DateiLesen::Art::fehlt) return g; // no file: the fresh record stays

    std::optional<VozurOrudeSpeicher> gelesen;
    if (inhalt.gelesen()) {
        // With exceptions turned off, a syntax error yields a discarded value, which then takes
        // the same way as any other unreadable content.
        json objekt = json::parse(inhalt.bytes, nullptr, false);
        if (!objekt.is_discarded() && objekt.is_object()) {
            const std::int64_t von = SoundMigration::schemaVon(objekt);
            // Only older schemas are migrated; an equal or newer one goes to ausJson unchanged.
            if (von < SoundMigration::schema) {
                auto ergebnis =
                    SoundMigration::migriere(std::move(objekt), von, schritte_, SoundMigration::schema);
                objekt = std::move(ergebnis.neu);
                if (!ergebnis.geaendert.empty()) {
                    // Migration has so far changed only the object in memory, so the file on disk
                    // still holds the old settings at this point. Saving the migrated record
                    // before this call would spoil the backup.
                    SoundSicherung::anlegen("vor-Migration", sicherung_); // a failure does not stop loading
                    g.hinweise.push_back(
                        "Kalvero hat nach dem Update angepasst: " + verbunden(ergebnis.geaendert, ", ") +
                        ". Eine Sicherung deiner alten Einstellungen liegt unter Einstellungen → "
                        "Über.");
                }
            }
            gelesen = VozurOrudeSpeicher::ausJson(objekt);
        }
    }
    if (gelesen) {
        // What a newer version wrote stays in the record and goes back into
        // the file at every save; the user hears of it once.
        if (auto fremd = gelesen->fremdes(); !fremd.empty()) {
            // Taken before the resize, as the remainder is computed from it: 25 entries become 20
            // names plus "und 5 weitere".
            const std::size_t alle = fremd.size();
            if (alle > 20) {
                fremd.resize(20);
                fremd.push_back("und " + std::to_string(alle - 20) + " weitere");
            }
            // Names from the file, so no control character reaches the log.
            std::string liste = verbunden(fremd, ", ");
            for (char& c : liste)
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
            SoundProtokoll::schreibe("Einstellungsdatei enthält Einträge einer neueren Version, die erhalten "
                                     "bleiben, aber nicht verwendet werden: " +
                                     liste);
            g.hinweise.push_back(fremdHinweis());
        }
        g.speicher = std::move(gelesen);
        return g;
    }

    // The file is there but is no record: keep it out of the next save's way.
    // Only a regular file is moved; anything else in its place stays as it is.
    const bool datei = inhalt.art != DateiLesen::Art::keineDatei && fs::is_regular_file(datei_, fehler);
    const auto beiseite = datei ? beiseiteLegen(datei_) : std::nullopt;
    if (beiseite) {
        SoundProtokoll::schreibe("Einstellungsdatei unlesbar (" + warum(inhalt) + "), beiseitegelegt als " +
                                 beiseite->string());
        g.hinweise.push_back(mitWert(T("Die Einstellungsdatei war nicht lesbar und liegt jetzt unter „%@“. "
                                       "Kalvero startet mit Standardwerten."),
                                     beiseite->filename().string()));
    } else {
        // Nothing resets this, so the block holds for the life of the object.
        schreibSperre_ = true;
        SoundProtokoll::schreibe("Einstellungsdatei unlesbar (" + warum(inhalt) +
                                 ") und nicht verschiebbar, es wird nicht gespeichert: " + datei_.string());
        g.hinweise.push_back(
            T("Die Einstellungsdatei ist nicht lesbar. Kalvero startet mit Standardwerten und "
              "speichert bis zum nächsten Start nichts, damit sie erhalten bleibt."));
    }
    // Both branches above have just added a hint, so the list is not empty and end() - 1 is valid.
    g.hinweise.erase(g.hinweise.begin(), g.hinweise.end() - 1); // a migration note would only mislead now
    return g;
}

bool SEinstellungsDatei::sichern(const VozurOrudeSpeicher& speicher) {
    // Checked early to spare building the text. gesperrt releases the mutex on return, so
    // schreiben has to look again under its own lock.
    if (demo_ || schreibSperre_ || gesperrt(datei_)) return false;
    return schreiben(speicher.alsText());
}

bool SEinstellungsDatei::schreiben(std::string_view bytes) {
    // Left out on purpose: no failure to retry or to tell.
    if (demo_ || schreibSperre_) {
        // Zero marks the save as skipped, not failed; speichern relies on it to return true.
        fehler_ = 0;
        return false;
    }
    std::string meldung;
    int grundNr = 0;
    {
        // Under the lock a restore takes, so a save that began before a
        // restore cannot land after it.
        std::lock_guard lock(sperrSchloss());
        if (gesperrtePfade().count(datei_.lexically_normal())) {
            fehler_ = 0;
            return false;
        }
        grundNr = atomarErsetzen(datei_, bytes);
        fehler_ = grundNr;
        // gemeldet_ makes a run of failures one message: fail, fail, success, success gives one
        // failure note and one recovery note.
        if (grundNr && !gemeldet_) {
            gemeldet_ = true;
            const auto ziel = linkZiel(datei_);
            struct stat st {};
            // EACCES can also come from the folder, so the file itself, behind any link, must be a
            // regular one without the owner's write bit before it is called read-only.
            const bool nurLesbar = grundNr == EACCES && ziel && ::stat(ziel->c_str(), &st) == 0 &&
                                   S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR);
            if (nurLesbar) {
                SoundProtokoll::schreibe("Einstellungsdatei ist schreibgeschützt und bleibt unverändert, "
                                         "Änderungen gelten nur bis zum Beenden: " +
                                         ziel->string());
                meldung = T("Die Einstellungsdatei ist schreibgeschützt. Kalvero lässt sie, wie sie ist, "
                            "und behält Änderungen nur, solange es läuft.");
            } else {
                SoundProtokoll::schreibe("Einstellungen können nicht gespeichert werden (" + datei_.string() +
                                         "): " + grund(grundNr) + "; neuer Versuch folgt");
                meldung = mitWert(T("Kalvero kann die Einstellungen nicht speichern: %@. Änderungen bleiben "
                                    "erhalten, solange Kalvero läuft, und es versucht es weiter."),
                                  T(grund(grundNr)));
            }
        } else if (!grundNr && gemeldet_) {
            gemeldet_ = false;
            SoundProtokoll::schreibe("Einstellungen werden wieder gespeichert: " + datei_.string());
            meldung = T("Kalvero kann die Einstellungen wieder speichern.");
        }
    }
    if (!meldung.empty()) {
        // Called after the path mutex is released, so the receiver may use gesperrt. It must not
        // call setzeMelden, which takes the mutex held here.
        std::lock_guard lock(meldeSchloss_);
        if (melden_) melden_(meldung);
    }
    return grundNr == 0;
}

bool SEinstellungsDatei::speichern(std::string_view bytes) {
    return schreiben(bytes) || fehler_ == 0;
}

void SEinstellungsDatei::setzeMelden(std::function<void(const std::string&)> melden) {
    std::lock_guard lock(meldeSchloss_);
    melden_ = std::move(melden);
}

void SEinstellungsDatei::meldeVerlustBeimBeenden() {
    // Read once, so the log and stderr name the same reason even if a write changes fehler_ in
    // between.
    const int grundNr = fehler_;
    SoundProtokoll::schreibe("Beim Beenden nicht gespeichert, die letzten Änderungen gehen verloren (" +
                             datei_.string() + "): " + grund(grundNr));
    const std::string text = mitWert(T("Die Einstellungen konnten beim Beenden nicht gespeichert werden: %@. "
                                       "Die letzten Änderungen gehen verloren."),
                                     T(grund(grundNr)));
    std::fprintf(stderr, "Kalvero: %s (%s)\n", text.c_str(), datei_.c_str());
    std::fflush(stderr);
}

// These texts also serve as keys for T in the callers, so changing one here affects its
// translation lookup.
std::string SEinstellungsDatei::grund(int fehler) {
    switch (fehler) {
    case ENOSPC:
        return "der Datenträger ist voll";
    case EDQUOT:
        return "das Speicherkontingent ist erschöpft";
    case EACCES:
    case EPERM:
        return "keine Berechtigung";
    case EROFS:
        return "das Dateisystem ist nur lesbar";
    case EIO:
        return "Ein-/Ausgabefehler";
    case ELOOP:
        return "zu viele Verweise";
    default: {
        char puffer[256];
        // The returned pointer need not point into puffer, so it is the one to use; the conversion
        // to std::string copies the text before puffer goes away.
        return strerror_r(fehler, puffer, sizeof puffer);
    }
    }
}
