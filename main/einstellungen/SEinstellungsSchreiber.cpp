#include "main/einstellungen/SEinstellungsSchreiber.h"

#include <algorithm>
#include <utility>

using Uhr = std::chrono::steady_clock;

SEinstellungsSchreiber::SEinstellungsSchreiber(Schreiben schreiben, std::chrono::milliseconds pause)
    : SEinstellungsSchreiber(std::move(schreiben), pause, Rueckzug{}) {}

SEinstellungsSchreiber::SEinstellungsSchreiber(Schreiben schreiben, std::chrono::milliseconds pause,
                                               Rueckzug rueckzug)
    : schreiben_(std::move(schreiben)), pause_(pause), rueckzug_(rueckzug), arbeiter_([this] { arbeite(); }) {
}

SEinstellungsSchreiber::~SEinstellungsSchreiber() {
    abschliessen();
    {
        std::lock_guard l(schloss_);
        ende_ = true;
    }
    wecker_.notify_all();
    arbeiter_.join();
}

void SEinstellungsSchreiber::vormerken(const VozurOrudeSpeicher& speicher) {
    std::optional<VozurOrudeSpeicher> stand = speicher;
    {
        std::lock_guard l(schloss_);
        if (!neu_) neuSeit_ = Uhr::now();
        std::swap(neu_, stand);
    }
    wecker_.notify_one();
    // The replaced state, if the worker had not taken it yet, is freed here,
    // outside the lock.
}

bool SEinstellungsSchreiber::abschliessen() {
    std::unique_lock l(schloss_);
    // The write that runs, then one for the state waiting (an edit, or a
    // failed one kept for its retry).
    const std::uint64_t ziel = schreibvorgaenge_ + (laeuft_ ? 1 : 0) + (neu_ ? 1 : 0);
    if (schreibvorgaenge_ >= ziel) return erfolg_;
    eilig_ = std::max(eilig_, ziel);
    wecker_.notify_one();
    fertig_.wait(l, [&] { return schreibvorgaenge_ >= ziel; });
    return erfolg_;
}

std::uint64_t SEinstellungsSchreiber::schreibvorgaenge() const {
    std::lock_guard l(schloss_);
    return schreibvorgaenge_;
}

void SEinstellungsSchreiber::arbeite() {
    std::unique_lock l(schloss_);
    for (;;) {
        wecker_.wait(l, [&] { return neu_ || ende_; });
        // The destructor has written what was pending; a failed state kept
        // for its retry ends here.
        if (ende_) return;
        // Gather the edits that follow the first one for a moment, and after
        // a failure wait out the back-off, unless someone waits for the file.
        wecker_.wait_until(l, std::max(neuSeit_ + pause_, nichtVor_),
                           [&] { return ende_ || eilig_ > schreibvorgaenge_; });
        if (ende_) return;
        VozurOrudeSpeicher stand = std::move(*neu_);
        neu_.reset();
        laeuft_ = true;
        l.unlock();

        if (!stand.profile.teilt(profileImText_) || profileText_.empty()) {
            profileText_ = VozurOrudeSpeicher::profileAlsText(stand.profile);
            profileImText_ = stand.profile;
        }
        const bool gut = schreiben_(stand.alsText(profileText_));

        l.lock();
        laeuft_ = false;
        erfolg_ = gut;
        ++schreibvorgaenge_;
        if (gut) {
            warten_ = std::chrono::milliseconds(0);
            nichtVor_ = {};
        } else {
            // Tried again later without a further edit; an edit that came
            // meanwhile is newer and takes its place.
            if (!neu_) {
                neu_ = std::move(stand);
                neuSeit_ = Uhr::now();
            }
            warten_ = warten_.count() == 0 ? rueckzug_.erst : std::min(2 * warten_, rueckzug_.hoechstens);
            nichtVor_ = Uhr::now() + warten_;
        }
        fertig_.notify_all();
    }
}
