#pragma once

#include "main/steuerung/SZeitgeber.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

// Simulated time for tests and benchmarks: nothing runs until the caller
// steps the clock; due tasks then run in time order (equal times in the
// order they were scheduled). Main thread only.
class SimZeitgeber final : public SZeitgeber {
public:
    explicit SimZeitgeber(double start = 1'800'000'000.0, int startMinute = 12 * 60)
        : jetzt_(start), minuteStart_(startMinute) {}

    double jetzt() const override { return jetzt_; }
    int minuteDesTages() const override;
    Griff spaeter(double sekunden, std::function<void()> aufgabe) override;
    Griff wiederholt(double sekunden, std::function<void()> aufgabe) override;

    // Moves the clock forward, running every task that falls due on the way.
    void vorwaerts(double sekunden);
    // Time passes while the main thread is busy: the clock moves, and the
    // tasks that fall due on the way run at the next vorwaerts or abarbeiten.
    void vergeht(double sekunden) { jetzt_ += std::max(0.0, sekunden); }
    // Runs the tasks due now (those scheduled with no delay included).
    void abarbeiten() { vorwaerts(0); }
    // Sets the local time of day (minutes) from now on.
    void setzeMinute(int minute);
    std::size_t offen() const { return plan_.size(); }

private:
    struct Eintrag;
    double jetzt_;
    int minuteStart_;
    double minuteBezug_ = 0;
    bool bezugGesetzt_ = false;
    std::uint64_t folge_ = 0;
    std::multimap<std::pair<double, std::uint64_t>, std::shared_ptr<Eintrag>> plan_;
};
