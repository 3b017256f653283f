#pragma once

#include "main/einstellungen/SoundMigration.h"
#include "main/einstellungen/SoundSicherung.h"
#include "main/einstellungen/VozurOrudeSpeicher.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading and writing "einstellungen.json" for the controller (its laden and
// sichern). laden on the main thread; sichern on the main thread or on the
// one worker that saves the settings, never on both.
class SEinstellungsDatei {
public:
    // $PELINKLANG_DATEI as it is, else $XDG_DATA_HOME/Kalvero/einstellungen.json
    // (~/.local/share/…). Computed once, constant for the run.
    static const std::filesystem::path& einstellungsDatei();
    // The earlier product's file, copied over once when ours is missing.
    static std::filesystem::path fruehereDatei();

    // demo: the showcase mode, in which nothing is read, copied or written.
    explicit SEinstellungsDatei(bool demo = false);
    SEinstellungsDatei(std::filesystem::path datei, bool demo, std::filesystem::path frueher,
                       SoundSicherung::Orte sicherung);

    const std::filesystem::path& datei() const { return datei_; }

    struct Geladen {
        // The record read; none means: keep the record you have (a fresh one
        // at start).
        std::optional<VozurOrudeSpeicher> speicher;
        // Transient hints for the user, already in their final wording.
        std::vector<std::string> hinweise;
    };
    // The largest settings file read; a larger one counts as unreadable.
    static constexpr std::uint64_t hoechstBytes = std::uint64_t(256) << 20;

    // Copies the earlier product's file when ours is missing, migrates an
    // older schema (with a backup first when user values change) and reads
    // the record. Only a regular file of at most hoechstBytes is read. A file
    // that exists but cannot be read as a record is renamed aside
    // (".defekt-<time>") and logged, and a hint says so; when it cannot be
    // moved (or is no regular file), this object saves nothing for the rest
    // of the run. Entries written by a newer version that this one cannot
    // read stay in the record, unused, and are written back at every save;
    // they are logged and one hint (fremdHinweis) says so.
    Geladen laden();
    static std::string fremdHinweis();

    // Writes the record atomically. False when nothing was written: showcase
    // mode, a file that could not be set aside, a restored backup waiting for
    // the next start, or a write failure.
    bool sichern(const VozurOrudeSpeicher& speicher);
    // The same for the record's text made already (VozurOrudeSpeicher::alsText).
    // A link in place of the file is written through (its target is
    // replaced, the link stays); a read-only file is left as it is.
    bool schreiben(std::string_view bytes);
    // For the writer that retries: false only when a write failed, so a
    // save left out on purpose is not tried again and again.
    bool speichern(std::string_view bytes);

    // Why the last write failed (an errno value), 0 when it did not.
    int fehler() const { return fehler_; }
    // The reason for an errno value in words, German (for the log); T gives
    // the user's wording.
    static std::string grund(int fehler);

    // Told on the saving thread, once when saving stops working (with why)
    // and once when it works again; the text is the user's wording, for a
    // hint. Also logged. Any thread; after it returns, an earlier function
    // is no longer called.
    void setzeMelden(std::function<void(const std::string&)> melden);
    // At quit, when the newest state could not be written: says so in the
    // log and on stderr.
    void meldeVerlustBeimBeenden();

    // After a backup was restored to this path: nothing saves to it until
    // the program starts again. Any thread.
    static void sperreBisNeustart(const std::filesystem::path& datei);
    static bool gesperrt(const std::filesystem::path& datei);
    // Writes a restored file atomically and locks the path as above, as one
    // step against a save running on another thread. False when the write
    // failed (the path is then not locked).
    static bool zurueckschreiben(const std::filesystem::path& datei, std::string_view bytes);

    // A writer that saves on another thread registers how to wait for its
    // pending save (nothing to clear it); a backup waits for it first, so it
    // copies the newest edit. Main thread.
    static void setzeAusstehend(std::function<void()> abschliessen);
    static void ausstehendAbschliessen();

    // The migration steps laden() runs (the program's own by default).
    void setzeSchritte(std::vector<SoundMigration::Schritt> schritte) { schritte_ = std::move(schritte); }

private:
    std::filesystem::path datei_;
    bool demo_;
    std::filesystem::path frueher_;
    SoundSicherung::Orte sicherung_;
    std::atomic<bool> schreibSperre_ = false;
    std::atomic<int> fehler_ = 0;
    bool gemeldet_ = false; // a failure was told and saving has not worked since; under the path lock
    std::mutex meldeSchloss_;
    std::function<void(const std::string&)> melden_;
    std::vector<SoundMigration::Schritt> schritte_ = SoundMigration::schritte();
};
