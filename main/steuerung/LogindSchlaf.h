#pragma once

#include "main/steuerung/SSchlafQuelle.h"

#include <memory>

class SchlafWaechter;

// The controller's sleep source on the desktop's sleep watcher (logind's
// PrepareForSleep). Without a system bus nothing is reported and nothing fails.
class LogindSchlaf final : public SSchlafQuelle {
public:
    LogindSchlaf();
    ~LogindSchlaf() override;
    void beobachte(std::function<void()> schlaeftEin, std::function<void()> wachtAuf) override;

private:
    std::unique_ptr<SchlafWaechter> waechter_;
};
