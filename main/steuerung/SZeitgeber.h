#pragma once

#include <cstdint>
#include <functional>
#include <memory>

// Time and tasks for the controller, injected so that tests step time. All
// tasks run on the main thread, one after the other, never inside the call
// that scheduled them.
class SZeitgeber {
public:
    // A scheduled task; abbrechen() keeps it from running (again).
    class Aufgabe {
    public:
        virtual ~Aufgabe() = default;
        virtual void abbrechen() = 0;
    };
    using Griff = std::shared_ptr<Aufgabe>;

    virtual ~SZeitgeber() = default;
    // Wall-clock time in seconds since 1970.
    virtual double jetzt() const = 0;
    // Local time of day in minutes, 0…1439.
    virtual int minuteDesTages() const = 0;
    // Runs the task once after the delay (0: as soon as the main thread is free).
    virtual Griff spaeter(double sekunden, std::function<void()> aufgabe) = 0;
    // Runs the task every `sekunden` until cancelled.
    virtual Griff wiederholt(double sekunden, std::function<void()> aufgabe) = 0;
};
