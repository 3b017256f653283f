#include "main/steuerung/QtZeitgeber.h"

#include <QDateTime>
#include <QTime>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

class QtAufgabe final : public SZeitgeber::Aufgabe {
public:
    QtAufgabe(double sekunden, bool wiederholt, std::function<void()> aufgabe)
        : timer_(new QTimer), aufgabe_(std::make_shared<const std::function<void()>>(std::move(aufgabe))) {
        timer_->setSingleShot(!wiederholt);
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setInterval(static_cast<int>(std::lround(std::max(0.0, sekunden) * 1000.0)));
        QObject::connect(timer_, &QTimer::timeout, [this] {
            // The task may drop the last handle to this object: nothing here
            // touches it after the call, and the task lives on until it returns.
            const auto f = aufgabe_;
            if (f && *f) (*f)();
        });
        timer_->start();
    }
    // The timer may be the one whose signal is running: it goes later.
    ~QtAufgabe() override {
        timer_->stop();
        timer_->disconnect();
        timer_->deleteLater();
    }
    void abbrechen() override {
        timer_->stop();
        aufgabe_ = nullptr;
    }

private:
    QTimer* timer_;
    std::shared_ptr<const std::function<void()>> aufgabe_;
};

} // namespace

double QtZeitgeber::jetzt() const {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

int QtZeitgeber::minuteDesTages() const {
    const QTime t = QTime::currentTime();
    return t.hour() * 60 + t.minute();
}

// A one-shot task keeps itself alive until it has run, so a caller need not hold the handle.
SZeitgeber::Griff QtZeitgeber::spaeter(double sekunden, std::function<void()> aufgabe) {
    auto halter = std::make_shared<std::shared_ptr<QtAufgabe>>();
    auto a = std::make_shared<QtAufgabe>(sekunden, false, [halter, aufgabe = std::move(aufgabe)]() mutable {
        auto selbst = std::move(*halter);
        if (aufgabe) aufgabe();
        if (selbst) selbst->abbrechen();
    });
    *halter = a;
    return a;
}

SZeitgeber::Griff QtZeitgeber::wiederholt(double sekunden, std::function<void()> aufgabe) {
    return std::make_shared<QtAufgabe>(sekunden, true, std::move(aufgabe));
}
