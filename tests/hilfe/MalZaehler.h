#pragma once

// Counts the paint events that the widgets under one root receive, for
// tests that a view at rest paints nothing and a live one goes on painting.

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <cxxabi.h>
#include <map>
#include <string>
#include <typeinfo>

namespace testhilfe {

class MalZaehler : public QObject {
public:
    explicit MalZaehler(const QWidget& wurzel) : wurzel_(wurzel) {
        QApplication::instance()->installEventFilter(this);
    }
    ~MalZaehler() override { QApplication::instance()->removeEventFilter(this); }

    int anzahl() const { return anzahl_; }
    void nullen() {
        anzahl_ = 0;
        wer_.clear();
    }
    // The classes that painted and how often, for a failure's message.
    std::string wer() const {
        std::string r;
        for (const auto& [name, n] : wer_)
            r += name + " ×" + std::to_string(n) + "  ";
        return r;
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && o->isWidgetType()) {
            const auto* w = static_cast<const QWidget*>(o);
            if (w == &wurzel_ || wurzel_.isAncestorOf(w)) {
                ++anzahl_;
                int status = 0;
                char* name = abi::__cxa_demangle(typeid(*w).name(), nullptr, nullptr, &status);
                ++wer_[name ? name : typeid(*w).name()];
                std::free(name);
            }
        }
        return false;
    }

private:
    const QWidget& wurzel_;
    int anzahl_ = 0;
    std::map<std::string, int> wer_;
};

// Lets the event loop run for `ms` milliseconds of real time.
inline void laufenLassen(int ms) {
    QEventLoop schleife;
    QTimer::singleShot(ms, &schleife, &QEventLoop::quit);
    schleife.exec();
}

} // namespace testhilfe
