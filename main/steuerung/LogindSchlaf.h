#pragma once

#include "main/steuerung/SSchlafQuelle.h"

#include <QObject>

// Sleep and wake from logind's PrepareForSleep signal on the system bus.
// Without a system bus nothing is reported and nothing fails.
class LogindSchlaf final : public QObject, public SSchlafQuelle {
    Q_OBJECT

public:
    explicit LogindSchlaf(QObject* eltern = nullptr);
    void beobachte(std::function<void()> schlaeftEin, std::function<void()> wachtAuf) override;

private slots:
    void vorSchlaf(bool beginnt);

private:
    std::function<void()> ein_, auf_;
    bool verbunden_ = false;
};
