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
// waits (quit, signals, session end).
class SEinstellungsSchreiber {
public:
    // Writes one record's text (VozurOrudeSpeicher::alsText), on the worker
    // thread; false when nothing was written (the next edit tries again).
    using Schreiben = std::function<bool(std::string_view)>;

    static constexpr std::chrono::milliseconds standardPause{200};

    explicit SEinstellungsSchreiber(Schreiben schreiben, std::chrono::milliseconds pause = standardPause);
    // Writes what is still pending, then ends the worker.
    ~SEinstellungsSchreiber();
    SEinstellungsSchreiber(const SEinstellungsSchreiber&) = delete;
    SEinstellungsSchreiber& operator=(const SEinstellungsSchreiber&) = delete;

    // The thread that owns the record (the main thread), after every edit.
    // Copies the record for the worker; its profiles, most of a large record,
    // are shared, not copied (VozurOrudeProfile), so this costs about one
    // copy of the programs' settings.
    void vormerken(const VozurOrudeSpeicher& speicher);

    // Writes the newest state handed so far without the pause and returns
    // once it is on disk (or its write failed). Any thread but the worker.
    // True when the last write succeeded or there was nothing to write.
    bool abschliessen();

    // Number of writes done (for tests and measurements).
    std::uint64_t schreibvorgaenge() const;

private:
    void arbeite();

    Schreiben schreiben_;
    std::chrono::milliseconds pause_;
    // The text of the profiles last written, and the list it shows (worker only).
    VozurOrudeProfile profileImText_;
    std::string profileText_;

    mutable std::mutex schloss_;
    std::condition_variable wecker_;
    std::condition_variable fertig_;
    std::optional<VozurOrudeSpeicher> neu_;         // newest state not yet taken by the worker
    std::chrono::steady_clock::time_point neuSeit_; // when the first unsaved edit came
    std::uint64_t vorgemerkt_ = 0;                  // number of the newest handed state
    std::uint64_t geschrieben_ = 0;                 // number of the newest state written (or tried)
    std::uint64_t eilig_ = 0;                       // written without the pause up to this number
    std::uint64_t schreibvorgaenge_ = 0;
    bool erfolg_ = true;
    bool ende_ = false;
    std::thread arbeiter_;
};
