#include "main/app/SVerdeckt.h"

#include "plattform/desktop/X11Fenster.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

constexpr const char* gehalten = "verdecktGehalten";

bool betroffen(const QWidget& w) {
    if (!w.isWindow()) return false;
    const Qt::WindowType art = w.windowType();
    return art == Qt::Window || art == Qt::Dialog;
}

// Enabling the updates again repaints the whole window.
void halten(QWidget& w, bool verdeckt) {
    if (verdeckt == SVerdeckt::ruht(w)) return;
    w.setProperty(gehalten, verdeckt);
    w.setUpdatesEnabled(!verdeckt);
}

} // namespace

SVerdeckt::SVerdeckt(QObject* eltern) : QObject(eltern) {
    if (qApp && X11Fenster::verfuegbar()) qApp->installEventFilter(this);
}

SVerdeckt::~SVerdeckt() {
    if (qApp) qApp->removeEventFilter(this);
    for (QWidget* w : QApplication::topLevelWidgets())
        halten(*w, false);
}

bool SVerdeckt::ruht(const QWidget& w) {
    return w.property(gehalten).toBool();
}

void SVerdeckt::anmelden(QWidget& w) {
    QWindow* f = w.windowHandle();
    if (!f) return;
    X11Fenster::verdeckungMelden(*f, [z = QPointer<QWidget>(&w)](bool verdeckt) {
        if (z) halten(*z, verdeckt && z->isVisible());
    });
}

bool SVerdeckt::eventFilter(QObject* o, QEvent* e) {
    switch (e->type()) {
    case QEvent::Show:
        // Before the window is mapped; the server reports once it is.
        if (o->isWidgetType() && betroffen(*static_cast<QWidget*>(o))) {
            auto& w = *static_cast<QWidget*>(o);
            halten(w, false);
            anmelden(w);
        }
        break;
    case QEvent::Hide:
    case QEvent::WindowActivate:
        if (o->isWidgetType() && static_cast<QWidget*>(o)->isWindow())
            halten(*static_cast<QWidget*>(o), false);
        break;
    case QEvent::Expose:
        // An exposed part shows: the window paints, whatever was reported
        // before (a notice the server could not send must not hold it for
        // good). Looked at once Qt has taken the expose in.
        if (o->isWindowType())
            QTimer::singleShot(0, this, [f = QPointer<QWindow>(static_cast<QWindow*>(o))] {
                if (!f || !f->isExposed()) return;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->windowHandle() == f) halten(*w, false);
            });
        break;
    default:
        break;
    }
    return QObject::eventFilter(o, e);
}
