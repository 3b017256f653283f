#include "main/app/STaskleiste.h"

#include "plattform/desktop/X11Fenster.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {

// Normal windows and dialogs; popups, tool tips and menus never have an entry.
bool betroffen(const QWidget& w) {
    if (!w.isWindow() || w.property(STaskleiste::eigenerZustand).toBool()) return false;
    const Qt::WindowType art = w.windowType();
    return art == Qt::Window || art == Qt::Dialog;
}

} // namespace

STaskleiste::STaskleiste(std::function<bool()> zeigen, QObject* eltern)
    : QObject(eltern), zeigen_(std::move(zeigen)) {
    if (qApp) qApp->installEventFilter(this);
}

STaskleiste::~STaskleiste() {
    if (qApp) qApp->removeEventFilter(this);
}

void STaskleiste::anwenden() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) anwenden(*w);
}

void STaskleiste::anwenden(QWidget& w) {
    if (!betroffen(w) || !X11Fenster::verfuegbar()) return;
    if (QWindow* f = w.windowHandle()) X11Fenster::taskleiste(*f, zeigen_ ? zeigen_() : true);
}

bool STaskleiste::eventFilter(QObject* o, QEvent* e) {
    // Show comes before the window is mapped: the window manager reads the
    // state when it maps it.
    if (e->type() == QEvent::Show && o->isWidgetType()) anwenden(*static_cast<QWidget*>(o));
    return QObject::eventFilter(o, e);
}
