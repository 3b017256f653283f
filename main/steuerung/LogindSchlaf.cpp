/*
 * Passes the sleep watcher's two signals on to a pair of callbacks, either of which may be empty.
 */
#include "main/steuerung/LogindSchlaf.h"

#include "plattform/desktop/SchlafWaechter.h"

LogindSchlaf::LogindSchlaf() : waechter_(std::make_unique<SchlafWaechter>()) {}

// Defined here because the header only declares SchlafWaechter, and unique_ptr needs the complete
// type to delete it.
LogindSchlaf::~LogindSchlaf() = default;

void LogindSchlaf::beobachte(std::function<void()> schlaeftEin, std::function<void()> wachtAuf) {
    // A new pair of callbacks replaces the old one.
    waechter_->disconnect();
    QObject::connect(waechter_.get(), &SchlafWaechter::einschlafen, waechter_.get(),
                     [f = std::move(schlaeftEin)] {
                         if (f) f();
                     });
    QObject::connect(waechter_.get(), &SchlafWaechter::aufgewacht, waechter_.get(),
                     [f = std::move(wachtAuf)] {
                         if (f) f();
                     });
}
