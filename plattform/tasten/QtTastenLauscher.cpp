/*
 * Captures key presses for the whole application through an event filter on the application
 * object. The filter is installed between starten() and stoppen(), both of which may be called
 * repeatedly.
 */
#include "plattform/tasten/QtTastenLauscher.h"

#include <QCoreApplication>
#include <QKeyEvent>

QtTastenLauscher::QtTastenLauscher(std::function<void(const QKeyEvent&)> taste, QObject* eltern)
    : QObject(eltern), taste_(std::move(taste)) {}

QtTastenLauscher::~QtTastenLauscher() {
    stoppen();
}

void QtTastenLauscher::starten() {
    if (laeuft_ || !QCoreApplication::instance()) return;
    QCoreApplication::instance()->installEventFilter(this);
    laeuft_ = true;
}

void QtTastenLauscher::stoppen() {
    if (!laeuft_) return;
    // The application object may already be gone; the flag is cleared either way.
    if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
    laeuft_ = false;
}

bool QtTastenLauscher::eventFilter(QObject* ziel, QEvent* ereignis) {
    if (!laeuft_) return QObject::eventFilter(ziel, ereignis);
    if (ereignis->type() == QEvent::ShortcutOverride) {
        // Accepting makes Qt skip its shortcut handling and send the key as an ordinary KeyPress,
        // which the branch below picks up.
        ereignis->accept();
        return true;
    }
    if (ereignis->type() == QEvent::KeyPress) {
        if (taste_) taste_(*static_cast<QKeyEvent*>(ereignis));
        return true;
    }
    return QObject::eventFilter(ziel, ereignis);
}
