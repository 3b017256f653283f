#include "main/panel/SFokus.h"

#include "main/panel/SZeichnung.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace {

class KnopfTasten final : public QObject {
public:
    KnopfTasten(QWidget* w, std::function<void()> ausloesen) : QObject(w), ausloesen_(std::move(ausloesen)) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress || !sAusloeseTaste(*static_cast<QKeyEvent*>(e))) return false;
        if (ausloesen_) ausloesen_();
        return true;
    }

private:
    std::function<void()> ausloesen_;
};

} // namespace

void sTastenKnopf(QWidget* w, std::function<void()> ausloesen) {
    w->setFocusPolicy(Qt::TabFocus);
    w->installEventFilter(new KnopfTasten(w, std::move(ausloesen)));
}
