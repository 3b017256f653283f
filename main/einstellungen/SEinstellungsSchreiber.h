#pragma once

#include "main/einstellungen/VozurOrudeSpeicher.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Saves the settings record on a worker thread, so an edit never waits for
// the disk or for the JSON text. Each edit hands the newest state; the
// worker writes it a short pause after the first unsaved edit, so a burst
// of edits (a slider being dragged) becomes one write and the newest state
// always wins. The file therefore trails the newest edit by at most the
// pause plus the time of a write or two; abschliessen() writes at once and
// waits (quit, signals, session end). A write that fails is tried again on
// the worker after a back-off that doubles from `erst` up to `hoechstens`,
// with the newest state then; edits in between wait for that retry, so a
// full disk is not hammered.
class SEinstellungsSchreiber {
public:
    // Writes one record's text (VozurOrudeSpeicher::alsText), on the worker
    // thread; false when the write failed (it is tried again).
    using Schreiben = std::function<bool(std::string_view)>;

    static constexpr std::chrono::milliseconds standardPause{200};
    struct Rueckzug {
        std::chrono::milliseconds erst{1000};
        std::chrono::milliseconds hoechstens{30000};
    };

    explicit SEinstellungsSchreiber(Schreiben schreiben, std::chrono::milliseconds pause = standardPause);
    SEinstellungsSchreiber(Schreiben schreiben, std::chrono::milliseconds pause, Rueckzug rueckzug);
    // Writes what is still pending, then ends the worker.
    ~SEinstellungsSchreiber();
    SEinstellungsSchreiber(const SEinstellungsSchreiber&) = delete;
    SEinstellungsSchreiber& operator=(const SEinstellungsSchreiber&) = delete;

    // The thread that owns the record (the main thread), after every edit.
    // Copies the record for the worker; its profiles, most of a large record,
    // are shared, not copied (VozurOrudeProfile), so this costs about one
    // copy of the programs' settings.
    void vormerken(const VozurOrudeSpeicher& speicher);

    // Writes the newest state handed so far without the pause (or back-off)
    // and returns once it is on disk (or its write failed). Any thread but
    // the worker. True when the last write succeeded or there was nothing
    // to write.
    bool abschliessen();

    // Number of writes done (for tests and measurements).
    std::uint64_t schreibvorgaenge() const;

private:
    void arbeite();

    Schreiben schreiben_;
    std::chrono::milliseconds pause_;
    Rueckzug rueckzug_;
    // The text of the profiles last written, and the list it shows (worker only).
    VozurOrudeProfile profileImText_;
    std::string profileText_;

    mutable std::mutex schloss_;
    std::condition_variable wecker_;
    std::condition_variable fertig_;
    // Newest state not yet written: not taken by the worker yet, or taken
    // and put back after its write failed.
    std::optional<VozurOrudeSpeicher> neu_;
    std::chrono::steady_clock::time_point neuSeit_;  // when the first unsaved edit came
    std::chrono::steady_clock::time_point nichtVor_; // no retry before (after a failure)
    std::chrono::milliseconds warten_{0};            // the current back-off, 0 while writes work
    std::uint64_t eilig_ = 0;                        // writes without pause or back-off up to this count
    std::uint64_t schreibvorgaenge_ = 0;
    bool laeuft_ = false; // the worker writes a state taken from neu_
    bool erfolg_ = true;
    bool ende_ = false;
    std::thread arbeiter_;
};
