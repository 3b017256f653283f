#pragma once

#include <QObject>

#include <functional>

class QWidget;

// The taskbar entries of the program's windows on X11, following the option
// "Symbol in der Taskleiste anzeigen" and the detached cards: while neither
// asks for an entry, every top-level window of the program is left out of the
// taskbar (it lives in the system tray). Windows that carry the property
// `ohneTaskleiste` (the visualiser) manage their state themselves. Main thread.
class STaskleiste final : public QObject {
public:
    // `zeigen` answers whether windows get an entry now.
    explicit STaskleiste(std::function<bool()> zeigen, QObject* eltern = nullptr);
    ~STaskleiste() override;

    // Applies the current answer to every shown window (after the option or
    // the detached cards changed).
    void anwenden();
    // Applies it to one window (also before it is shown).
    void anwenden(QWidget& w);

    // The property that exempts a window.
    static constexpr const char* eigenerZustand = "ohneTaskleiste";

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    std::function<bool()> zeigen_;
};
