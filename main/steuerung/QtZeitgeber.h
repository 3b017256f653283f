#pragma once

#include "main/steuerung/SZeitgeber.h"

// Time and tasks on the Qt main thread: QTimer for the tasks, the system
// clock and the local time zone for the time.
class QtZeitgeber final : public SZeitgeber {
public:
    double jetzt() const override;
    int minuteDesTages() const override;
    Griff spaeter(double sekunden, std::function<void()> aufgabe) override;
    Griff wiederholt(double sekunden, std::function<void()> aufgabe) override;
};
