/*
 * Gives painted widgets keyboard operation and brings the Tab chain into layout order. An event
 * filter turns trigger keys into a callback, while a depth-first walk through layouts and children
 * collects the focusable widgets, which are then linked pairwise.
 */
#include "main/panel/SFokus.h"

#include "main/panel/SZeichnung.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QSet>
#include <QWidget>

#include <vector>

namespace {

class KnopfTasten final : public QObject {
public:
    // The watched widget is also the filter's parent, so the filter is deleted together with it.
    KnopfTasten(QWidget* w, std::function<void()> ausloesen) : QObject(w), ausloesen_(std::move(ausloesen)) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress || !sAusloeseTaste(*static_cast<QKeyEvent*>(e))) return false;
        if (ausloesen_) ausloesen_();
        // Returning true consumes the key press, so neither the widget nor its parents see it.
        return true;
    }

private:
    std::function<void()> ausloesen_;
};

using Stopps = std::vector<QWidget*>;

void sammleWidget(QWidget* w, Stopps& stopps, QSet<QWidget*>& gesehen);

void sammleLayout(QLayout* l, Stopps& stopps, QSet<QWidget*>& gesehen) {
    for (int i = 0; i < l->count(); ++i) {
        QLayoutItem* e = l->itemAt(i);
        if (QWidget* w = e->widget())
            sammleWidget(w, stopps, gesehen);
        else if (QLayout* u = e->layout())
            sammleLayout(u, stopps, gesehen);
    }
}

void sammleWidget(QWidget* w, Stopps& stopps, QSet<QWidget*>& gesehen) {
    // A widget in a layout is met twice, through the layout and again among its parent's children.
    // The first visit fixes its place.
    if (gesehen.contains(w)) return;
    gesehen.insert(w);
    // A control that hands its focus to another is no stop of its own.
    if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) stopps.push_back(w);
    if (QLayout* l = w->layout()) sammleLayout(l, stopps, gesehen);
    for (QObject* o : w->children())
        if (o->isWidgetType() && !static_cast<QWidget*>(o)->isWindow())
            sammleWidget(static_cast<QWidget*>(o), stopps, gesehen);
}

} // namespace

std::vector<QWidget*> sTabReihenfolge(QWidget* bereich) {
    Stopps stopps;
    QSet<QWidget*> gesehen;
    sammleWidget(bereich, stopps, gesehen);
    // Links run front to back: A, B, C gives A to B, then B to C. With fewer than two stops
    // nothing is linked.
    for (std::size_t i = 1; i < stopps.size(); ++i)
        QWidget::setTabOrder(stopps[i - 1], stopps[i]);
    return stopps;
}

void sTastenKnopf(QWidget* w, std::function<void()> ausloesen) {
    w->setFocusPolicy(Qt::TabFocus);
    w->installEventFilter(new KnopfTasten(w, std::move(ausloesen)));
}
