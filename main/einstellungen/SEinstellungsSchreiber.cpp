#include "main/einstellungen/SEinstellungsSchreiber.h"

#include <utility>

using Uhr = std::chrono::steady_clock;

SEinstellungsSchreiber::SEinstellungsSchreiber(Schreiben schreiben, std::chrono::milliseconds pause)
    : schreiben_(std::move(schreiben)), pause_(pause), arbeiter_([this] { arbeite(); }) {}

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
        ++vorgemerkt_;
    }
    wecker_.notify_one();
    // The replaced state, if the worker had not taken it yet, is freed here,
    // outside the lock.
}

bool SEinstellungsSchreiber::abschliessen() {
    std::unique_lock l(schloss_);
    const std::uint64_t ziel = vorgemerkt_;
    if (geschrieben_ >= ziel) return erfolg_;
    eilig_ = std::max(eilig_, ziel);
    wecker_.notify_one();
    fertig_.wait(l, [&] { return geschrieben_ >= ziel; });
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
        if (!neu_) return;
        // Gather the edits that follow the first one for a moment, unless
        // someone waits for the file.
        wecker_.wait_until(l, neuSeit_ + pause_, [&] { return ende_ || eilig_ > geschrieben_; });
        VozurOrudeSpeicher stand = std::move(*neu_);
        neu_.reset();
        const std::uint64_t nummer = vorgemerkt_;
        l.unlock();

        if (!stand.profile.teilt(profileImText_) || profileText_.empty()) {
            profileText_ = VozurOrudeSpeicher::profileAlsText(stand.profile);
            profileImText_ = stand.profile;
        }
        const bool gut = schreiben_(stand.alsText(profileText_));

        l.lock();
        geschrieben_ = nummer;
        erfolg_ = gut;
        ++schreibvorgaenge_;
        fertig_.notify_all();
    }
}
