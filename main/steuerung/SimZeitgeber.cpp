/*
 * Simulates a clock whose tasks sit in a map ordered by due time and then by a running number.
 * Scheduling only adds entries; vorwaerts takes them out and runs them on the caller's thread.
 * Cancelling just sets a flag, so a cancelled entry still counts in offen() until its time comes.
 */
#include "main/steuerung/SimZeitgeber.h"

#include <cmath>

struct SimZeitgeber::Eintrag : SZeitgeber::Aufgabe {
    std::function<void()> aufgabe;
    double abstand = 0; // > 0: repeating
    bool abgebrochen = false;
    void abbrechen() override { abgebrochen = true; }
};

int SimZeitgeber::minuteDesTages() const {
    const double bezug = bezugGesetzt_ ? minuteBezug_ : 1'800'000'000.0;
    // Whole minutes since the reference are added to the start minute: 1439 set and 60 seconds
    // passed give 1440, which wraps to 0.
    const double minuten = minuteStart_ + std::floor((jetzt_ - bezug) / 60.0);
    const long m = static_cast<long>(minuten) % 1440;
    return static_cast<int>(m < 0 ? m + 1440 : m);
}

void SimZeitgeber::setzeMinute(int minute) {
    minuteStart_ = minute;
    minuteBezug_ = jetzt_;
    bezugGesetzt_ = true;
}

SZeitgeber::Griff SimZeitgeber::spaeter(double sekunden, std::function<void()> aufgabe) {
    auto e = std::make_shared<Eintrag>();
    e->aufgabe = std::move(aufgabe);
    plan_.emplace(std::make_pair(jetzt_ + std::max(0.0, sekunden), folge_++), e);
    return e;
}

SZeitgeber::Griff SimZeitgeber::wiederholt(double sekunden, std::function<void()> aufgabe) {
    auto e = std::make_shared<Eintrag>();
    e->aufgabe = std::move(aufgabe);
    e->abstand = std::max(0.001, sekunden);
    plan_.emplace(std::make_pair(jetzt_ + e->abstand, folge_++), e);
    return e;
}

void SimZeitgeber::vorwaerts(double sekunden) {
    const double ziel = jetzt_ + std::max(0.0, sekunden);
    // The small tolerance lets tasks run whose due time lies just past the target through
    // floating-point rounding.
    while (!plan_.empty() && plan_.begin()->first.first <= ziel + 1e-5) {
        auto it = plan_.begin();
        const double zeit = it->first.first;
        auto e = it->second;
        plan_.erase(it);
        if (e->abgebrochen) continue;
        // The clock may already be past the due time after vergeht; it must not run backwards.
        jetzt_ = std::max(jetzt_, zeit);
        // Rescheduled before it runs and counted from the due time, so the rhythm does not drift
        // and a task can still cancel its own next run.
        if (e->abstand > 0) plan_.emplace(std::make_pair(zeit + e->abstand, folge_++), e);
        e->aufgabe();
    }
    jetzt_ = std::max(jetzt_, ziel);
}
